/*
 * Checks how DOS paths are completed, split and turned into host paths, each with a table of
 * inputs and expected results. The completing and host path tests first build a temporary tree and
 * map it to drives, since their answers depend on that state; splitting needs no setup.
 * Conversions are asserted before their output is compared, so a refused path ends the test, and
 * each message carries the input that failed.
 */
#include <gtest/gtest.h>

#include "dos/internal.h"
#include "testing/temp_tree.h"

namespace dos {
namespace {

using testing::MapTree;
using testing::TempTree;

TEST(FullPath, ResolvesAgainstTheCurrentDriveAndDirectories) {
    TempTree tree({"c/DOS/", "d/WORK/SUB/"});
    DriveMap map;
    // Drives are indexed from A as 0, so 2 is C and 3 is D.
    map.host[2] = tree.Host("c");
    map.host[3] = tree.Host("d");
    Init(map, tree.Host("c/DOS"));
    // This changes D's own directory but not the current drive: "D:FILE" becomes D:\WORK\SUB\FILE,
    // while "EDIT.COM" still lands in C:\DOS.
    ASSERT_EQ(ChDir("D:\\WORK\\SUB"), 0);

    struct Case {
        const char* in;
        const char* out;
    };
    // Surplus ".." parts stop at the root, the drive letter comes out in upper case, and a
    // trailing backslash is kept.
    const Case cases[] = {
        {"EDIT.COM", "C:\\DOS\\EDIT.COM"},
        {"", "C:\\DOS"},
        {".", "C:\\DOS"},
        {"..", "C:\\"},
        {"..\\..\\..\\X", "C:\\X"},
        {"\\TV", "C:\\TV"},
        {"/A/./B//C", "C:\\A\\B\\C"},
        {"D:FILE", "D:\\WORK\\SUB\\FILE"},
        {"d:..\\F", "D:\\WORK\\F"},
        {"D:\\", "D:\\"},
        {"C:\\NEW\\", "C:\\NEW\\"},
        {"c:\\a\\..\\b", "C:\\b"},
    };
    for (const Case& c : cases) {
        std::string full;
        ASSERT_TRUE(FullPath(c.in, full)) << c.in;
        EXPECT_EQ(full, c.out) << c.in;
    }
    std::string full;
    EXPECT_FALSE(FullPath("E:\\X", full));
    EXPECT_FALSE(FullPath("1:\\X", full));
}

TEST(SplitPath, GivesDriveDirectoryNameAndExtension) {
    struct Case {
        const char* in;
        PathParts out;
    };
    // Only the last dot of the final component starts the extension, and the four parts joined
    // give the input back.
    const Case cases[] = {
        {"C:\\DIR\\TV", {"C:", "\\DIR\\", "TV", ""}},
        {"C:\\TV.EXE", {"C:", "\\", "TV", ".EXE"}},
        {"A.B.C", {"", "", "A.B", ".C"}},
        {"X:", {"X:", "", "", ""}},
        {"\\DIR.X\\NAME", {"", "\\DIR.X\\", "NAME", ""}},
        {"dir/sub/", {"", "dir/sub/", "", ""}},
        {"NAME.", {"", "", "NAME", "."}},
    };
    for (const Case& c : cases) {
        const PathParts p = SplitPath(c.in);
        EXPECT_EQ(p.drive, c.out.drive) << c.in;
        EXPECT_EQ(p.dir, c.out.dir) << c.in;
        EXPECT_EQ(p.fname, c.out.fname) << c.in;
        EXPECT_EQ(p.ext, c.out.ext) << c.in;
    }
}

TEST(ToHostPath, LooksComponentsUpIgnoringCase) {
    TempTree tree({"Docs/Letter.txt", "Mixed/a", "Mixed/A", "Both/x/", "Both/X/"});
    MapTree(tree);
    struct Case {
        const char* dos;
        const char* host;  // relative to the tree
    };
    const Case cases[] = {
        {"C:\\DOCS\\LETTER.TXT", "Docs/Letter.txt"},
        {"C:\\docs\\letter.TXT", "Docs/Letter.txt"},
        {"C:\\Mixed\\a", "Mixed/a"},  // an exact match wins
        {"C:\\MIXED\\A", "Mixed/A"},
        {"C:\\BOTH\\x", "Both/x"},
        {"C:\\both\\NEW\\File", "Both/NEW/File"},  // missing parts keep their case
        {"C:\\Nope\\DOCS", "Nope/DOCS"},
    };
    for (const Case& c : cases) {
        std::string host;
        ASSERT_TRUE(ToHostPath(c.dos, host)) << c.dos;
        EXPECT_EQ(host, tree.Host(c.host)) << c.dos;
    }
    // Two names differ only in case and neither is spelt as asked: no guess.
    tree.Add("Two/ab");
    tree.Add("Two/AB");
    std::string host;
    // The call still succeeds, with the last component left as asked.
    ASSERT_TRUE(ToHostPath("C:\\Two\\Ab", host));
    EXPECT_EQ(host, tree.Host("Two/Ab"));
    EXPECT_FALSE(ToHostPath("Q:\\X", host));
}

}  // namespace
}  // namespace dos
