// The terminal probe: is there a terminal the console can use, and in colour?
#include "conio/probe.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "conio/conio.h"
#include "conio/terminfo.h"

namespace conio {

// A terminal of 24 rows shows rows 1 to 24 of the screen; row 25 stays unseen.
constexpr int kMinRows = kScreenRows - 1;

// Leaves cols and rows untouched on failure, so a caller can preset defaults. A size reported as
// zero counts as unknown.
bool TerminalSize(int fd, int& cols, int& rows) {
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return false;
    cols = size.ws_col;
    rows = size.ws_row;
    return true;
}

// On success the open descriptor passes to the caller in probe.fd; on failure probe is left
// unchanged and reason is set.
bool ProbeTerminal(TerminalProbe& probe, std::string& reason) {
    // /dev/tty reaches the controlling terminal even when standard input or output is redirected;
    // O_CLOEXEC keeps the descriptor out of programs started later.
    const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        reason = std::string("no terminal to show the screen on (/dev/tty: ") +
                 std::strerror(errno) + ")";
        return false;
    }
    // Failures after the open go through here so that the descriptor gets closed.
    auto fail = [&](const std::string& why) {
        close(fd);
        reason = why;
        return false;
    };
    const char* termEnv = std::getenv("TERM");
    const std::string term = termEnv ? termEnv : "";
    if (term.empty()) return fail("the terminal type is not known (TERM is not set)");
    TermInfo info = LookUpTermInfo(term);
    // A type with no terminfo entry is taken to have 8 colours and cursor addressing, so it is
    // still accepted.
    if (!info.found) {
        info = TermInfo{};
        info.found = true;
        info.colors = 8;
        info.cursorAddress = true;
    }
    // "dumb" is tested by name because the fallback above would otherwise let it pass when it has
    // no entry.
    if (term == "dumb" || !info.cursorAddress) {
        return fail("terminal type " + term + " cannot place the cursor");
    }
    // When the size cannot be read, these defaults stand and the size check is skipped. An 80x24
    // terminal passes; 79x30 does not.
    int cols = kScreenCols, rows = kScreenRows;
    if (TerminalSize(fd, cols, rows) && (cols < kScreenCols || rows < kMinRows)) {
        return fail("terminal is " + std::to_string(cols) + "x" + std::to_string(rows) +
                    "; at least " + std::to_string(kScreenCols) + "x" + std::to_string(kMinRows) +
                    " is needed");
    }
    const char* noColor = std::getenv("NO_COLOR");
    // An empty NO_COLOR counts as unset.
    const bool mono = (noColor && *noColor) || info.colors < 8;
    probe.fd = fd;
    probe.adapter = mono ? HERCMONO : VGA;
    probe.cols = cols;
    probe.rows = rows;
    probe.info = info;
    const char* colorTerm = std::getenv("COLORTERM");
    const std::string direct = colorTerm ? colorTerm : "";
    // Order matters: monochrome wins over COLORTERM, and COLORTERM over the terminfo count. With
    // neither, 256 colours or more give k256 and 8 to 255 give kAnsi.
    probe.colours = mono                                         ? Colours::kMonochrome
                    : direct == "truecolor" || direct == "24bit" ? Colours::kDirect
                    : info.colors >= 256                         ? Colours::k256
                                                                 : Colours::kAnsi;
    // Searching back from position 0 matches only a prefix: "xterm-256color" qualifies,
    // "screen.xterm" does not.
    probe.metaEscape = term.rfind("xterm", 0) == 0;
    return true;
}

}  // namespace conio
