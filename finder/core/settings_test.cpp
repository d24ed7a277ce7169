#include "finder/core/settings.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <vector>

#include "testing/search_fixture.h"
#include "testing/unprivileged.h"

namespace {

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override { SetUpDrives(tree, {"C=c"}, "c"); }
    std::vector<std::string> ReadAll() {
        std::vector<std::string> lines;
        std::string line;
        EXPECT_EQ(OpenSettingsRead(), 0);
        while (g_settingsFile.ReadString(line)) lines.push_back(line);
        EXPECT_EQ(CloseSettings(), 0);
        return lines;
    }
    TempTree tree;
};

TEST_F(SettingsTest, PathIsTheStartUpDirectory) {
    tree.Add({"c/Sub/Deep/"});
    SetUpDrives(tree, {"C=c"}, "c/Sub/Deep");
    EXPECT_EQ(g_szSettingsDrive, "C:");
    EXPECT_EQ(g_szSettingsDir, "\\Sub\\Deep\\");
    EXPECT_EQ(SettingsPath(), "C:\\Sub\\Deep\\trovel2.sys");

    // A later change of directory does not move the file.
    ASSERT_EQ(OpenSettingsWrite(), 0);
    g_settingsFile.WriteString("1C\n");
    ASSERT_EQ(CloseSettings(), 0);
    dos::ChDir("C:\\");
    EXPECT_EQ(tree.Read("c/Sub/Deep/trovel2.sys"), "1C\r\n");
    EXPECT_EQ(ReadAlwaysOnTop(), 1);

    SetUpDrives(tree, {"C=c"}, "c");
    EXPECT_EQ(g_szSettingsDir, "\\");
    EXPECT_EQ(SettingsPath(), "C:\\trovel2.sys");
}

// A start-up directory deeper than 79 characters works: the path has no limit.
TEST_F(SettingsTest, LongPathHasNoLimit) {
    std::string deep = "c/" + std::string(60, 'a') + "/" + std::string(60, 'b');
    tree.Add({deep + "/"});
    SetUpDrives(tree, {"C=c"}, deep);
    ASSERT_GT(SettingsPath().size(), 120u);
    ASSERT_EQ(OpenSettingsWrite(), 0);
    g_settingsFile.WriteString("0D\n");
    ASSERT_EQ(CloseSettings(), 0);
    EXPECT_EQ(tree.Read(deep + "/trovel2.sys"), "0D\r\n");
}

TEST_F(SettingsTest, WritesCrLfByteExact) {
    ASSERT_EQ(OpenSettingsWrite(), 0);
    EXPECT_TRUE(g_settingsFile.WriteString("1CD\n"));
    EXPECT_TRUE(g_settingsFile.WriteString("*.TXT\n"));
    EXPECT_TRUE(g_settingsFile.WriteString("A B.*\n"));
    EXPECT_EQ(CloseSettings(), 0);
    EXPECT_EQ(tree.Read("c/trovel2.sys"), "1CD\r\n*.TXT\r\nA B.*\r\n");
    EXPECT_EQ(ReadAll(), (std::vector<std::string>{"1CD\n", "*.TXT\n", "A B.*\n"}));
}

TEST_F(SettingsTest, ReadsInPiecesOf79) {
    std::string hundred(100, 'x');
    tree.Write("c/trovel2.sys", "1C\r\n" + hundred + "\r\n*.DOC");
    std::vector<std::string> lines = ReadAll();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "1C\n");
    EXPECT_EQ(lines[1], std::string(79, 'x'));
    EXPECT_EQ(lines[2], std::string(21, 'x') + "\n");
    EXPECT_EQ(lines[3], "*.DOC");  // last line without a line end keeps every character
}

// Line 1 and the history as the handlers write and read them: the longest
// specification the history keeps comes back whole, a longer one in pieces.
TEST_F(SettingsTest, HistoryLinesComeBackAsWritten) {
    const std::string longest(kMaxSpecChars, 'L');
    const std::string tooLong(kMaxSpecChars + 1, 'T');
    ASSERT_EQ(OpenSettingsWrite(), 0);
    WriteSettingsLines("1CD\n", {"*.TXT", "", longest, tooLong, "A B.*"});
    ASSERT_EQ(CloseSettings(), 0);
    EXPECT_EQ(tree.Read("c/trovel2.sys"),
              "1CD\r\n*.TXT\r\n\r\n" + longest + "\r\n" + tooLong + "\r\nA B.*\r\n");

    ASSERT_EQ(OpenSettingsRead(), 0);
    std::string line1;
    ASSERT_TRUE(ReadFirstLine(line1));
    EXPECT_EQ(line1, "1CD\n");
    std::vector<std::string> items;
    for (std::string text; ReadHistoryLine(text);) items.push_back(text);
    EXPECT_EQ(CloseSettings(), 0);
    EXPECT_EQ(items, (std::vector<std::string>{"*.TXT", "", longest, tooLong, "", "A B.*"}));
}

// The history is read up to its bound and no further: a longer history
// gives its first items, and a file of any size (here 2 GiB, most of it one
// line) is read no more than about a megabyte into it.
TEST_F(SettingsTest, HistoryReadStopsAtItsBound) {
    const auto readHistory = [](std::vector<std::string>& items) {
        items.clear();
        EXPECT_EQ(OpenSettingsRead(), 0);
        std::string line1;
        EXPECT_TRUE(ReadFirstLine(line1));
        for (std::string text; ReadHistoryLine(text);) items.push_back(text);
        EXPECT_EQ(CloseSettings(), 0);
        return line1;
    };
    std::vector<std::string> items;
    for (const size_t lines : {kMaxHistoryItems, kMaxHistoryItems + 5}) {
        std::string text = "1C\r\n";
        for (size_t i = 0; i < lines; ++i) text += "*." + std::to_string(i) + "\r\n";
        tree.Write("c/trovel2.sys", text);
        EXPECT_EQ(readHistory(items), "1C\n");
        ASSERT_EQ(items.size(), kMaxHistoryItems) << lines << " lines";
        EXPECT_EQ(items.front(), "*.0");
        EXPECT_EQ(items.back(), "*." + std::to_string(kMaxHistoryItems - 1));
    }

    tree.Write("c/trovel2.sys", "0D\r\n*.TXT\r\n");
    ASSERT_EQ(truncate(tree.Host("c/trovel2.sys").c_str(), off_t{2} << 30), 0);
    EXPECT_EQ(readHistory(items), "0D\n");
    ASSERT_EQ(items.size(), kMaxHistoryItems);
    EXPECT_EQ(items[0], "*.TXT");
    EXPECT_EQ(items[1], std::string(79, '\0'));
    EXPECT_LE(g_settingsFile.BytesRead(), uint64_t{1} << 20);
    EXPECT_EQ(ReadAlwaysOnTop(), 0);
    EXPECT_LE(g_settingsFile.BytesRead(), uint64_t{64} << 10);
}

TEST_F(SettingsTest, ReadAlwaysOnTop) {
    struct Case {
        const char* bytes;  // nullptr: no file
        int expected;
    };
    const Case cases[] = {
        {nullptr, -1}, {"", 1},       {"0\r\n", 0}, {"1CD\r\n", 1},
        {"7C\r\n", 7}, {"XC\r\n", 0}, {"\r\nC", 0}, {"9", 9},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(tree.Host("c/trovel2.sys"));
        if (c.bytes) tree.Write("c/trovel2.sys", c.bytes);
        EXPECT_EQ(ReadAlwaysOnTop(), c.expected) << (c.bytes ? c.bytes : "(no file)");
        EXPECT_FALSE(g_settingsFile.IsOpen());
    }
}

TEST_F(SettingsTest, OpenFailuresReturnMinusOne) {
    g_szSettingsDir = "\\NO\\SUCH\\";
    EXPECT_EQ(OpenSettingsRead(), -1);
    EXPECT_EQ(OpenSettingsWrite(), -1);
    EXPECT_EQ(ReadAlwaysOnTop(), -1);
    EXPECT_EQ(CloseSettings(), 0);
}

// A write that fails part way (here: the file size limit) is reported, and the
// old file stays whole instead of being left empty or cut short.
TEST_F(SettingsTest, FailedWriteKeepsOldFileAndReportsError) {
    tree.Write("c/trovel2.sys", "0CD\r\n*.OLD\r\n");

    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    small.rlim_cur = 8;
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

    ASSERT_EQ(OpenSettingsWrite(), 0);
    g_settingsFile.WriteString("1CD\n");
    for (int i = 0; i < 2000; ++i) g_settingsFile.WriteString("*.NEW-SPECIFICATION\n");
    int closed = CloseSettings();

    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(closed, -1);
    EXPECT_TRUE(g_settingsFile.Failed());
    EXPECT_EQ(tree.Read("c/trovel2.sys"), "0CD\r\n*.OLD\r\n");

    // The next open starts clean.
    EXPECT_EQ(OpenSettingsRead(), 0);
    EXPECT_FALSE(g_settingsFile.Failed());
    EXPECT_EQ(CloseSettings(), 0);
}

// A write left open (an exception ended its handler) is never committed: the
// next open, or the stream's end, abandons it.
TEST_F(SettingsTest, AnAbandonedWriteLeavesTheFileWhole) {
    const std::string old = "1ACD\r\n*.DOC\r\n*.TXT\r\n";
    tree.Write("c/trovel2.sys", old);
    ASSERT_EQ(OpenSettingsWrite(), 0);
    ASSERT_TRUE(g_settingsFile.WriteString("0C\n"));
    EXPECT_EQ(ReadAll(), (std::vector<std::string>{"1ACD\n", "*.DOC\n", "*.TXT\n"}));
    ASSERT_EQ(OpenSettingsWrite(), 0);
    ASSERT_TRUE(g_settingsFile.WriteString("0C\n"));
    ASSERT_EQ(OpenSettingsWrite(), 0);
    ASSERT_EQ(CloseSettings(), 0);
    EXPECT_EQ(tree.Read("c/trovel2.sys"), "");  // only the closed write counts
    tree.Write("c/trovel2.sys", old);
    {
        CSettingsStream stream;
        ASSERT_TRUE(stream.OpenWrite(SettingsPath()));
        ASSERT_TRUE(stream.WriteString("0C\n"));
    }
    EXPECT_EQ(tree.Read("c/trovel2.sys"), old);
}

// The file's own permission decides whether it can be written, as the user
// who runs the program meets it.
TEST_F(SettingsTest, WritesFollowTheFilesOwnPermission) {
    tree.Add({"c/ro/", "c/readonly/", "c/none/"});
    tree.Write("c/ro/trovel2.sys", "1C\r\n");
    tree.Write("c/readonly/trovel2.sys", "1C\r\n");
    tree.Write("c/none/trovel2.sys", "1C\r\n");
    chmod(tree.Host("c/readonly/trovel2.sys").c_str(), 0444);
    chmod(tree.Host("c/none/trovel2.sys").c_str(), 0);
    chmod(tree.Host("c/ro").c_str(), 0555);
    dos::testing::RunUnprivileged(tree, [&] {
        // A writable file in a folder that takes no new file: written in place.
        SetUpDrives(tree, {"C=c"}, "c/ro");
        ASSERT_EQ(OpenSettingsWrite(), 0);
        g_settingsFile.WriteString("0CD\n*.TXT\n");
        EXPECT_EQ(CloseSettings(), 0);
        EXPECT_EQ(ReadAll(), (std::vector<std::string>{"0CD\n", "*.TXT\n"}));

        // A read-only file: the open error, and the file stays as it is.
        SetUpDrives(tree, {"C=c"}, "c/readonly");
        EXPECT_EQ(OpenSettingsWrite(), -1);
        EXPECT_EQ(ReadAlwaysOnTop(), 1);

        // A file that can be neither read nor written: absent, and untouched.
        SetUpDrives(tree, {"C=c"}, "c/none");
        EXPECT_EQ(OpenSettingsRead(), -1);
        EXPECT_EQ(ReadAlwaysOnTop(), -1);
        EXPECT_EQ(OpenSettingsWrite(), -1);
    });
    chmod(tree.Host("c/ro").c_str(), 0755);
    EXPECT_EQ(tree.Read("c/readonly/trovel2.sys"), "1C\r\n");
    EXPECT_EQ(tree.Read("c/none/trovel2.sys"), "1C\r\n");
}

TEST_F(SettingsTest, WritingAClosedStreamFails) {
    EXPECT_FALSE(g_settingsFile.WriteString("1\n"));
    EXPECT_TRUE(g_settingsFile.Failed());
    std::string line = "junk";
    EXPECT_FALSE(g_settingsFile.ReadString(line));
    EXPECT_EQ(line, "");
}

TEST(SettingsLine1, LineOneParts) {
    struct Case {
        const char* line;
        int digit;
        std::string letters;
    } cases[] = {
        {"1ACD\n", 1, "ACD"}, {"0\n", 0, ""},   {"7c\n", 7, "c"},
        {"XAB\n", 0, "AB"},   {"1AB", 1, "AB"},  // no line feed: up to the end
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DigitValue(c.line), c.digit) << c.line;
        EXPECT_EQ(DriveLettersOfLine(c.line), c.letters) << c.line;
    }
}

TEST(SettingsLine1, DriveLineWritesDigitThenLetters) {
    EXPECT_EQ(DriveLine(1, "AD"), "1AD\n");
    EXPECT_EQ(DriveLine(7, ""), "7\n");
    EXPECT_EQ(DriveLine(0, "C"), "0C\n");
}

TEST(SettingsLine1, ClosingFirstLine) {
    using S = FirstLineSource;
    struct Case {
        S source;
        const char* read;
        const char* drive;
        std::optional<bool> onTop;
        const char* expected;
    } cases[] = {
        {S::kNoFile, "", "C:", true, "1C\n"},
        {S::kNoFile, "", "C:", false, "0C\n"},
        {S::kNoFile, "", "", false, "0\n"},  // settings path never resolved
        {S::kEmptyFile, "", "C:", false, "0\n"},
        {S::kRead, "7AD\n", "C:", false, "0AD\n"},
        {S::kRead, "XAD\n", "C:", true, "1AD\n"},
        {S::kRead, "0AD", "C:", true, "1AD\n"},  // line without its line feed
        {S::kRead, "\n", "C:", true, "1\n"},     // an empty line 1 gets its digit
        // No state of the window's own: the digit stays as read.
        {S::kRead, "7AD\n", "C:", std::nullopt, "7AD\n"},
        {S::kRead, "XAD", "C:", std::nullopt, "XAD\n"},
        {S::kNoFile, "", "C:", std::nullopt, "1C\n"},
        {S::kEmptyFile, "", "C:", std::nullopt, "1\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClosingFirstLine(c.source, c.read, c.drive, c.onTop), c.expected)
            << "read '" << c.read << "' drive '" << c.drive << "'";
    }
}

}  // namespace
