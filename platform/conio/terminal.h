// The terminal back end: the console shown on the controlling terminal.
#pragma once

#include <string>

namespace conio {

/// Takes over the controlling terminal (/dev/tty, never standard output):
/// raw keys, the alternate screen, line wrap off; the console's screen is
/// shown there from now on and keys are read from it. The terminal is given
/// back as it was by StopTerminal and on every other way out (exit, an
/// uncaught exception, SIGINT, SIGTERM, SIGHUP, SIGQUIT and the crash
/// signals). Returns false, with the reason in `error`, when there is no
/// usable terminal: none, TERM unset or "dumb", a type that cannot place the
/// cursor, or one smaller than 80 x 25; detectgraph then reports the same.
///
/// When CONIO_DUMP_FD names an open file descriptor, the whole screen is
/// written there (DumpScreen) each time the program waits for a key.
bool StartTerminal(std::string& error);

/// Gives the terminal back and returns the console to the back end of
/// last resort (nothing shown, keys read straight from the terminal).
void StopTerminal();

}  // namespace conio
