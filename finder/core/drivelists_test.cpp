#include "finder/core/drivelists.h"

#include <gtest/gtest.h>

#include "testing/search_fixture.h"

namespace {

using Items = std::vector<std::string>;

TEST(DriveLists, DriveEntryIsTheLetterOfTheDriveNumberAndAColon) {
    EXPECT_EQ(DriveEntry(1), "A:");
    EXPECT_EQ(DriveEntry(26), "Z:");
}

// What the drive dialog opens with, from the settings file and the probe of
// drives C: and D:.
TEST(DriveLists, ReadFromTheSettingsFileAndTheProbe) {
    struct Case {
        const char* file;  // nullptr: no settings file
        int alwaysOnTop;
        Items selected, history, available;
    } cases[] = {
        {nullptr, 1, {"C:"}, {}, {"D:"}},
        {"", 0, {}, {}, {"C:", "D:"}},
        // Letters that name no drive stay selected.
        {"0EC\r\n", 0, {"C:", "E:"}, {}, {"D:"}},
        {"1dc\r\nb.txt\r\nA.TXT\r\nB\r\nc.doc\r\nb.txt\r\n",
         1,
         {"c:", "d:"},
         {"A.TXT", "b.txt", "c.doc"},
         {}},
        {"X\r\n*.A\r\n", 0, {}, {"*.A"}, {"C:", "D:"}},
    };
    for (const Case& c : cases) {
        TempTree tree;
        SetUpDrives(tree, {"C=c", "D=d"}, "c");
        if (c.file) tree.Write("c/trovel2.sys", c.file);
        DriveLists lists;
        EXPECT_EQ(ReadDriveLists(lists), 0);
        const std::string at = c.file ? c.file : "(no file)";
        EXPECT_EQ(lists.nAlwaysOnTop, c.alwaysOnTop) << at;
        EXPECT_EQ(lists.selected, c.selected) << at;
        EXPECT_EQ(lists.history, c.history) << at;
        EXPECT_EQ(lists.available, c.available) << at;
        // The probe leaves the last drive it could make current.
        EXPECT_EQ(dos::GetDrive(), 4) << at;
    }
}

TEST(DriveLists, SelectedLettersDropEachEntrysColon) {
    EXPECT_EQ(SelectedLetters({"C:", "d:", "E:"}), "CdE");
    EXPECT_EQ(SelectedLetters({}), "");
}

}  // namespace
