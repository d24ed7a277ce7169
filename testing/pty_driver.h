// A driver for end-to-end tests of console programs: runs a program on a
// pseudo-terminal, types keys, and reads the screen dumps the terminal back
// end writes each time the program waits for a key.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace conio {

/// One screen as the terminal back end dumped it.
struct ScreenDump {
    std::vector<std::string> rows;            // 25 rows of 80 characters, UTF-8
    std::vector<std::vector<uint8_t>> attrs;  // 25 rows of 80 attributes
    int curx = 0, cury = 0, cursorShape = 0;  // cursor, screen coordinates

    /// Row 1..25 (empty outside).
    std::string Row(int row) const;
    /// Attribute at column 1..80, row 1..25 (0 outside).
    uint8_t Attr(int col, int row) const;
    /// The rows joined with "\n".
    std::string Text() const;
    bool Contains(const std::string& text) const { return Text().find(text) != std::string::npos; }
};

/// Reads one dump (as DumpScreen writes it); false when `text` is not one.
bool ParseScreenDump(const std::string& text, ScreenDump& out);

/// Keys as a terminal sends them, for PtyDriver::Type.
namespace keys {
inline constexpr const char* kEnter = "\r";
inline constexpr const char* kEsc = "\x1b";
inline constexpr const char* kTab = "\t";
inline constexpr const char* kShiftTab = "\x1b[Z";
inline constexpr const char* kBackspace = "\x7f";
inline constexpr const char* kUp = "\x1b[A";
inline constexpr const char* kDown = "\x1b[B";
inline constexpr const char* kRight = "\x1b[C";
inline constexpr const char* kLeft = "\x1b[D";
inline constexpr const char* kHome = "\x1b[H";
inline constexpr const char* kEnd = "\x1b[F";
inline constexpr const char* kIns = "\x1b[2~";
inline constexpr const char* kDel = "\x1b[3~";
inline constexpr const char* kPgUp = "\x1b[5~";
inline constexpr const char* kPgDn = "\x1b[6~";
inline constexpr const char* kF1 = "\x1bOP";
inline constexpr const char* kF10 = "\x1b[21~";
}  // namespace keys

class PtyDriver {
public:
    struct Options {
        std::vector<std::string> argv;  // argv[0] is looked up in PATH unless it has a "/"
        std::vector<std::string> env;   // "NAME=VALUE" sets, "NAME" removes; over our environment
        std::string cwd;                // empty: our current directory
        int cols = 80, rows = 25;       // terminal size
        bool dump = true;               // set CONIO_DUMP_FD so the program dumps its screens
    };

    PtyDriver() = default;
    PtyDriver(const PtyDriver&) = delete;
    PtyDriver& operator=(const PtyDriver&) = delete;
    /// A program still running is killed.
    ~PtyDriver();

    /// Starts the program on a new pseudo-terminal (TERM defaults to
    /// xterm-256color unless `env` says otherwise). False with the reason
    /// when it cannot be started.
    bool Start(const Options& options, std::string& error);
    /// The next screen dump, in order: each wait for a key gives one. False
    /// when none comes within `timeoutMs` or the program ended without one.
    bool NextScreen(ScreenDump& out, int timeoutMs = 5000);
    /// Types bytes as the terminal's keyboard (see `keys`). A lone Esc is
    /// only taken as Esc when the next key follows after ESCDELAY: wait for
    /// the next screen before typing more.
    void Type(const std::string& bytes);
    /// Waits until the terminal has received `text` (for what the program
    /// prints on the terminal outside the console, such as the refusal
    /// messages), at or after byte `from` of Output(). False when it does
    /// not come within `timeoutMs`.
    bool WaitForOutput(const std::string& text, int timeoutMs = 5000, size_t from = 0);
    /// Sends a signal to the program.
    void Signal(int sig);
    /// Changes the terminal's size (the program gets SIGWINCH).
    void Resize(int cols, int rows);
    /// Waits for the program to end: its exit status, 128 + the signal that
    /// ended it, or -1 when it did not end within `timeoutMs` (it is killed).
    int Wait(int timeoutMs = 5000);
    /// Everything the program wrote to the terminal so far (after a screen,
    /// at least what it wrote before that screen's dump).
    const std::string& Output() const { return output_; }
    /// The terminal's master side (tcgetattr on it shows the terminal's modes).
    int Master() const { return master_; }

private:
    // Reads what is there, waiting at most `timeoutMs`; false on nothing new.
    bool Pump(int timeoutMs);
    bool Reap(bool block);

    pid_t pid_ = -1;
    int master_ = -1;
    int dumpRead_ = -1;
    int status_ = -1;
    bool masterClosed_ = false;
    std::string output_;
    std::string dumps_;
};

}  // namespace conio
