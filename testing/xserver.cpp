/*
 * Ties an Xvfb process to the life of an object. Launch forks, the child becomes the server, and
 * the parent waits on a pipe for the display number, which also tells it that the server came up.
 * Start additionally exports that display; the destructor ends and reaps the child that pid_
 * names, with -1 meaning there is none.
 */
#include "testing/xserver.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace testing_support {

PrivateXServer::~PrivateXServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
}

bool PrivateXServer::Start(std::string& error) {
    if (!Launch(error)) return false;
    setenv("DISPLAY", display_.c_str(), 1);
    return true;
}

bool PrivateXServer::Launch(std::string& error) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) {
        error = std::string("fork: ") + std::strerror(errno);
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid_ == 0) {
        // The server goes with the test process, however that ends.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, no death signal would ever come; a changed
        // parent pid reveals that.
        if (getppid() != parent) _exit(127);
        const int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            dup2(devnull, STDIN_FILENO);
            dup2(devnull, STDOUT_FILENO);
            dup2(devnull, STDERR_FILENO);
        }
        // Xvfb writes the display number it took to this descriptor. The
        // server keeps its root window's properties while no client is
        // connected (no reset).
        const int displayFd = dup(fds[1]);
        // Both pipe ends close on exec, but a descriptor made by dup does not inherit that flag,
        // so this one survives into Xvfb.
        const std::string fdText = std::to_string(displayFd);
        execlp("Xvfb", "Xvfb", "-displayfd", fdText.c_str(), "-screen", "0", "1024x768x24",
               "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    // While the parent held its own write end, a child that failed to exec would not show up as
    // end of file.
    close(fds[1]);
    std::string number;
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        // The 20 seconds apply to each byte awaited, not to the whole number.
        const int ready = poll(&p, 1, 20000);
        if (ready < 0 && errno == EINTR) continue;
        char c = 0;
        if (ready <= 0 || read(fds[0], &c, 1) != 1) break;
        if (c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
        error = "Xvfb did not start (is it installed?)";
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        return false;
    }
    // Reading "99" and a line feed gives ":99".
    display_ = ":" + number;
    return true;
}

}  // namespace testing_support
