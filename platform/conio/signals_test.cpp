// The terminal given back on every way out, in a child process on a
// pseudo-terminal of its own: raw modes and the alternate screen taken, then
// a real signal.
#include "conio/signals.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <string>

#include "conio/terminal.h"

namespace conio {
namespace {

const char kTakeOver[] = "\x1b[?1049h";
const char kGiveBack[] = "\x1b[?1049l";

char g_marker[64];

// The cleanup a signal runs: leaves a file behind as the proof.
void MarkCleanedUp() noexcept {
    const int fd = open(g_marker, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) close(fd);
}

class SignalsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
        std::snprintf(g_marker, sizeof g_marker, "/tmp/conio-signals-%d",
                      static_cast<int>(getpid()));
        unlink(g_marker);
    }
    void TearDown() override {
        if (child_ > 0) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
        }
        for (int fd : {master_, slave_, sync_[0], sync_[1]}) {
            if (fd >= 0) close(fd);
        }
        unlink(g_marker);
    }

    // A child that takes the terminal, installs the handlers, says "ready"
    // and then runs `body`.
    // The child's process group is its own, whose parent is this test, one
    // that SIGTSTP can stop wherever the test runs; or, `orphaned`, in a
    // session of its own, which no stop signal stops.
    void StartChild(const std::function<void()>& body, bool orphaned = false) {
        for (int& fd : sync_) {
            if (fd >= 0) close(fd);
            fd = -1;
        }
        ASSERT_EQ(pipe(sync_), 0);
        child_ = fork();
        ASSERT_GE(child_, 0);
        if (child_ == 0) {
            orphaned ? setsid() : setpgid(0, 0);
            close(master_);
            close(sync_[0]);
            if (!EnterRawMode(slave_)) _exit(90);
            TakeScreen(false);
            SetSignalCleanup(MarkCleanedUp);
            InstallSignalHandlers();
            if (write(sync_[1], "r", 1) != 1) _exit(91);
            body();
            _exit(0);
        }
        close(sync_[1]);
        sync_[1] = -1;
        ASSERT_EQ(ReadSync(), "r");
    }

    // Waits up to 5 seconds for the child to end (or, with WUNTRACED, to
    // stop); false when it does not.
    bool WaitChild(int& status, int options = 0) {
        for (int i = 0; i < 500; ++i) {
            if (waitpid(child_, &status, options | WNOHANG) == child_) return true;
            usleep(10000);
        }
        return false;
    }

    // What the child said on the sync pipe (up to 32 bytes), within 5 seconds.
    std::string ReadSync() {
        pollfd p{sync_[0], POLLIN, 0};
        if (poll(&p, 1, 5000) != 1) return "";
        char buffer[32];
        const ssize_t n = read(sync_[0], buffer, sizeof buffer);
        return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "";
    }

    // Everything the child wrote to its terminal so far.
    std::string Output() {
        char buffer[4096];
        for (;;) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, 100) != 1) break;
            const ssize_t n = read(master_, buffer, sizeof buffer);
            if (n <= 0) break;
            output_.append(buffer, static_cast<size_t>(n));
        }
        return output_;
    }

    bool Cooked() {
        termios modes{};
        return tcgetattr(master_, &modes) == 0 && (modes.c_lflag & ICANON) &&
               (modes.c_lflag & ECHO) && (modes.c_iflag & ICRNL);
    }

    int master_ = -1, slave_ = -1;
    int sync_[2] = {-1, -1};
    pid_t child_ = -1;
    std::string output_;
};

TEST_F(SignalsTest, EveryWayOutGivesTheTerminalBackAndCleansUp) {
    struct Case {
        const char* what;
        int signal;   // sent to the child; 0: the child ends in std::terminate
        int endedBy;  // 0: any failure (a sanitizer reports a crash its own way)
    };
    const Case cases[] = {
        {"SIGTERM", SIGTERM, SIGTERM}, {"SIGHUP", SIGHUP, SIGHUP},
        {"SIGINT", SIGINT, SIGINT},    {"SIGQUIT", SIGQUIT, SIGQUIT},
        {"SIGSEGV", SIGSEGV, 0},       {"uncaught exception", 0, SIGABRT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        output_.clear();
        unlink(g_marker);
        StartChild([&] {
            if (c.signal == 0) std::terminate();  // where an uncaught exception ends
            for (;;) pause();
        });
        if (c.signal) {
            EXPECT_FALSE(Cooked()) << "raw while running";
            kill(child_, c.signal);
        }
        int status = 0;
        ASSERT_TRUE(WaitChild(status));
        child_ = -1;
        if (c.endedBy) {
            ASSERT_TRUE(WIFSIGNALED(status));
            EXPECT_EQ(WTERMSIG(status), c.endedBy);
        } else {
            EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        EXPECT_TRUE(Cooked());
        const std::string out = Output();
        EXPECT_NE(out.find(kGiveBack, out.find(kTakeOver)), std::string::npos)
            << "screen given back";
        EXPECT_EQ(access(g_marker, F_OK), 0) << "cleanup ran";
        close(sync_[0]);
        sync_[0] = -1;
    }
}

// Waits for the request to draw again, then reports the terminal's modes.
void ReportModesOnRedraw(int tty, int sync) {
    pollfd p{RedrawWakeFd(), POLLIN, 0};
    while (poll(&p, 1, -1) != 1 || !TakeRedrawRequest()) {
    }
    termios modes{};
    tcgetattr(tty, &modes);
    const char* said = (modes.c_lflag & ICANON) ? "cooked" : "raw";
    if (write(sync, said, std::strlen(said)) < 0) _exit(92);
}

TEST_F(SignalsTest, StopGivesTheTerminalBackAndContinueTakesItAgain) {
    StartChild([&] { ReportModesOnRedraw(slave_, sync_[1]); });
    kill(child_, SIGTSTP);
    int status = 0;
    ASSERT_TRUE(WaitChild(status, WUNTRACED));
    ASSERT_TRUE(WIFSTOPPED(status));
    EXPECT_TRUE(Cooked()) << "given back while stopped";
    const std::string stopped = Output();
    const size_t back = stopped.rfind(kGiveBack);
    ASSERT_NE(back, std::string::npos);

    kill(child_, SIGCONT);
    EXPECT_EQ(ReadSync(), "raw") << "taken again and asked to redraw";
    EXPECT_NE(Output().find(kTakeOver, back), std::string::npos) << "the alternate screen again";
    ASSERT_TRUE(WaitChild(status));
    child_ = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(SignalsTest, StopThatCannotStopKeepsTheTerminal) {
    StartChild([&] { ReportModesOnRedraw(slave_, sync_[1]); }, /*orphaned=*/true);
    kill(child_, SIGTSTP);
    EXPECT_EQ(ReadSync(), "raw") << "taken again at once and asked to redraw";
    int status = 0;
    ASSERT_TRUE(WaitChild(status));
    child_ = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string out = Output();
    const size_t back = out.rfind(kGiveBack);
    ASSERT_NE(back, std::string::npos);
    EXPECT_NE(out.find(kTakeOver, back), std::string::npos);
}

}  // namespace
}  // namespace conio
