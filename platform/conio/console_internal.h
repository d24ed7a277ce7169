// What the parts of the console layer share among themselves.
#pragma once

#include <string>

#include "conio/conio.h"

namespace conio {

/// The back end used while none is set: it shows nothing, reads a key straight
/// from the terminal when there is one, and really pauses.
Backend& DefaultBackend();
/// Blank screen, full-screen window, light grey on black, cursor home.
void ResetConsole();
/// Checks the controlling terminal as detectgraph does when no back end is
/// set: HERCMONO or VGA, or 0 with the reason.
int ProbeTerminalAdapter(std::string& reason);

}  // namespace conio
