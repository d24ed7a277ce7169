// Looking at the controlling terminal before taking it over.
#pragma once

#include <string>

#include "conio/render.h"
#include "conio/terminfo.h"

namespace conio {

struct TerminalProbe {
    int fd = -1;      // /dev/tty, open
    int adapter = 0;  // HERCMONO or VGA
    int cols = 0, rows = 0;
    TermInfo info;  // what terminfo says of it (an unknown type: ANSI, 8 colours)
    Colours colours = Colours::kAnsi;
    bool metaEscape = false;  // an xterm-like terminal: asked to send Esc before Alt keys
};

/// Opens the controlling terminal and checks that the console can use it: TERM
/// set, not "dumb", able to place the cursor (an unknown type is taken for an
/// ANSI terminal with eight colours), at least 80 x 24. The adapter is
/// HERCMONO when NO_COLOR is set or the terminal has fewer than 8 colours.
/// Colours: 256 when terminfo gives 256 or more, direct when COLORTERM says
/// "truecolor" or "24bit".
/// False, with the reason, when it cannot be used (nothing is left open).
bool ProbeTerminal(TerminalProbe& probe, std::string& reason);

/// The terminal's size; false when it does not say.
bool TerminalSize(int fd, int& cols, int& rows);

}  // namespace conio
