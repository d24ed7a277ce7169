// Giving the terminal back. Everything that a signal handler reaches keeps to
// write(), tcsetattr(), sigaction() and the like, on state prepared in advance.
#include "conio/signals.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <exception>

#include "conio/terminal.h"

namespace conio {
namespace {

int g_ttyFd = -1;
termios g_savedModes{};
termios g_rawModes{};
volatile sig_atomic_t g_modesChanged = 0;  // raw mode is on
volatile sig_atomic_t g_screenTaken = 0;   // alternate screen, no wrap
volatile sig_atomic_t g_screenWanted = 0;  // the program has taken the screen
// CAN first, so that a sequence cut short by a signal cannot swallow the rest;
// the line-drawing set left as well, should a signal come while it is on.
constexpr char kGiveBack[] = "\x18\x1b(B\x1b[0m\x1b[?25h\x1b[0 q\x1b[?7h\x1b[?1049l";
constexpr char kTakeOver[] = "\x1b[?1049h\x1b[?7l\x1b[0m\x1b[H\x1b[2J";
// xterm's "meta sends escape", saved and set, then restored.
constexpr char kMetaEscapeOn[] = "\x1b[?1036s\x1b[?1036h";
constexpr char kMetaEscapeBack[] = "\x1b[?1036r";
volatile sig_atomic_t g_metaEscape = 0;

int g_wakeRead = -1, g_wakeWrite = -1;
// Set by signal handlers, taken by whichever thread draws the screen.
std::atomic<int> g_redraw{0};
static_assert(std::atomic<int>::is_always_lock_free);

void (*volatile g_cleanup)() noexcept = nullptr;

void RunCleanup() {
    if (auto cleanup = g_cleanup) cleanup();
}

void RequestRedraw() {
    g_redraw = 1;
    if (g_wakeWrite >= 0) {
        const char byte = 'r';
        [[maybe_unused]] ssize_t n = write(g_wakeWrite, &byte, 1);
    }
}

// Takes the terminal again after a stop, as it was before, and asks for the
// screen to be drawn again.
void TakeBackAfterStop() {
    if (g_ttyFd < 0) return;
    if (tcsetattr(g_ttyFd, TCSADRAIN, &g_rawModes) == 0) g_modesChanged = 1;
    if (g_screenWanted) {
        WriteAll(g_ttyFd, kTakeOver, sizeof kTakeOver - 1);
        if (g_metaEscape) WriteAll(g_ttyFd, kMetaEscapeOn, sizeof kMetaEscapeOn - 1);
        g_screenTaken = 1;
    }
    RequestRedraw();
}

const int kDeadlySignals[] = {SIGINT,  SIGTERM, SIGHUP, SIGQUIT, SIGSEGV,
                              SIGABRT, SIGBUS,  SIGFPE, SIGILL};
const int kOtherSignals[] = {SIGTSTP, SIGCONT, SIGWINCH};
struct sigaction g_oldActions[NSIG];
bool g_handled[NSIG];
bool g_installed = false;
std::terminate_handler g_oldTerminate = nullptr;
bool g_atexitRegistered = false;

// Gives the terminal back and cleans up, then lets the signal take the course
// it had before: usually the end of the program (Ctrl-C ends it at once, as
// Ctrl-Break does on DOS).
void OnDeadlySignal(int sig) {
    const int savedErrno = errno;
    GiveTerminalBack();
    RunCleanup();
    sigaction(sig, &g_oldActions[sig], nullptr);
    raise(sig);  // delivered when this handler returns
    errno = savedErrno;
}

// Gives the terminal back and stops; SIGCONT takes it again.
void OnStop(int) {
    const int savedErrno = errno;
    GiveTerminalBack();
    struct sigaction ours {};
    sigaction(SIGTSTP, &g_oldActions[SIGTSTP], &ours);
    raise(SIGTSTP);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);  // the program stops here
    sigprocmask(SIG_BLOCK, &stop, nullptr);
    sigaction(SIGTSTP, &ours, nullptr);
    // A process group that no shell controls (an orphaned one) is never
    // stopped: the signal is dropped and the program goes on at once.
    if (!g_modesChanged) TakeBackAfterStop();
    errno = savedErrno;
}

// Continued: the terminal is taken again, whoever stopped the program. After
// a stop that could not be seen (SIGSTOP, SIGTTIN, SIGTTOU) the shell has put
// the terminal back in its own modes and written over the screen.
void OnContinue(int) {
    const int savedErrno = errno;
    if (g_ttyFd >= 0) {
        TakeBackAfterStop();
    } else {
        RequestRedraw();
    }
    errno = savedErrno;
}

void OnResize(int) {
    const int savedErrno = errno;
    RequestRedraw();
    errno = savedErrno;
}

void OnTerminate() {
    GiveTerminalBack();
    RunCleanup();
    if (g_oldTerminate) g_oldTerminate();
    std::abort();
}

void AtExit() { GiveTerminalBack(); }

void Handle(int sig, void (*handler)(int)) {
    struct sigaction old {};
    sigaction(sig, nullptr, &old);
    // A signal the program was told to ignore (nohup) stays ignored.
    if (old.sa_handler == SIG_IGN && !(old.sa_flags & SA_SIGINFO)) return;
    struct sigaction act {};
    act.sa_handler = handler;
    sigemptyset(&act.sa_mask);
    act.sa_flags = SA_RESTART;
    g_oldActions[sig] = old;
    sigaction(sig, &act, nullptr);
    g_handled[sig] = true;
}

}  // namespace

void SetSignalCleanup(void (*cleanup)() noexcept) { g_cleanup = cleanup; }

void WriteAll(int fd, const char* data, size_t size) noexcept {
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
    g_rawModes = raw;
    g_ttyFd = fd;
    g_modesChanged = 1;
    // TCSADRAIN, not TCSAFLUSH: keys typed ahead are kept.
    return tcsetattr(fd, TCSADRAIN, &raw) == 0;
}

void TakeScreen(bool metaEscape) {
    if (g_ttyFd < 0) return;
    g_metaEscape = metaEscape ? 1 : 0;
    WriteAll(g_ttyFd, kTakeOver, sizeof kTakeOver - 1);
    if (metaEscape) WriteAll(g_ttyFd, kMetaEscapeOn, sizeof kMetaEscapeOn - 1);
    g_screenWanted = 1;
    g_screenTaken = 1;
}

void GiveTerminalBack() noexcept {
    if (g_ttyFd < 0) return;
    if (g_screenTaken) {
        g_screenTaken = 0;
        WriteAll(g_ttyFd, kGiveBack, sizeof kGiveBack - 1);
        if (g_metaEscape) WriteAll(g_ttyFd, kMetaEscapeBack, sizeof kMetaEscapeBack - 1);
    }
    if (g_modesChanged) {
        g_modesChanged = 0;
        tcsetattr(g_ttyFd, TCSANOW, &g_savedModes);
    }
}

void ReleaseTerminal() {
    GiveTerminalBack();
    g_screenWanted = 0;
    g_ttyFd = -1;
}

void InstallSignalHandlers() {
    if (g_installed) return;
    int wake[2];
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) == 0) {
        g_wakeRead = wake[0];
        g_wakeWrite = wake[1];
    }
    g_redraw = 0;
    for (int sig : kDeadlySignals) Handle(sig, OnDeadlySignal);
    Handle(SIGTSTP, OnStop);
    Handle(SIGCONT, OnContinue);
    Handle(SIGWINCH, OnResize);
    g_oldTerminate = std::set_terminate(OnTerminate);
    if (!g_atexitRegistered) {
        std::atexit(AtExit);
        g_atexitRegistered = true;
    }
    g_installed = true;
}

void RemoveSignalHandlers() {
    if (!g_installed) return;
    auto restore = [](int sig) {
        if (!g_handled[sig]) return;
        sigaction(sig, &g_oldActions[sig], nullptr);
        g_handled[sig] = false;
    };
    for (int sig : kDeadlySignals) restore(sig);
    for (int sig : kOtherSignals) restore(sig);
    std::set_terminate(g_oldTerminate);
    g_oldTerminate = nullptr;
    if (g_wakeRead >= 0) close(g_wakeRead);
    if (g_wakeWrite >= 0) close(g_wakeWrite);
    g_wakeRead = g_wakeWrite = -1;
    g_installed = false;
}

bool SignalHandlersInstalled() { return g_installed; }

int RedrawWakeFd() { return g_wakeRead; }

bool TerminalTaken() { return g_ttyFd >= 0 && g_screenTaken; }

bool TakeRedrawRequest() {
    if (g_wakeRead >= 0) {
        char drain[16];
        while (read(g_wakeRead, drain, sizeof drain) > 0) {
        }
    }
    return g_redraw.exchange(0) != 0;
}

}  // namespace conio
