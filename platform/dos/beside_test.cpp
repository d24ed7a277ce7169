#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>

#include "dos/internal.h"
#include "testing/stallfs_fixture.h"
#include "testing/temp_tree.h"

namespace dos {
namespace {

using testing::MapTree;
using testing::StallFs;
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

// A name as long as a folder takes, and a target whose path just fits:
// the file written beside it fits too.
TEST(BesideFile, AnyTargetWhoseNameAndPathFitCanBeWritten) {
    TempTree tree;
    MapTree(tree);
    std::string dir = tree.Host();
    while (dir.size() < PATH_MAX - 250) dir += "/" + std::string(200, 'd');
    std::filesystem::create_directories(dir);
    const std::string targets[] = {
        tree.Host(std::string(244, 'n') + ".sys"), tree.Host(std::string(255, 'm')),
        dir + "/" + std::string(PATH_MAX - 2 - dir.size(), 'p'),  // PATH_MAX - 1 in all
    };
    for (const std::string& target : targets) {
        SCOPED_TRACE(target.size());
        internal::BesideFile file;
        std::string error;
        ASSERT_TRUE(internal::CreateBeside(target, 0644, file, error)) << error;
        ASSERT_TRUE(internal::WriteAll(file.fd.get(), "1C\r\n", 4));
        ASSERT_TRUE(internal::CommitBeside(file, error)) << error;
        std::ifstream in(target, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "1C\r\n");
    }
}

// On a file system that refuses to rename over an existing file, a file
// written beside is put in place all the same: longer, shorter and equal in
// length to what it replaces, with no temporary file left.
TEST(BesideFile, ReplacesWhereRenameCannotReplace) {
    TempTree tree({"mnt/"});
    StallFs fs;
    if (const std::string why = fs.Mount(tree.Host("mnt"), {"--no-replace", "AUTOEXEC.BAT"});
        !why.empty()) {
        GTEST_SKIP() << why;
    }
    const std::string target = tree.Host("mnt/AUTOEXEC.BAT");
    for (const std::string text :
         {"PROMPT $P$G\r\nPATH C:\\DOS\r\n", "@ECHO OFF\r\n", "PATH C:\\TV\r\n", ""}) {
        SCOPED_TRACE(text);
        internal::BesideFile file;
        std::string error;
        ASSERT_TRUE(internal::CreateBeside(target, 0644, file, error)) << error;
        ASSERT_TRUE(internal::WriteAll(file.fd.get(), text.data(), text.size()));
        ASSERT_TRUE(internal::CommitBeside(file, error)) << error;
        std::ifstream in(target, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
        EXPECT_EQ(EntriesIn(tree.Host("mnt")), 1U);
    }
}

// What a killed run of this program left in a folder goes the first time a
// later run writes there; nothing else does: not what a running process is
// writing, not another program's, not a file that only looks alike.
TEST(BesideFile, TheNextRunRemovesWhatKilledRunsLeft) {
    TempTree tree({"dest/KEEP.TXT"});
    MapTree(tree);
    SetTemporaryKind("tvtest");
    const pid_t gone = fork();  // a process that has ended
    if (gone == 0) _exit(0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    const std::string g = std::to_string(gone);
    const std::string alive = std::to_string(getppid());
    const struct {
        std::string name;
        bool removed;
    } cases[] = {
        {".tvtest~" + g + "-0.tmp", true},      {".tvtest~" + g + "-17.tmp", true},
        {".tvtest~" + alive + "-0.tmp", false},  // its writer runs
        {".install~" + g + "-0.tmp", false},     // another program's
        {".tvtest~" + g + "-0.tmp.bak", false}, {".tvtest~" + g + ".tmp", false},
        {"tvtest~" + g + "-0.tmp", false},      {".KEEP.TXT." + g + ".0.tmp", false},
    };
    for (const auto& c : cases) tree.Write("dest/" + c.name, "x");
    std::filesystem::create_directory(tree.Host("dest/.tvtest~" + g + "-1.tmp"));  // a folder

    TextFile f;
    ASSERT_TRUE(f.Open("C:\\DEST\\KEEP.TXT", TextFile::Mode::kAppend));
    ASSERT_TRUE(f.Write("more"));
    ASSERT_TRUE(f.Close());
    for (const auto& c : cases) EXPECT_EQ(tree.Exists("dest/" + c.name), !c.removed) << c.name;
    EXPECT_TRUE(tree.Exists("dest/.tvtest~" + g + "-1.tmp"));
    EXPECT_EQ(tree.Read("dest/KEEP.TXT"), "dest/KEEP.TXTmore");
    SetTemporaryKind(program_invocation_short_name);
}

}  // namespace
}  // namespace dos
