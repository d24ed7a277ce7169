// The terminal taken over and given back on every way out: raw modes and the
// alternate screen, and the signal handlers that give them back (and take
// them again after a stop).
#pragma once

#include <cstddef>

namespace conio {

/// Puts the terminal `fd` into raw mode (no echo, no line editing, no CR/LF
/// translation, no flow control; Ctrl-C still interrupts, while the suspend
/// and quit keys are plain keys, as on the PC), remembering its modes for
/// GiveTerminalBack. False when the modes cannot be read or set.
bool EnterRawMode(int fd);

/// Switches the terminal in raw mode to the alternate screen, line wrap off,
/// cleared. `metaEscape` (xterm-like terminals): Alt with a key sends Esc
/// before the key rather than an 8-bit character, until the terminal is
/// given back, when its own setting is restored.
void TakeScreen(bool metaEscape);

/// Gives the terminal back as it was: the alternate screen left, line wrap
/// and the cursor on again, the modes restored. Async-signal-safe; what has
/// been given back is not given back twice.
void GiveTerminalBack() noexcept;

/// Writes all of `data` to the terminal `fd`, waiting while it is full and
/// giving up when it is gone. Async-signal-safe.
void WriteAll(int fd, const char* data, size_t size) noexcept;

/// Gives the terminal back and forgets it: no signal handler touches it again.
void ReleaseTerminal();

/// Handlers for every way out: a signal that ends the program (SIGINT,
/// SIGTERM, SIGHUP, SIGQUIT and the crash signals) gives the terminal back,
/// runs the cleanup (SetSignalCleanup) and then takes its course; so do
/// `exit` and an uncaught exception. SIGTSTP gives the terminal back and
/// stops; SIGCONT takes it again and asks for a redraw, as does SIGWINCH. A
/// signal the program was told to ignore stays ignored.
void InstallSignalHandlers();
void RemoveSignalHandlers();
bool SignalHandlersInstalled();

/// A descriptor that becomes readable when the screen must be drawn again (the
/// terminal's size changed, or the program was continued after a stop); -1
/// while no handlers are installed.
int RedrawWakeFd();

/// True once after each request to draw the screen again.
bool TakeRedrawRequest();

/// True while the program has the terminal's screen (not given back).
bool TerminalTaken();

}  // namespace conio
