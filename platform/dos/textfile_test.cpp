#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <vector>

#include "dos/internal.h"
#include "test_tree.h"

namespace dos {
namespace {

using testing::MapTree;
using testing::TempTree;

std::vector<std::string> ReadAll(const char* dosPath, size_t max, bool ctrlZ = false) {
    TextFile f;
    EXPECT_TRUE(f.Open(dosPath, TextFile::Mode::kRead, ctrlZ));
    std::vector<std::string> lines;
    std::string line;
    while (f.ReadLine(line, max)) lines.push_back(line);
    EXPECT_FALSE(f.Error());
    EXPECT_TRUE(f.Close());
    return lines;
}

TEST(TextFile, ReadsDosLinesInPiecesOfTheGivenSize) {
    TempTree tree;
    MapTree(tree);
    tree.Write("set.sys", "1AC\r\n" + std::string(100, 'x') + "\r\nlone\rcr\r\nlast");
    const auto lines = ReadAll("C:\\SET.SYS", 80);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "1AC\n");
    EXPECT_EQ(lines[1], std::string(79, 'x'));  // 79 characters, no line feed
    EXPECT_EQ(lines[2], std::string(21, 'x') + "\n");
    EXPECT_EQ(lines[3], "lone\rcr\n");  // a CR without LF stays
    EXPECT_EQ(lines[4], "last");

    // A CR LF that straddles the piece boundary is still one line feed.
    tree.Write("edge.txt", std::string(78, 'y') + "\r\nz\r\n");
    const auto edge = ReadAll("C:\\edge.txt", 80);
    ASSERT_EQ(edge.size(), 2u);
    EXPECT_EQ(edge[0], std::string(78, 'y') + "\n");
    EXPECT_EQ(edge[1], "z\n");
}

TEST(TextFile, CtrlZEndsTheDataOnlyWhenAsked) {
    TempTree tree;
    MapTree(tree);
    tree.Write("INSTALL.DAT", "one\r\ntw\x1Ao\r\nthree\r\n");
    EXPECT_EQ(ReadAll("C:\\INSTALL.DAT", 81, true), (std::vector<std::string>{"one\n", "tw"}));
    EXPECT_EQ(ReadAll("C:\\INSTALL.DAT", 81, false),
              (std::vector<std::string>{"one\n", "tw\x1Ao\n", "three\n"}));

    // Once the end is found every later read finds it again.
    TextFile f;
    ASSERT_TRUE(f.Open("C:\\INSTALL.DAT", TextFile::Mode::kRead, true));
    std::string line;
    while (f.ReadLine(line, 81)) {
    }
    EXPECT_FALSE(f.ReadLine(line, 81));
    EXPECT_EQ(line, "");
}

TEST(TextFile, RefusesWhatItCannotDo) {
    TempTree tree({"dir/", "file.txt"});
    MapTree(tree);
    TextFile f;
    EXPECT_FALSE(f.Open("C:\\missing.txt", TextFile::Mode::kRead));
    EXPECT_FALSE(f.Open("C:\\dir", TextFile::Mode::kRead));
    EXPECT_FALSE(f.Open("C:\\dir", TextFile::Mode::kWrite));
    EXPECT_FALSE(f.Open("C:\\nodir\\new.txt", TextFile::Mode::kWrite));
    EXPECT_FALSE(f.Open("Q:\\x", TextFile::Mode::kRead));
    EXPECT_FALSE(f.IsOpen());
    EXPECT_FALSE(f.Close());

    ASSERT_TRUE(f.Open("C:\\file.txt", TextFile::Mode::kRead));
    EXPECT_FALSE(f.Open("C:\\file.txt", TextFile::Mode::kRead));  // already open
    EXPECT_FALSE(f.Write("x"));
    std::string line;
    EXPECT_FALSE(f.ReadLine(line, 1));  // a one-byte piece holds nothing
    EXPECT_TRUE(f.ReadLine(line, 80));
    EXPECT_EQ(line, "file.txt");
    EXPECT_TRUE(f.Close());
}

TEST(TextFile, WriteReplacesTheFileOnlyWhenClosed) {
    TempTree tree;
    MapTree(tree);
    tree.Write("trovel2.sys", "old\r\n");
    chmod(tree.Host("trovel2.sys").c_str(), 0640);
    {
        TextFile f;
        ASSERT_TRUE(f.Open("C:\\TROVEL2.SYS", TextFile::Mode::kWrite));
        ASSERT_TRUE(f.Write("1C\n*.TXT\n"));
        EXPECT_EQ(tree.Read("trovel2.sys"), "old\r\n");
        EXPECT_TRUE(f.Close());
        EXPECT_FALSE(f.Error());
    }
    EXPECT_EQ(tree.Read("trovel2.sys"), "1C\r\n*.TXT\r\n");
    struct stat st;
    ASSERT_EQ(stat(tree.Host("trovel2.sys").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    {
        TextFile f;  // closed by its destructor
        ASSERT_TRUE(f.Open("C:\\new.sys", TextFile::Mode::kWrite));
        f.Write("a\n");
    }
    EXPECT_EQ(tree.Read("new.sys"), "a\r\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tree.Host()), {}), 2);
}

TEST(TextFile, AFailedWriteLeavesTheOldFileWhole) {
    TempTree tree;
    MapTree(tree);
    const std::string old = "1ACD\r\n*.DOC\r\n";
    tree.Write("trovel2.sys", old);

    // A file-size limit makes the writes fail as a full disk would.
    struct rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 16;
    setrlimit(RLIMIT_FSIZE, &small);

    TextFile f;
    ASSERT_TRUE(f.Open("C:\\trovel2.sys", TextFile::Mode::kWrite));
    f.Write(std::string(100000, 'x') + "\n");  // larger than the buffer: written at once
    f.Write("more\n");
    const bool closed = f.Close();

    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(closed);
    EXPECT_TRUE(f.Error());
    EXPECT_EQ(tree.Read("trovel2.sys"), old);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tree.Host()), {}), 1);
}

TEST(TextFile, AppendAddsToTheEndAndCreatesAMissingFile) {
    TempTree tree;
    MapTree(tree);
    tree.Write("AUTOEXEC.BAT", "@ECHO OFF");
    for (const char* name : {"C:\\autoexec.bat", "C:\\NEW.BAT"}) {
        TextFile f;
        ASSERT_TRUE(f.Open(name, TextFile::Mode::kAppend)) << name;
        EXPECT_TRUE(f.Write("PATH %PATH%;C:\\EXAMPLE\n"));
        EXPECT_TRUE(f.Close());
    }
    EXPECT_EQ(tree.Read("AUTOEXEC.BAT"), "@ECHO OFFPATH %PATH%;C:\\EXAMPLE\r\n");
    EXPECT_EQ(tree.Read("NEW.BAT"), "PATH %PATH%;C:\\EXAMPLE\r\n");
}

}  // namespace
}  // namespace dos
