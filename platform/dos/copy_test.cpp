#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "dos/internal.h"
#include "test_tree.h"

namespace dos {
namespace {

using testing::MapTree;
using testing::TempTree;

mode_t ModeOf(const std::string& host) {
    struct stat st;
    EXPECT_EQ(stat(host.c_str(), &st), 0) << host;
    return st.st_mode & 07777;
}

size_t EntriesIn(const std::string& host) {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(host), {}));
}

TEST(CopyFile, CopiesContentAndPermissionBitsOverAnExistingFile) {
    TempTree tree({"dist/", "dest/"});
    MapTree(tree);
    tree.Write("dist/TV", std::string(300000, 'p'));  // more than one buffer
    chmod(tree.Host("dist/TV").c_str(), 0751);
    tree.Write("dest/tv", "old");

    std::string error;
    ASSERT_TRUE(CopyFile("C:\\DIST\\TV", "C:\\DEST\\TV", error)) << error;
    EXPECT_EQ(tree.Read("dest/tv"), std::string(300000, 'p'));  // found ignoring case
    EXPECT_EQ(ModeOf(tree.Host("dest/tv")), 0751u);
    EXPECT_EQ(EntriesIn(tree.Host("dest")), 1u);  // no temporary file left

    ASSERT_TRUE(CopyFile("C:\\DIST\\TV", "C:\\DEST\\TV2", error)) << error;
    EXPECT_EQ(ModeOf(tree.Host("dest/TV2")), 0751u);
}

TEST(CopyFile, NeverCopiesAFileOntoItself) {
    TempTree tree({"AUTOEXEC"});
    MapTree(tree);
    ASSERT_EQ(link(tree.Host("AUTOEXEC").c_str(), tree.Host("HARD").c_str()), 0);
    std::filesystem::create_symlink(tree.Host("AUTOEXEC"), tree.Host("SOFT"));
    for (const char* target : {"C:\\AUTOEXEC", "C:\\autoexec", "C:\\HARD", "C:\\SOFT"}) {
        std::string error;
        EXPECT_FALSE(CopyFile("C:\\AUTOEXEC", target, error)) << target;
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(tree.Read("AUTOEXEC"), "AUTOEXEC") << target;
    }
    EXPECT_EQ(EntriesIn(tree.Host()), 3u);
}

TEST(CopyFile, ReportsWhyItFailed) {
    TempTree tree({"file.txt", "dir/"});
    MapTree(tree);
    struct Case {
        const char* from;
        const char* to;
    };
    const Case cases[] = {
        {"C:\\missing.txt", "C:\\x.txt"}, {"C:\\dir", "C:\\x.txt"},
        {"C:\\file.txt", "C:\\dir"},      {"C:\\file.txt", "C:\\nodir\\x.txt"},
        {"Q:\\file.txt", "C:\\x.txt"},    {"C:\\file.txt", "Q:\\x.txt"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(CopyFile(c.from, c.to, error)) << c.from << " -> " << c.to;
        EXPECT_FALSE(error.empty()) << c.from << " -> " << c.to;
    }
    EXPECT_FALSE(tree.Exists("x.txt"));
    EXPECT_EQ(EntriesIn(tree.Host()), 2u);
}

}  // namespace
}  // namespace dos
