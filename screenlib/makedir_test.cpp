/*
 * Runs makedir against DOS drives mapped onto a temporary folder tree, then looks at the host's
 * folders to see what was made. The fixture builds the tree, moves the process into it and starts
 * the DOS layer there. Since makedir walks down the path by changing directory, the tests also
 * check that it came back to its starting point.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "dos/dos.h"
#include "screenlib/misclib.h"
#include "testing/temp_tree.h"

namespace screenlib {
namespace {

namespace fs = std::filesystem;

// Drives C: and D: on folders of a temporary tree; the program starts in C:\WORK.
class MakedirTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root + "/c/WORK");
        fs::create_directories(root + "/d");
        std::ofstream(root + "/c/FILE") << "a file, not a folder";
        oldCwd = fs::current_path();
        fs::current_path(root + "/c/WORK");
        dos::DriveMap map;
        // The map counts drives from 0, so C is 2, whereas GetDrive and GetCurDir count from 1,
        // with 0 for the current drive.
        map.host[2] = root + "/c";
        map.host[3] = root + "/d";
        dos::Init(map, root + "/c/WORK");
    }
    // Leaves the temporary tree before the fixture's members, the tree among them, are destroyed.
    void TearDown() override { fs::current_path(oldCwd); }
    bool IsDir(const std::string& rel) const { return fs::is_directory(root + "/" + rel); }
    static std::string CurDir(int drive = 0) {
        std::string dir;
        EXPECT_EQ(dos::GetCurDir(drive, dir), 0);
        return dir;
    }
    // Back where it started: C:\WORK, and the host's working directory too.
    void ExpectBackInWork() const {
        EXPECT_EQ(dos::GetDrive(), 3);
        EXPECT_EQ(CurDir(), "WORK");
        EXPECT_EQ(fs::current_path(), fs::path(root + "/c/WORK"));
    }

    // Must stay declared before root, whose initialiser calls it.
    dos::testing::TempTree tree;
    std::string root = tree.Host();
    fs::path oldCwd;
};

TEST_F(MakedirTest, CreatesEveryLevelAndReturns) {
    struct Case {
        std::string path, upper, made;
    };
    // The rows share one tree and run in order: the second finds the folders made by the first.
    const Case cases[] = {
        {"c:\\one\\two", "C:\\ONE\\TWO", "c/ONE/TWO"},
        {"C:\\ONE\\TWO", "C:\\ONE\\TWO", "c/ONE/TWO"},  // already there
        {"\\rooted\\x", "\\ROOTED\\X", "c/ROOTED/X"},
        {"C:\\TRAIL\\", "C:\\TRAIL\\", "c/TRAIL"},  // the trailing backslash is a level too
        {"C:\\WORK\\SUB", "C:\\WORK\\SUB", "c/WORK/SUB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string path = c.path;
        EXPECT_EQ(makedir(path), 0);
        EXPECT_EQ(path, c.upper);
        EXPECT_TRUE(IsDir(c.made));
        ExpectBackInWork();
    }
}

TEST_F(MakedirTest, RootsNeedNothing) {
    for (std::string path : {"\\", "C:\\", "d:\\"}) {
        EXPECT_EQ(makedir(path), 0) << path;
        ExpectBackInWork();
        EXPECT_EQ(CurDir(4), "");
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(root + "/c"), {}), 2);  // WORK and FILE
}

TEST_F(MakedirTest, RefusesWhatCannotBeCreated) {
    // The first five fail the shape test before a directory is touched; "C:\\FILE\\SUB" passes it
    // and fails on entering FILE, which is a file.
    for (std::string path :
         {"", "C:ONE", "ONE", "C:", "1:\\ONE", "C:\\FILE\\SUB", "Q:\\NODRIVE\\X"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(makedir(path), -1);
        ExpectBackInWork();
    }
    EXPECT_FALSE(IsDir("c/ONE"));
    EXPECT_FALSE(IsDir("c/C:ONE"));
}

TEST_F(MakedirTest, AnotherDriveKeepsTheDeepestLevelCurrent) {
    char path[80] = "d:\\deep\\er";
    EXPECT_EQ(makedir(path), 0);
    EXPECT_STREQ(path, "D:\\DEEP\\ER");
    EXPECT_TRUE(IsDir("d/DEEP/ER"));
    ExpectBackInWork();
    // makedir restores the directory of the starting drive alone, so D: stays where the walk
    // ended.
    EXPECT_EQ(CurDir(4), "DEEP\\ER");
}

}  // namespace
}  // namespace screenlib
