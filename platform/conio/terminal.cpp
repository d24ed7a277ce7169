// The terminal back end: raw keys from /dev/tty, the screen drawn there with
// ANSI sequences, and the terminal given back on every way out.
#include "conio/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <memory>

#include "conio/conio.h"
#include "conio/console_internal.h"
#include "conio/keys.h"
#include "conio/render.h"
#include "conio/terminfo.h"

namespace conio {
namespace {

// ---------------------------------------------------------------------------
// Giving the terminal back. Everything here may run inside a signal handler,
// so it keeps to write() and tcsetattr() on state prepared in advance.

int g_ttyFd = -1;
termios g_savedModes{};
volatile sig_atomic_t g_modesChanged = 0;  // raw mode is on
volatile sig_atomic_t g_screenTaken = 0;   // alternate screen, no wrap
// CAN first, so that a sequence cut short by a signal cannot swallow the rest.
constexpr char kGiveBack[] = "\x18\x1b[0m\x1b[?25h\x1b[0 q\x1b[?7h\x1b[?1049l";
constexpr char kTakeOver[] = "\x1b[?1049h\x1b[?7l\x1b[0m\x1b[H\x1b[2J";

int g_wakeRead = -1, g_wakeWrite = -1;  // the resize handler wakes the key wait
volatile sig_atomic_t g_resized = 0;

void WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                pollfd p{fd, POLLOUT, 0};
                poll(&p, 1, 100);
                continue;
            }
            return;  // the terminal is gone
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}

void GiveBackNow() {
    if (g_screenTaken) {
        g_screenTaken = 0;
        WriteAll(g_ttyFd, kGiveBack, sizeof kGiveBack - 1);
    }
    if (g_modesChanged) {
        g_modesChanged = 0;
        tcsetattr(g_ttyFd, TCSANOW, &g_savedModes);
    }
}

const int kDeadlySignals[] = {SIGINT,  SIGTERM, SIGHUP, SIGQUIT, SIGSEGV,
                              SIGABRT, SIGBUS,  SIGFPE, SIGILL};
struct sigaction g_oldActions[NSIG];
bool g_handled[NSIG];
struct sigaction g_oldWinch;
bool g_winchHandled = false;
std::terminate_handler g_oldTerminate = nullptr;
bool g_atexitRegistered = false;

// Gives the terminal back, then lets the signal do what it did before:
// usually end the program (Ctrl-C ends it at once, as Ctrl-Break did).
void OnDeadlySignal(int sig) {
    const int savedErrno = errno;
    GiveBackNow();
    sigaction(sig, &g_oldActions[sig], nullptr);
    raise(sig);  // delivered when this handler returns
    errno = savedErrno;
}

void OnResize(int) {
    const int savedErrno = errno;
    g_resized = 1;
    if (g_wakeWrite >= 0) {
        const char byte = 'r';
        [[maybe_unused]] ssize_t n = write(g_wakeWrite, &byte, 1);
    }
    errno = savedErrno;
}

void OnTerminate() {
    GiveBackNow();
    if (g_oldTerminate) g_oldTerminate();
    std::abort();
}

void AtExit() { GiveBackNow(); }

void InstallHandlers() {
    for (int sig : kDeadlySignals) {
        struct sigaction old {};
        sigaction(sig, nullptr, &old);
        // A signal the program was told to ignore (nohup) stays ignored.
        if (old.sa_handler == SIG_IGN && !(old.sa_flags & SA_SIGINFO)) continue;
        struct sigaction act {};
        act.sa_handler = OnDeadlySignal;
        sigemptyset(&act.sa_mask);
        act.sa_flags = SA_RESTART;
        g_oldActions[sig] = old;
        sigaction(sig, &act, nullptr);
        g_handled[sig] = true;
    }
    struct sigaction act {};
    act.sa_handler = OnResize;
    sigemptyset(&act.sa_mask);
    act.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &act, &g_oldWinch);
    g_winchHandled = true;
    g_oldTerminate = std::set_terminate(OnTerminate);
    if (!g_atexitRegistered) {
        std::atexit(AtExit);
        g_atexitRegistered = true;
    }
}

void RemoveHandlers() {
    for (int sig : kDeadlySignals) {
        if (!g_handled[sig]) continue;
        sigaction(sig, &g_oldActions[sig], nullptr);
        g_handled[sig] = false;
    }
    if (g_winchHandled) {
        sigaction(SIGWINCH, &g_oldWinch, nullptr);
        g_winchHandled = false;
    }
    std::set_terminate(g_oldTerminate);
    g_oldTerminate = nullptr;
}

// Raw keys: no echo, no line editing, no CR/LF translation, no flow control.
// Ctrl-C still raises SIGINT, so it ends the program at once wherever it is;
// Ctrl-Z and Ctrl-\ are plain keys, as on the PC.
bool EnterRawMode(int fd) {
    if (tcgetattr(fd, &g_savedModes) != 0) return false;
    termios raw = g_savedModes;
    raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    raw.c_oflag &= ~OPOST;
    raw.c_lflag &= ~(ECHO | ECHONL | ICANON | IEXTEN);
    raw.c_lflag |= ISIG;
    raw.c_cflag &= ~(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    raw.c_cc[VSUSP] = _POSIX_VDISABLE;
    raw.c_cc[VQUIT] = _POSIX_VDISABLE;
    g_ttyFd = fd;
    g_modesChanged = 1;
    // TCSADRAIN, not TCSAFLUSH: keys typed ahead are kept.
    return tcsetattr(fd, TCSADRAIN, &raw) == 0;
}

// ---------------------------------------------------------------------------
// Looking at the terminal

struct Probe {
    int fd = -1;
    int adapter = 0;
};

bool ProbeTerminal(Probe& probe, std::string& reason) {
    const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        reason = std::string("no terminal to show the screen on (/dev/tty: ") +
                 std::strerror(errno) + ")";
        return false;
    }
    auto fail = [&](const std::string& why) {
        close(fd);
        reason = why;
        return false;
    };
    const char* termEnv = std::getenv("TERM");
    const std::string term = termEnv ? termEnv : "";
    if (term.empty()) return fail("the terminal type is not known (TERM is not set)");
    // An unknown type is taken for an ANSI terminal with eight colours.
    TermInfo info = LookUpTermInfo(term);
    if (!info.found) info = TermInfo{true, 8, true};
    if (term == "dumb" || !info.cursorAddress) {
        return fail("terminal type " + term + " cannot place the cursor");
    }
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0 &&
        (size.ws_col < kScreenCols || size.ws_row < kScreenRows)) {
        return fail("terminal is " + std::to_string(size.ws_col) + "x" +
                    std::to_string(size.ws_row) + "; at least 80x25 is needed");
    }
    const char* noColor = std::getenv("NO_COLOR");
    const bool mono = (noColor && *noColor) || info.colors < 8;
    probe.fd = fd;
    probe.adapter = mono ? HERCMONO : VGA;
    return true;
}

// Bytes from the terminal; a resize wakes the wait and redraws the screen.
class TtySource : public ByteSource {
public:
    TtySource(int fd, void (*onResize)(void*), void* context)
        : fd_(fd), onResize_(onResize), context_(context) {}

    int Read(int timeoutMs) override {
        if (pos_ < len_) return static_cast<uint8_t>(buffer_[pos_++]);
        timespec start{};
        clock_gettime(CLOCK_MONOTONIC, &start);
        for (;;) {
            int wait = timeoutMs;
            if (timeoutMs >= 0) {
                timespec now{};
                clock_gettime(CLOCK_MONOTONIC, &now);
                const long spent =
                    (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
                wait = spent >= timeoutMs ? 0 : timeoutMs - static_cast<int>(spent);
            }
            pollfd fds[2] = {{fd_, POLLIN, 0}, {g_wakeRead, POLLIN, 0}};
            const int ready = poll(fds, g_wakeRead >= 0 ? 2 : 1, wait);
            if (ready < 0) {
                if (errno == EINTR) continue;
                return kEnd;
            }
            if (ready == 0) return kTimeout;
            if (g_wakeRead >= 0 && (fds[1].revents & POLLIN)) {
                char drain[16];
                while (read(g_wakeRead, drain, sizeof drain) > 0) {
                }
                if (onResize_) onResize_(context_);
            }
            if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = read(fd_, buffer_, sizeof buffer_);
                if (n > 0) {
                    len_ = static_cast<size_t>(n);
                    pos_ = 1;
                    return static_cast<uint8_t>(buffer_[0]);
                }
                if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
                return kEnd;  // hung up
            }
        }
    }

private:
    int fd_;
    void (*onResize_)(void*);
    void* context_;
    char buffer_[64];
    size_t len_ = 0, pos_ = 0;
};

void RealPause(unsigned milliseconds) {
    timespec ts{static_cast<time_t>(milliseconds / 1000),
                static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

// The file descriptor named by CONIO_DUMP_FD, or -1.
int DumpFdFromEnvironment(int ttyFd) {
    const char* text = std::getenv("CONIO_DUMP_FD");
    if (text == nullptr || *text == '\0') return -1;
    char* end = nullptr;
    const long fd = std::strtol(text, &end, 10);
    if (*end != '\0' || fd < 0 || fd > 65535 || fd == ttyFd) return -1;
    if (fcntl(static_cast<int>(fd), F_GETFD) < 0) return -1;
    return static_cast<int>(fd);
}

class TerminalBackend : public Backend {
public:
    TerminalBackend(int fd, int adapter)
        : fd_(fd),
          adapter_(adapter),
          renderer_(adapter == HERCMONO),
          source_(fd, &TerminalBackend::Resized, this),
          decoder_(source_, EscDelayFromEnvironment()),
          dumpFd_(DumpFdFromEnvironment(fd)) {}

    void Present(const ScreenCells& cells, int curx, int cury, int cursorShape) override {
        cells_ = cells;
        curx_ = curx;
        cury_ = cury;
        shape_ = cursorShape;
        if (g_resized) {
            Redraw();
            return;
        }
        const std::string out = renderer_.Update(cells, curx, cury, cursorShape);
        WriteAll(fd_, out.data(), out.size());
    }

    int ReadKey() override {
        WriteDump();
        for (;;) {
            const int key = decoder_.Next();
            if (key < 0) {
                // The terminal hung up: end as a hang-up does.
                GiveBackNow();
                raise(SIGHUP);
                std::exit(1);
            }
            if (key == 3) {
                // Ctrl-C arriving as a byte (the interrupt key was changed).
                GiveBackNow();
                raise(SIGINT);
            }
            return key;
        }
    }

    void Pause(unsigned milliseconds) override { RealPause(milliseconds); }

    int Adapter(std::string& reason) override {
        reason.clear();
        return adapter_;
    }

    void Beep() override { WriteAll(fd_, "\a", 1); }

private:
    static void Resized(void* self) { static_cast<TerminalBackend*>(self)->Redraw(); }

    // After a resize the whole screen is sent again over a cleared terminal.
    void Redraw() {
        g_resized = 0;
        renderer_.Invalidate();
        std::string out = "\x1b[0m\x1b[2J";
        out += renderer_.Update(cells_, curx_, cury_, shape_);
        WriteAll(fd_, out.data(), out.size());
    }

    void WriteDump() {
        if (dumpFd_ < 0) return;
        const std::string dump = DumpScreen(cells_, curx_, cury_, shape_);
        // A reader that went away must not kill the program with SIGPIPE.
        sigset_t pipeSet, oldSet;
        sigemptyset(&pipeSet);
        sigaddset(&pipeSet, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSet, &oldSet);
        const char* data = dump.data();
        size_t size = dump.size();
        while (size > 0) {
            const ssize_t n = write(dumpFd_, data, size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                if (errno == EPIPE) {
                    timespec zero{0, 0};
                    sigtimedwait(&pipeSet, nullptr, &zero);
                }
                dumpFd_ = -1;
                break;
            }
            data += n;
            size -= static_cast<size_t>(n);
        }
        pthread_sigmask(SIG_SETMASK, &oldSet, nullptr);
    }

    int fd_;
    int adapter_;
    Renderer renderer_;
    TtySource source_;
    KeyDecoder decoder_;
    int dumpFd_;
    ScreenCells cells_{};
    int curx_ = 1, cury_ = 1, shape_ = kNormalCursor;
};

std::unique_ptr<TerminalBackend> g_terminal;

// The back end while none is set: nothing is shown; a key is read straight
// from the terminal when there is one (the "Press any key to halt" of a
// failed detection), and pauses are real.
class FallbackBackend : public Backend {
public:
    void Present(const ScreenCells&, int, int, int) override {}

    int ReadKey() override {
        std::fflush(stdout);  // the prompt before the key must be visible
        const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return -1;
        int key = -1;
        const bool handlersWere = g_handled[SIGINT] || g_handled[SIGTERM];
        if (!handlersWere) InstallHandlers();
        if (EnterRawMode(fd)) {
            TtySource source(fd, nullptr, nullptr);
            KeyDecoder decoder(source, EscDelayFromEnvironment());
            key = decoder.Next();
        }
        GiveBackNow();
        if (!handlersWere) RemoveHandlers();
        g_ttyFd = -1;
        close(fd);
        return key;
    }

    void Pause(unsigned milliseconds) override { RealPause(milliseconds); }

    int Adapter(std::string& reason) override { return ProbeTerminalAdapter(reason); }
};

}  // namespace

Backend& DefaultBackend() {
    static FallbackBackend backend;
    return backend;
}

int ProbeTerminalAdapter(std::string& reason) {
    if (g_terminal) return g_terminal->Adapter(reason);
    Probe probe;
    if (!ProbeTerminal(probe, reason)) return 0;
    close(probe.fd);
    return probe.adapter;
}

bool StartTerminal(std::string& error) {
    if (g_terminal) return true;
    Probe probe;
    if (!ProbeTerminal(probe, error)) return false;
    int wake[2];
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = std::string("cannot prepare the terminal: ") + std::strerror(errno);
        close(probe.fd);
        return false;
    }
    g_wakeRead = wake[0];
    g_wakeWrite = wake[1];
    g_resized = 0;
    InstallHandlers();
    if (!EnterRawMode(probe.fd)) {
        error = std::string("cannot set the terminal's modes: ") + std::strerror(errno);
        GiveBackNow();
        RemoveHandlers();
        close(probe.fd);
        close(wake[0]);
        close(wake[1]);
        g_wakeRead = g_wakeWrite = g_ttyFd = -1;
        return false;
    }
    WriteAll(probe.fd, kTakeOver, sizeof kTakeOver - 1);
    g_screenTaken = 1;
    g_terminal = std::make_unique<TerminalBackend>(probe.fd, probe.adapter);
    SetBackend(g_terminal.get());
    return true;
}

void StopTerminal() {
    if (!g_terminal) return;
    GiveBackNow();
    RemoveHandlers();
    SetBackend(nullptr);
    g_terminal.reset();
    close(g_ttyFd);
    close(g_wakeRead);
    close(g_wakeWrite);
    g_ttyFd = g_wakeRead = g_wakeWrite = -1;
}

}  // namespace conio
