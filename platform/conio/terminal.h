// The terminal back end: the console shown on the controlling terminal.
#pragma once

#include <string>

namespace conio {

/// Takes over the controlling terminal (/dev/tty, never standard output):
/// raw keys, the alternate screen, line wrap off; the console's screen is
/// shown there from now on, at its top-left corner, and keys are read from
/// it. A terminal of 24 rows shows rows 1 to 24; one made smaller while
/// running shows the part that fits. The terminal is given back as it was by
/// StopTerminal and on every other way out (exit, an uncaught exception,
/// SIGINT, SIGTERM, SIGHUP, SIGQUIT and the crash signals); SIGTSTP gives it
/// back before the program stops, and SIGCONT takes it again and draws the
/// screen anew. Returns false, with the reason in `error`, when there is no
/// usable terminal: none, TERM unset or "dumb", a type that cannot place the
/// cursor, or one smaller than 80 x 24; detectgraph then reports the same.
///
/// When CONIO_DUMP_FD names an open file descriptor, the whole screen is
/// written there (DumpScreen) each time the program waits for a key.
bool StartTerminal(std::string& error);

/// Gives the terminal back and returns the console to the back end of
/// last resort (nothing shown, keys read straight from the terminal).
void StopTerminal();

/// A function that a signal ending the program runs after the terminal has
/// been given back and before the signal takes its course (an uncaught
/// exception runs it too): it must be async-signal-safe. nullptr for none.
void SetSignalCleanup(void (*cleanup)() noexcept);

}  // namespace conio
