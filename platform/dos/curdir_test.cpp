/*
 * Checks the drive and directory calls against two views: what the layer reports, and the host's
 * working directory, which follows the current drive. Each test builds a temporary tree and maps
 * drives onto it before the first call. GetDrive, ChangeDrive and GetCurDir count A as 1, and
 * GetCurDir takes 0 for the current drive; SetDisk counts A as 0.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "dos/internal.h"
#include "testing/temp_tree.h"

namespace dos {
namespace {

using testing::MapTree;
using testing::TempTree;

std::string HostCwd() { return std::filesystem::current_path().string(); }

std::string CurDir(int drive) {
    // A drive's root is reported as "", so the "?" tells an untouched string from the root.
    std::string dir = "?";
    EXPECT_EQ(GetCurDir(drive, dir), 0);
    return dir;
}

// Tests here change the process's working directory; put it back.
class CurDirTest : public ::testing::Test {
protected:
    void TearDown() override { std::filesystem::current_path(saved_); }
    // Set when the fixture is built, before the test body runs; TearDown restores it even after a
    // failed ASSERT.
    std::filesystem::path saved_ = std::filesystem::current_path();
};

TEST_F(CurDirTest, ChDirOnTheCurrentDriveMovesTheHostDirectoryToo) {
    TempTree tree({"Games/Doom/", "d/Work/"});
    MapTree(tree, "", "d");
    ASSERT_EQ(ChDir("games\\doom"), 0);  // stored as the disk spells it
    EXPECT_EQ(CurDir(0), "Games\\Doom");
    EXPECT_EQ(HostCwd(), tree.Host("Games/Doom"));

    // Another drive's directory changes; the current drive and host stay.
    ASSERT_EQ(ChDir("D:\\WORK"), 0);
    EXPECT_EQ(GetDrive(), 3);
    EXPECT_EQ(CurDir(4), "Work");
    EXPECT_EQ(HostCwd(), tree.Host("Games/Doom"));

    ASSERT_EQ(ChDir(".."), 0);
    EXPECT_EQ(CurDir(0), "Games");
    ASSERT_EQ(ChDir("\\"), 0);
    EXPECT_EQ(CurDir(3), "");
    EXPECT_EQ(HostCwd(), tree.Host());
}

TEST_F(CurDirTest, ChDirRefusesWhatIsNoDirectory) {
    TempTree tree({"File.txt", "Dir/"});
    MapTree(tree);
    // Starting below the root shows that a refused call leaves both the stored and the host
    // directory as they were.
    ASSERT_EQ(ChDir("C:\\Dir"), 0);
    for (const char* bad : {"C:\\Missing", "C:\\File.txt", "Q:\\", "C:\\Dir\\..\\Missing\\"}) {
        EXPECT_EQ(ChDir(bad), -1) << bad;
    }
    EXPECT_EQ(CurDir(0), "Dir");
    EXPECT_EQ(HostCwd(), tree.Host("Dir"));
}

TEST_F(CurDirTest, ChangeDriveAndSetDiskKeepEachDrivesDirectory) {
    TempTree tree({"c/Dos/", "d/Apps/"});
    DriveMap map;
    map.host[2] = tree.Host("c");
    map.host[3] = tree.Host("d");
    // ChangeDrive falls back to the drive's root when its current directory cannot be entered;
    // here the root is missing too, so the call fails before the current drive is changed.
    map.host[0] = tree.Host("no-such-floppy");
    Init(map, tree.Host("c/Dos"));
    ASSERT_EQ(ChDir("D:\\Apps"), 0);

    ASSERT_EQ(ChangeDrive(4), 0);
    EXPECT_EQ(GetDrive(), 4);
    EXPECT_EQ(HostCwd(), tree.Host("d/Apps"));

    EXPECT_EQ(ChangeDrive(1), -1);  // mapped, but its folder is missing
    EXPECT_EQ(ChangeDrive(2), -1);  // not mapped
    EXPECT_EQ(ChangeDrive(27), -1);
    EXPECT_EQ(GetDrive(), 4);

    // SetDisk returns 26 whether or not the drive changed, so GetDrive has to tell. 'c' - 'A' is
    // 34, past the last drive index, 25.
    EXPECT_EQ(SetDisk(2), 26);
    EXPECT_EQ(GetDrive(), 3);
    EXPECT_EQ(HostCwd(), tree.Host("c/Dos"));
    EXPECT_EQ(SetDisk('c' - 'A'), 26);  // a lower-case letter names no drive
    EXPECT_EQ(GetDrive(), 3);

    std::string dir;
    EXPECT_EQ(GetCurDir(2, dir), -1);
    EXPECT_EQ(GetCurDir(30, dir), -1);
}

TEST_F(CurDirTest, MkDirMakesOneLevelAndTreatsCaseAsDosDoes) {
    TempTree tree({"One/"});
    MapTree(tree);
    EXPECT_EQ(MkDir("C:\\ONE\\TWO"), 0);
    EXPECT_TRUE(tree.Exists("One/TWO"));
    EXPECT_EQ(MkDir("C:\\one"), -1);   // exists under another case
    EXPECT_EQ(MkDir("C:\\A\\B"), -1);  // parent missing
    EXPECT_EQ(MkDir("C:\\"), -1);
    EXPECT_EQ(MkDir("C:\\NEW\\"), 0);
    EXPECT_TRUE(tree.Exists("NEW"));
}

TEST_F(CurDirTest, MkDirRefusesNamesDosRefuses) {
    TempTree tree({"One/"});
    MapTree(tree);
    // MkDir checks the last level for bytes below 0x20 and for *?<>|", wherever in the name they
    // stand.
    for (const char* name : {"A\x01B", "A\x1c", "A*", "A?", "<A", "A>", "A|B", "\"A\"", "\x1f"}) {
        EXPECT_EQ(MkDir(std::string("C:\\ONE\\") + name), -1) << name;
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tree.Host("One")),
                            std::filesystem::directory_iterator()),
              0)
        << "nothing made";
    // What DOS 7 allows in a long name is made.
    for (const char* name : {"A+B", "A;B", "A=B", "A[1]", "A,B", "A\x7f"}) {
        EXPECT_EQ(MkDir(std::string("C:\\ONE\\") + name), 0) << name;
    }
}

TEST_F(CurDirTest, UnlinkRemovesFilesOnly) {
    TempTree tree({"Keep/", "Gone.txt"});
    MapTree(tree);
    EXPECT_EQ(Unlink("C:\\GONE.TXT"), 0);
    EXPECT_FALSE(tree.Exists("Gone.txt"));
    EXPECT_EQ(Unlink("C:\\GONE.TXT"), -1);
    // A folder is refused by its type, before unlink is called.
    EXPECT_EQ(Unlink("C:\\Keep"), -1);
    EXPECT_TRUE(tree.Exists("Keep"));
}

}  // namespace
}  // namespace dos
