// Checks that depend on file permissions, run as an unprivileged user: as root
// every permission is granted, so a test run by root hands the check to user
// "nobody" in a forked child and reports what failed there.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>

#include "testing/temp_tree.h"

namespace dos::testing {

/// The user and group "nobody" and "nogroup".
constexpr uid_t kNobodyUid = 65534;
constexpr gid_t kNobodyGid = 65534;

namespace detail {

// Result records on the pipe from the child: "type line filesize messagesize\n",
// then the file name and the message.
inline void SendResult(int fd, int type, int line, const std::string& file,
                       const std::string& message) {
    std::string record = std::to_string(type) + " " + std::to_string(line) + " " +
                         std::to_string(file.size()) + " " + std::to_string(message.size()) + "\n" +
                         file + message;
    const char* p = record.data();
    size_t left = record.size();
    while (left > 0) {
        const ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        p += n;
        left -= static_cast<size_t>(n);
    }
}

// Takes every assertion result of the child's thread and sends it to the
// parent at once, so that nothing is lost when the check then crashes.
class ForwardResults : public ::testing::ScopedFakeTestPartResultReporter {
public:
    explicit ForwardResults(int fd)
        : ScopedFakeTestPartResultReporter(INTERCEPT_ONLY_CURRENT_THREAD, &Unused()), fd_(fd) {}
    void ReportTestPartResult(const ::testing::TestPartResult& r) override {
        SendResult(fd_, static_cast<int>(r.type()), r.line_number(),
                   r.file_name() != nullptr ? r.file_name() : "", r.message());
    }

private:
    static ::testing::TestPartResultArray& Unused() {
        static ::testing::TestPartResultArray results;
        return results;
    }
    int fd_;
};

// Gives the tree to nobody, then drops to that user for good. Empty on
// success, else why it could not be done.
inline std::string BecomeNobody(const TempTree& tree) {
    std::error_code ec;
    if (lchown(tree.Host().c_str(), kNobodyUid, kNobodyGid) != 0) {
        return std::string("cannot hand the temporary folder to nobody: ") + std::strerror(errno);
    }
    for (auto it = std::filesystem::recursive_directory_iterator(tree.Host(), ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (lchown(it->path().c_str(), kNobodyUid, kNobodyGid) != 0) {
            return "cannot hand " + it->path().string() + " to nobody: " + std::strerror(errno);
        }
    }
    if (setgroups(0, nullptr) != 0 || setresgid(kNobodyGid, kNobodyGid, kNobodyGid) != 0 ||
        setresuid(kNobodyUid, kNobodyUid, kNobodyUid) != 0) {
        return std::string("cannot become user nobody: ") + std::strerror(errno);
    }
    if (access(tree.Host().c_str(), R_OK | W_OK | X_OK) != 0) {
        return "the temporary folder " + tree.Host() + " is out of reach of user nobody";
    }
    return {};
}

// Runs `check` in a forked child, as nobody with `tree` handed over when
// `tree` is given and the test runs as root; reports what happened there.
inline void RunForked(const TempTree* tree, const std::function<void()>& check) {
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0) << std::strerror(errno);
    std::fflush(nullptr);
    std::cout.flush();
    const pid_t pid = fork();
    ASSERT_GE(pid, 0) << std::strerror(errno);
    if (pid == 0) {
        close(fds[0]);
        const ForwardResults forward(fds[1]);
        if (tree != nullptr && geteuid() == 0) {
            const std::string why = BecomeNobody(*tree);
            if (!why.empty()) {
                GTEST_MESSAGE_AT_(__FILE__, __LINE__, why.c_str(),
                                  ::testing::TestPartResult::kSkip);
                _exit(0);
            }
        }
        try {
            check();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "exception in the forked check: " << e.what();
        } catch (...) {
            ADD_FAILURE() << "unknown exception in the forked check";
        }
        std::fflush(nullptr);
        _exit(0);
    }
    close(fds[1]);
    std::string data;
    char buf[4096];
    for (;;) {
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        data.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }

    const char* who = tree != nullptr && geteuid() == 0 ? " (as user nobody)" : "";
    size_t pos = 0;
    while (pos < data.size()) {
        int type = 0, line = 0;
        size_t fileSize = 0, messageSize = 0;
        int used = 0;
        const size_t eol = data.find('\n', pos);
        if (eol == std::string::npos ||
            std::sscanf(data.c_str() + pos, "%d %d %zu %zu%n", &type, &line, &fileSize,
                        &messageSize, &used) != 4 ||
            eol + 1 + fileSize + messageSize > data.size()) {
            ADD_FAILURE() << "garbled report from the forked check";
            break;
        }
        const std::string file = data.substr(eol + 1, fileSize);
        const std::string message = data.substr(eol + 1 + fileSize, messageSize);
        pos = eol + 1 + fileSize + messageSize;
        const char* at = file.empty() ? "unknown file" : file.c_str();
        const int atLine = line < 0 ? 0 : line;
        switch (static_cast<::testing::TestPartResult::Type>(type)) {
            case ::testing::TestPartResult::kSuccess:
                break;
            case ::testing::TestPartResult::kSkip:
                GTEST_MESSAGE_AT_(at, atLine, message.c_str(), ::testing::TestPartResult::kSkip);
                break;
            default:
                ADD_FAILURE_AT(at, atLine) << message << who;
                break;
        }
    }
    if (WIFSIGNALED(status)) {
        ADD_FAILURE() << "the forked check ended by signal " << WTERMSIG(status) << " ("
                      << strsignal(WTERMSIG(status)) << ")";
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << "the forked check ended with status " << WEXITSTATUS(status);
    }
}

}  // namespace detail

/// Runs `check` in a forked child: as user nobody, with `tree` handed to it
/// (owner and group), when the test runs as root; as the current user
/// otherwise. The child's failed assertions are reported in the calling test
/// at their own file and line, as are a crash or an exception; when the child
/// cannot become nobody the test is marked skipped with the reason. The
/// child's changes to the program's state stay in the child. Call it last in
/// a test, or check HasFailure()/IsSkipped() after it.
inline void RunUnprivileged(const TempTree& tree, const std::function<void()>& check) {
    detail::RunForked(&tree, check);
}

/// In a forked child run as root: hands `tree` to user nobody and becomes
/// nobody for good, for a check that first did what only root can (mount a
/// disk). Empty on success, else why it could not be done.
inline std::string DropToNobody(const TempTree& tree) { return detail::BecomeNobody(tree); }

/// Runs `check` in a forked child as the current user, reporting as
/// RunUnprivileged does: for a check that may hang (with an alarm set in it)
/// or crash, or that changes process-wide settings such as limits.
inline void RunInChild(const std::function<void()>& check) { detail::RunForked(nullptr, check); }

}  // namespace dos::testing
