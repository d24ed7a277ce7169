// Looking at the controlling terminal before taking it over.
#pragma once

#include <string>

#include "conio/terminfo.h"

namespace conio {

struct TerminalProbe {
    int fd = -1;      // /dev/tty, open
    int adapter = 0;  // HERCMONO or VGA
    int cols = 0, rows = 0;
    TermInfo info;  // what terminfo says of it (an unknown type: ANSI, 8 colours)
};

/// Opens the controlling terminal and checks that the console can use it: TERM
/// set, not "dumb", able to place the cursor (an unknown type is taken for an
/// ANSI terminal with eight colours), at least 80 x 24. The adapter is
/// HERCMONO when NO_COLOR is set or the terminal has fewer than 8 colours.
/// False, with the reason, when it cannot be used (nothing is left open).
bool ProbeTerminal(TerminalProbe& probe, std::string& reason);

/// The terminal's size; false when it does not say.
bool TerminalSize(int fd, int& cols, int& rows);

}  // namespace conio
