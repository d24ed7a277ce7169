// The back ends on the controlling terminal: the terminal back end that shows
// the screen there and reads its keys, and the back end of last resort used
// while none is set.
#include "conio/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>

#include "conio/charset.h"
#include "conio/conio.h"
#include "conio/console_internal.h"
#include "conio/keys.h"
#include "conio/probe.h"
#include "conio/render.h"
#include "conio/signals.h"
#include "conio/tty_source.h"

namespace conio {
namespace {

// CONIO_PAUSE_PERCENT (0 to 100) shortens every pause to that share of its
// length, so the end-to-end tests on a pseudo-terminal see every screen and
// take every key without sitting through the installer's seconds of waiting.
// Unset or malformed: pauses last as long as they say.
unsigned PausePercentFromEnvironment() {
    const char* text = std::getenv("CONIO_PAUSE_PERCENT");
    if (text == nullptr || *text == '\0') return 100;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || value < 0 || value > 100) return 100;
    return static_cast<unsigned>(value);
}

void RealPause(unsigned milliseconds) {
    static const unsigned percent = PausePercentFromEnvironment();
    milliseconds =
        static_cast<unsigned>(static_cast<unsigned long long>(milliseconds) * percent / 100);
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
    errno = 0;
    const long fd = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || fd < 0 || fd > 65535 || fd == ttyFd) return -1;
    if (fcntl(static_cast<int>(fd), F_GETFD) < 0) return -1;
    return static_cast<int>(fd);
}

class TerminalBackend : public Backend {
public:
    TerminalBackend(const TerminalProbe& probe, const Charset& charset)
        : fd_(probe.fd),
          adapter_(probe.adapter),
          renderer_(probe.colours, charset),
          source_(probe.fd, nullptr, nullptr),
          decoder_(source_, EscDelayFromEnvironment(), charset),
          dumpFd_(DumpFdFromEnvironment(probe.fd)) {
        renderer_.SetTerminalSize(probe.cols, probe.rows);
        StartRedrawThread();
    }
    // The terminal's descriptor is the back end's own.
    ~TerminalBackend() override {
        StopRedrawThread();
        close(fd_);
    }

    void Present(const ScreenCells& cells, int curx, int cury, int cursorShape) override {
        std::lock_guard<std::mutex> lock(mutex_);
        cells_ = cells;
        curx_ = curx;
        cury_ = cury;
        shape_ = cursorShape;
        if (TakeRedrawRequest()) {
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
                GiveTerminalBack();
                raise(SIGHUP);
                std::exit(1);
            }
            if (key == 3) {
                // Ctrl-C arriving as a byte (the interrupt key was changed).
                GiveTerminalBack();
                raise(SIGINT);
            }
            return key;
        }
    }

    // No cursor blinks on the screen while the program pauses.
    void Pause(unsigned milliseconds) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            pausing_ = true;
            const std::string out = renderer_.HideCursor();
            WriteAll(fd_, out.data(), out.size());
        }
        RealPause(milliseconds);
        std::lock_guard<std::mutex> lock(mutex_);
        pausing_ = false;
    }

    int Adapter(std::string& reason) override {
        reason.clear();
        return adapter_;
    }

    void Beep() override { WriteAll(fd_, "\a", 1); }

    // Gives the terminal back for good: no redraw comes after this.
    void Release() {
        StopRedrawThread();
        ReleaseTerminal();
    }

private:
    // A resize or a continue draws the screen again at once, whatever the
    // program is doing (a long copy waits for no key): a thread of its own
    // waits for the request. Signals stay with the program's main thread.
    void StartRedrawThread() {
        if (pipe2(stopPipe_, O_CLOEXEC | O_NONBLOCK) != 0) return;
        sigset_t all, old;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &old);
        redrawThread_ = std::thread([this] { RedrawLoop(); });
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }

    void StopRedrawThread() {
        if (!redrawThread_.joinable()) return;
        const char byte = 'q';
        [[maybe_unused]] ssize_t n = write(stopPipe_[1], &byte, 1);
        redrawThread_.join();
        close(stopPipe_[0]);
        close(stopPipe_[1]);
    }

    void RedrawLoop() {
        for (;;) {
            const int wakeFd = RedrawWakeFd();
            pollfd fds[2] = {{stopPipe_[0], POLLIN, 0}, {wakeFd, POLLIN, 0}};
            if (poll(fds, wakeFd >= 0 ? 2 : 1, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[0].revents != 0) return;
            if (fds[1].revents & POLLIN) {
                std::lock_guard<std::mutex> lock(mutex_);
                // Nothing is drawn over a terminal already given back.
                if (TakeRedrawRequest() && TerminalTaken()) Redraw();
            }
        }
    }

    // After a resize or a stop the whole screen is sent again, over a cleared
    // terminal, as much of it as fits.
    void Redraw() {
        int cols = kScreenCols, rows = kScreenRows;
        TerminalSize(fd_, cols, rows);
        renderer_.SetTerminalSize(cols, rows);
        std::string out = "\x1b[0m\x1b[2J";
        out += renderer_.Update(cells_, curx_, cury_, pausing_ ? kNoCursor : shape_);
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
    std::mutex mutex_;  // the renderer and the cells it draws from
    std::thread redrawThread_;
    int stopPipe_[2] = {-1, -1};
    Renderer renderer_;
    TtySource source_;
    KeyDecoder decoder_;
    int dumpFd_;
    ScreenCells cells_{};
    int curx_ = 1, cury_ = 1, shape_ = kNormalCursor;
    bool pausing_ = false;  // the cursor stays hidden until the pause ends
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
        const bool handlersWere = SignalHandlersInstalled();
        if (!handlersWere) InstallSignalHandlers();
        if (EnterRawMode(fd)) {
            TtySource source(fd, nullptr, nullptr);
            KeyDecoder decoder(source, EscDelayFromEnvironment(), Charset::FromLocale(TermInfo{}));
            key = decoder.Next();
        }
        ReleaseTerminal();
        if (!handlersWere) RemoveSignalHandlers();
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
    TerminalProbe probe;
    if (!ProbeTerminal(probe, reason)) return 0;
    close(probe.fd);
    return probe.adapter;
}

bool StartTerminal(std::string& error) {
    if (g_terminal) return true;
    TerminalProbe probe;
    if (!ProbeTerminal(probe, error)) return false;
    InstallSignalHandlers();
    if (!EnterRawMode(probe.fd)) {
        error = std::string("cannot set the terminal's modes: ") + std::strerror(errno);
        ReleaseTerminal();
        RemoveSignalHandlers();
        close(probe.fd);
        return false;
    }
    TakeScreen(probe.metaEscape);
    g_terminal = std::make_unique<TerminalBackend>(probe, Charset::FromLocale(probe.info));
    SetBackend(g_terminal.get());
    return true;
}

void StopTerminal() {
    if (!g_terminal) return;
    g_terminal->Release();
    RemoveSignalHandlers();
    SetBackend(nullptr);
    g_terminal.reset();
}

}  // namespace conio
