/*
 * Checks the choice of the settings folder as plain text, through a table of inputs, and its
 * creation on a real file system inside a temporary tree. The creation tests share a fixture that
 * supplies the root folder, and they look at the resulting modes and error texts.
 */
#include "finder/core/settingsfolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "testing/temp_tree.h"

namespace {

namespace fs = std::filesystem;

TEST(DesktopSettingsFolder, ConfigurationHomeFirstThenHome) {
    struct Case {
        const char* xdg;
        const char* home;
        std::string folder;
    } cases[] = {
        {"/home/ann/.cfg", "/home/ann", "/home/ann/.cfg/trovel"},
        {"/home/ann/.cfg/", "/home/ann", "/home/ann/.cfg/trovel"},
        {nullptr, "/home/ann", "/home/ann/.config/trovel"},
        {"", "/home/ann/", "/home/ann/.config/trovel"},
        {"relative/cfg", "/home/ann", "/home/ann/.config/trovel"},  // not absolute: ignored
        {nullptr, "/", "/.config/trovel"},
        {nullptr, nullptr, ""},
        {"", "home", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DesktopSettingsFolder(c.xdg, c.home), c.folder)
            << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
    }
}

class SettingsFolder : public ::testing::Test {
protected:
    // Declared before root_, since members are initialised in this order and root_ is read from
    // the tree.
    dos::testing::TempTree tree_;
    const fs::path root_ = tree_.Host();
};

TEST_F(SettingsFolder, MakesEveryMissingLevelForTheUserAlone) {
    const fs::path folder = root_ / "home" / ".config" / "trovel";
    std::string error;
    ASSERT_TRUE(MakeSettingsFolder(folder.string(), error)) << error;
    for (const fs::path& level : {root_ / "home", root_ / "home" / ".config", folder}) {
        struct stat st {};
        ASSERT_EQ(stat(level.c_str(), &st), 0) << level;
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << level;
        // 0700 has no group or other bits, so a usual umask such as 022 takes nothing away from
        // it.
        EXPECT_EQ(st.st_mode & 0777, 0700u) << level;
    }
    // A folder that is there already is taken as it is.
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    // mkdir now meets EEXIST and changes no mode, so the group bits just added must survive the
    // call.
    EXPECT_TRUE(MakeSettingsFolder(folder.string(), error)) << error;
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::group_read, fs::perms::group_read);
}

TEST_F(SettingsFolder, AFileInTheWayIsReported) {
    std::ofstream(root_ / "cfg") << "x";
    std::string error;
    EXPECT_FALSE(MakeSettingsFolder((root_ / "cfg").string(), error));
    EXPECT_EQ(error, "Not a directory");
    error.clear();
    // Here mkdir itself fails with ENOTDIR below the file, while the path above gets past mkdir
    // and fails at the folder check.
    EXPECT_FALSE(MakeSettingsFolder((root_ / "cfg" / "trovel").string(), error));
    EXPECT_EQ(error, "Not a directory");
}

}  // namespace
