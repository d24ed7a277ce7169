// A stallfs file system (testing/stallfs.cpp) mounted for one test: a drive
// whose folders can hang, fail with EIO or answer slowly. However the test
// ends, the file system goes with it: its process is killed, which aborts the
// connection (every read still waiting on it ends), and the mount is taken
// away lazily, so that no stuck mount and no process in the kernel stay
// behind.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace dos::testing {

class StallFs {
public:
    StallFs() = default;
    StallFs(const StallFs&) = delete;
    StallFs& operator=(const StallFs&) = delete;
    ~StallFs() { Unmount(); }

    /// Mounts stallfs with `args` (its options and paths) on the existing,
    /// empty folder `dir`. "" once mounted, else why it cannot be (for the
    /// test's skip message).
    std::string Mount(const std::string& dir, const std::vector<std::string>& args) {
        if (access("/dev/fuse", R_OK | W_OK) != 0) {
            return std::string("no usable /dev/fuse (") + std::strerror(errno) + ")";
        }
        // Mounts of the test's own where it may have them, so that nothing
        // reaches the machine's; elsewhere the teardown below still holds.
        if (unshare(CLONE_NEWNS) == 0) mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
        dir_ = dir;
        const std::string log = dir + ".log";
        pid_ = fork();
        if (pid_ < 0) return std::string("fork: ") + std::strerror(errno);
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives the test
            const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd >= 0) {
                dup2(fd, STDERR_FILENO);
                dup2(fd, STDOUT_FILENO);
            }
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(STALLFS_PATH));
            argv.push_back(const_cast<char*>(dir.c_str()));
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(STALLFS_PATH, argv.data());
            _exit(127);
        }
        // Ready once the folder is a stallfs mount; given up after a minute.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            if (Mounted()) return "";
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                std::ifstream in(log);
                std::stringstream text;
                text << in.rdbuf();
                return "stallfs could not mount: " + text.str();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        Unmount();
        return "stallfs did not mount within a minute";
    }

    /// Ends the file system: every read waiting on it fails, the mount goes.
    void Unmount() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            int status = 0;
            waitpid(pid_, &status, 0);
            pid_ = -1;
        }
        if (!dir_.empty()) {
            umount2(dir_.c_str(), MNT_DETACH);
            dir_.clear();
        }
    }

private:
    bool Mounted() const {
        std::ifstream mounts("/proc/self/mounts");
        std::string source, target, type, rest;
        while (mounts >> source >> target >> type && std::getline(mounts, rest)) {
            if (target == dir_ && type == "fuse.stallfs") return true;
        }
        return false;
    }

    std::string dir_;
    pid_t pid_ = -1;
};

}  // namespace dos::testing
