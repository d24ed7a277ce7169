#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>

#include "dos/internal.h"
#include "testing/temp_tree.h"

namespace dos {
namespace {

using testing::MapTree;
using testing::TempTree;

size_t EntriesIn(const std::string& host) {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(host), {}));
}

// Ends the program as a signal handler does: the files being written go first.
void RemoveAndEnd(int) {
    RemoveUnfinishedFiles();
    _exit(3);
}

// Runs `write` in a child whose file size limit stops the write half-way with
// SIGXFSZ, handled by RemoveAndEnd.
void EndMidWrite(const std::function<void()>& write) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::signal(SIGXFSZ, RemoveAndEnd);
        struct rlimit small = {4096, RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &small);
        write();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3) << "the write was not cut short";
}

TEST(RemoveUnfinishedFiles, RemovesWhatASignalInterrupts) {
    TempTree tree({"dest/", "dist/BIG.BIN", "dest/trovel2.sys"});
    MapTree(tree);
    tree.Write("dist/BIG.BIN", std::string(200000, 'b'));

    EndMidWrite([] {
        std::string error;
        CopyFile("C:\\DIST\\BIG.BIN", "C:\\DEST\\BIG.BIN", error);
    });
    EndMidWrite([] {
        TextFile f;
        f.Open("C:\\DEST\\TROVEL2.SYS", TextFile::Mode::kWrite);
        f.Write(std::string(200000, 'x'));
        f.Close();
    });
    EXPECT_FALSE(tree.Exists("dest/BIG.BIN"));
    EXPECT_EQ(tree.Read("dest/trovel2.sys"), "dest/trovel2.sys");
    EXPECT_EQ(EntriesIn(tree.Host("dest")), 1u);
}

TEST(RemoveUnfinishedFiles, LeavesFinishedFilesAlone) {
    TempTree tree({"AUTOEXEC.BAT"});
    MapTree(tree);
    TextFile f;
    ASSERT_TRUE(f.Open("C:\\NEW.SYS", TextFile::Mode::kWrite));
    ASSERT_TRUE(f.Write("1C\n"));
    ASSERT_TRUE(f.Close());
    std::string error;
    ASSERT_TRUE(CopyFile("C:\\AUTOEXEC.BAT", "C:\\AUTOEXEC.VLM", error)) << error;
    RemoveUnfinishedFiles();
    EXPECT_EQ(tree.Read("NEW.SYS"), "1C\r\n");
    EXPECT_EQ(tree.Read("AUTOEXEC.VLM"), "AUTOEXEC.BAT");
    EXPECT_EQ(EntriesIn(tree.Host()), 3u);
}

}  // namespace
}  // namespace dos
