// Pseudo-terminal driver for end-to-end tests of console programs.
#include "testing/pty_driver.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

// Runs a console program on a pseudo-terminal and lets a test type to it, watch its output and
// step through its screens. Start forks the program and opens two streams: the terminal's master
// side and, when dumps are wanted, a pipe that carries screen dumps. Pump is where both are read,
// into output_ and dumps_, and each waiting call loops over it until its deadline. NextScreen cuts
// whole dumps off the front of dumps_ for ParseScreenDump, and Reap keeps the exit status in
// status_, which stays negative while the program has not been collected.
extern char** environ;

namespace conio {
namespace {

// The child finds its end of the dump pipe under this fixed number, which CONIO_DUMP_FD passes on
// to it.
constexpr int kChildDumpFd = 100;
constexpr const char* kEndOfScreen = "end of screen\n";

// The monotonic clock keeps deadlines right when the system's time of day is changed during a
// wait.
long NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Removes each entry of that name before adding the new one, so no duplicate is left. An entry
// without "=" only removes. The comparison includes the "=", so "TERM" leaves "TERMINFO=x" alone.
void SetVariable(std::vector<std::string>& env, const std::string& entry) {
    const size_t eq = entry.find('=');
    const std::string name = entry.substr(0, eq);
    for (auto it = env.begin(); it != env.end();) {
        if (it->compare(0, name.size() + 1, name + "=") == 0) {
            it = env.erase(it);
        } else {
            ++it;
        }
    }
    if (eq != std::string::npos) env.push_back(entry);
}

}  // namespace

std::string ScreenDump::Row(int row) const {
    // The range is checked while row is still signed: row 0 would turn into a huge index after the
    // subtraction and cast.
    if (row < 1 || row > static_cast<int>(rows.size())) return {};
    return rows[static_cast<size_t>(row - 1)];
}

uint8_t ScreenDump::Attr(int col, int row) const {
    if (row < 1 || row > static_cast<int>(attrs.size())) return 0;
    const auto& line = attrs[static_cast<size_t>(row - 1)];
    if (col < 1 || col > static_cast<int>(line.size())) return 0;
    return line[static_cast<size_t>(col - 1)];
}

std::string ScreenDump::Text() const {
    std::string text;
    for (const std::string& row : rows) text += row + "\n";
    return text;
}

// Expects "screen", 25 rows, "attributes", 25 lines of hex, a cursor line and the end line, in
// that order. The result is gathered in a local dump, so `out` is untouched on failure.
bool ParseScreenDump(const std::string& text, ScreenDump& out) {
    std::istringstream in(text);
    std::string line;
    ScreenDump dump;
    if (!std::getline(in, line) || line != "screen") return false;
    for (int i = 0; i < 25; ++i) {
        if (!std::getline(in, line)) return false;
        dump.rows.push_back(line);
    }
    if (!std::getline(in, line) || line != "attributes") return false;
    for (int i = 0; i < 25; ++i) {
        // Two hex digits for each of 80 cells make 160 characters; "1F" becomes 1 * 16 + 15 = 31.
        if (!std::getline(in, line) || line.size() != 160) return false;
        std::vector<uint8_t> attrs;
        for (size_t j = 0; j < line.size(); j += 2) {
            const int hi = HexDigit(line[j]), lo = HexDigit(line[j + 1]);
            if (hi < 0 || lo < 0) return false;
            attrs.push_back(static_cast<uint8_t>(hi * 16 + lo));
        }
        dump.attrs.push_back(attrs);
    }
    if (!std::getline(in, line)) return false;
    if (std::sscanf(line.c_str(), "cursor %d %d %d", &dump.curx, &dump.cury, &dump.cursorShape) !=
        3) {
        return false;
    }
    if (!std::getline(in, line) || line != "end of screen") return false;
    out = std::move(dump);
    return true;
}

PtyDriver::~PtyDriver() {
    // A negative status_ means the child was not collected yet. The blocking Reap after the kill
    // keeps it from staying behind as a zombie.
    if (pid_ > 0 && status_ < 0) {
        kill(pid_, SIGKILL);
        Reap(true);
    }
    if (master_ >= 0) close(master_);
    if (dumpRead_ >= 0) close(dumpRead_);
}

bool PtyDriver::Start(const Options& options, std::string& error) {
    if (pid_ > 0) {
        error = "a program is already running";
        return false;
    }
    if (options.argv.empty()) {
        error = "no program given";
        return false;
    }
    // Everything the child needs is made before the fork.
    std::vector<std::string> env;
    // Later entries replace earlier ones: the inherited environment first, then the driver's
    // settings, then the caller's, which therefore win.
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    SetVariable(env, "TERM=xterm-256color");
    SetVariable(env, options.dump ? "CONIO_DUMP_FD=" + std::to_string(kChildDumpFd)
                                  : std::string("CONIO_DUMP_FD"));
    for (const std::string& entry : options.env) SetVariable(env, entry);
    // These arrays point into the strings of env and args, so neither vector may change between
    // here and the exec.
    std::vector<char*> envp, argv;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = options.argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    int pipeFds[2] = {-1, -1};
    if (options.dump && pipe2(pipeFds, O_CLOEXEC) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    winsize size{};
    size.ws_col = static_cast<unsigned short>(options.cols);
    size.ws_row = static_cast<unsigned short>(options.rows);
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) {
        error = std::string("forkpty: ") + std::strerror(errno);
        if (options.dump) {
            close(pipeFds[0]);
            close(pipeFds[1]);
        }
        return false;
    }
    if (pid == 0) {
        if (options.dump) dup2(pipeFds[1], kChildDumpFd);  // dup2 clears close-on-exec
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
        // exec returns only on failure. _exit then ends the child without running the exit
        // handlers and stream flushes copied from the parent; 127 marks a failed exec, 126 a
        // failed chdir.
        execvpe(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    pid_ = pid;
    status_ = -1;
    master_ = master;
    // Non-blocking, so that Type can go on reading output when the terminal takes no more input,
    // instead of hanging in write.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    if (options.dump) {
        // The parent gives up its copy of the write end; while it was open, the pipe would never
        // report its end and dumpRead_ would never be closed.
        close(pipeFds[1]);
        dumpRead_ = pipeFds[0];
        fcntl(dumpRead_, F_SETFL, fcntl(dumpRead_, F_GETFL) | O_NONBLOCK);
    }
    masterClosed_ = false;
    output_.clear();
    dumps_.clear();
    return true;
}

// Does one poll and at most one read of up to 4096 bytes per stream. False can mean a timeout or a
// stream that just closed, so callers check their own conditions again.
bool PtyDriver::Pump(int timeoutMs) {
    pollfd fds[2];
    int count = 0;
    if (master_ >= 0 && !masterClosed_) fds[count++] = {master_, POLLIN, 0};
    if (dumpRead_ >= 0) fds[count++] = {dumpRead_, POLLIN, 0};
    if (count == 0) {
        // With nothing left to poll, it still sleeps for the timeout, so loops around Pump don't
        // spin.
        if (timeoutMs > 0) usleep(static_cast<useconds_t>(timeoutMs) * 1000);
        return false;
    }
    if (poll(fds, static_cast<nfds_t>(count), timeoutMs) <= 0) return false;
    bool got = false;
    char buffer[4096];
    for (int i = 0; i < count; ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const bool isDump = fds[i].fd == dumpRead_;
        const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0) {
            (isDump ? dumps_ : output_).append(buffer, static_cast<size_t>(n));
            got = true;
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            // The program's side is closed: stop reading it. The master
            // stays open so the terminal's modes can still be looked at.
            if (isDump) {
                close(dumpRead_);
                dumpRead_ = -1;
            } else {
                masterClosed_ = true;
            }
        }
    }
    return got;
}

bool PtyDriver::Reap(bool block) {
    if (pid_ <= 0) return false;
    // A child can be collected only once, so later calls answer from the kept status.
    if (status_ >= 0) return true;
    int status = 0;
    pid_t done;
    do {
        done = waitpid(pid_, &status, block ? 0 : WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done != pid_) return false;
    // A program killed by SIGKILL (9) gives 128 + 9 = 137.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
}

bool PtyDriver::NextScreen(ScreenDump& out, int timeoutMs) {
    const long deadline = NowMs() + timeoutMs;
    for (;;) {
        // Looks at the buffered bytes before the closed pipe and the deadline, so dumps that
        // arrived before the program ended are still handed out one by one. An incomplete dump
        // stays in dumps_ until its end line comes.
        const size_t end = dumps_.find(kEndOfScreen);
        if (end != std::string::npos) {
            const size_t length = end + std::strlen(kEndOfScreen);
            const std::string one = dumps_.substr(0, length);
            dumps_.erase(0, length);
            // The terminal's bytes written before the dump may still be on
            // their way through the pseudo-terminal: let them settle.
            for (int i = 0; i < 20 && Pump(10); ++i) {
            }
            return ParseScreenDump(one, out);
        }
        if (dumpRead_ < 0) return false;  // the program ended or never dumps
        const long left = deadline - NowMs();
        if (left <= 0) return false;
        Pump(static_cast<int>(left));
    }
}

void PtyDriver::Type(const std::string& bytes) {
    size_t done = 0;
    const long deadline = NowMs() + 5000;
    while (done < bytes.size() && master_ >= 0 && NowMs() < deadline) {
        const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            // The terminal may take only part of the bytes; the next round goes on from there.
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
            break;
        } else {
            Pump(10);  // the program may be waiting for us to read
        }
    }
}

bool PtyDriver::WaitForOutput(const std::string& text, int timeoutMs, size_t from) {
    const long deadline = NowMs() + timeoutMs;
    // The search comes before the deadline check, so text already received is found even with a
    // timeout of 0.
    while (output_.find(text, from) == std::string::npos) {
        const long left = deadline - NowMs();
        if (left <= 0 || (masterClosed_ && dumpRead_ < 0)) return false;
        if (masterClosed_) Reap(false);
        Pump(static_cast<int>(left < 50 ? left : 50));
    }
    return true;
}

void PtyDriver::Signal(int sig) {
    // Once the child is collected, the system may give its process number to another program, so
    // no signal is sent then.
    if (pid_ > 0 && status_ < 0) kill(pid_, sig);
}

void PtyDriver::Resize(int cols, int rows) {
    if (master_ < 0) return;
    winsize size{};
    size.ws_col = static_cast<unsigned short>(cols);
    size.ws_row = static_cast<unsigned short>(rows);
    ioctl(master_, TIOCSWINSZ, &size);
}

int PtyDriver::Wait(int timeoutMs) {
    if (pid_ <= 0) return -1;
    const long deadline = NowMs() + timeoutMs;
    // Output is read during the wait, because a program blocked on a full terminal or pipe would
    // never reach its end.
    while (!Reap(false)) {
        const long left = deadline - NowMs();
        if (left <= 0) {
            kill(pid_, SIGKILL);
            Reap(true);
            // Reap stored the status of the kill; both fields are reset so that the destructor and
            // Signal leave this process number alone.
            status_ = -1;
            pid_ = -1;
            return -1;
        }
        Pump(static_cast<int>(left < 20 ? left : 20));
    }
    // Bytes written just before the exit may still be buffered; they are collected so that Output
    // and NextScreen can show them.
    while (Pump(0)) {
    }
    return status_;
}

}  // namespace conio
