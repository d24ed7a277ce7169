#include "conio/terminfo.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "testing/temp_tree.h"

namespace conio {
namespace {

// A compiled entry: header, names, booleans, numbers, string offsets, strings.
std::string Entry(bool wideNumbers, int colors, bool withCup) {
    std::string b;
    auto put16 = [&](int v) {
        b += char(v & 0xff);
        b += char((v >> 8) & 0xff);
    };
    auto put32 = [&](int v) {
        for (int i = 0; i < 4; ++i) b += char((v >> (8 * i)) & 0xff);
    };
    const std::string names = "test|a test terminal";
    const int numCount = 14, strCount = 11;
    const std::string table = "\x1b[%i%p1%d;%p2%dH";
    put16(wideNumbers ? 01036 : 0432);
    put16(int(names.size()) + 1);
    put16(1);  // one boolean: names + bools odd -> a pad byte
    put16(numCount);
    put16(strCount);
    put16(int(table.size()) + 1);
    b += names + '\0';
    b += char(1);
    if (b.size() % 2) b += '\0';
    for (int i = 0; i < numCount; ++i) {
        const int v = i == 13 ? colors : -1;
        wideNumbers ? put32(v) : put16(v);
    }
    for (int i = 0; i < strCount; ++i) put16(i == 10 && withCup ? 0 : -1);
    b += table + '\0';
    return b;
}

TEST(TermInfoTest, ReadsTheColourCountAndCursorAddressing) {
    struct Case {
        bool wide;
        int colors;
        bool cup;
    };
    for (const Case& c : {Case{false, 8, true}, Case{true, 256, true}, Case{false, -1, false},
                          Case{true, 16777216, true}}) {
        const TermInfo info = ParseTermInfo(Entry(c.wide, c.colors, c.cup));
        EXPECT_TRUE(info.found);
        EXPECT_EQ(info.colors, c.colors) << c.colors;
        EXPECT_EQ(info.cursorAddress, c.cup) << c.colors;
    }
}

TEST(TermInfoTest, RejectsWhatIsNotAnEntry) {
    const std::string good = Entry(false, 8, true);
    for (const std::string& bad :
         {std::string(), std::string("hello world, not terminfo"), good.substr(0, good.size() - 5),
          "BB" + good.substr(2), good.substr(0, 6) + "\xff\xff" + good.substr(8)}) {
        EXPECT_FALSE(ParseTermInfo(bad).found) << bad.size();
    }
}

TEST(TermInfoTest, LooksUpTheSystemDatabaseButNeverAPath) {
    const TermInfo xterm = LookUpTermInfo("xterm-256color");
    if (!xterm.found) GTEST_SKIP() << "no terminfo database on this machine";
    EXPECT_EQ(xterm.colors, 256);
    EXPECT_TRUE(xterm.cursorAddress);
    EXPECT_EQ(xterm.smacs, "\x1b(0");
    EXPECT_EQ(xterm.rmacs, "\x1b(B");
    EXPECT_NE(xterm.acsc.find("jjkkllmm"), std::string::npos) << xterm.acsc;
    const TermInfo dumb = LookUpTermInfo("dumb");
    EXPECT_TRUE(dumb.found);
    EXPECT_FALSE(dumb.cursorAddress);
    EXPECT_FALSE(LookUpTermInfo("../x/xterm").found);
    EXPECT_FALSE(LookUpTermInfo("no-such-terminal-type").found);
}

// Padding asks the sender for a delay: it is taken out of every capability,
// never sent as text; what only looks like padding stays.
TEST(TermInfoTest, PaddingIsNeverText) {
    const std::pair<std::string, std::string> cases[] = {
        {"\x1b(0$<2>", "\x1b(0"},
        {"$<5>\x1b[H$<1.5*/>x$<.5/>", "\x1b[Hx"},
        {"\x1b[?5h$<200/>\x1b[?5l", "\x1b[?5h\x1b[?5l"},
        {"$<>", "$<>"},
        {"$<x>", "$<x>"},
        {"$<5", "$<5"},
        {"10$", "10$"},
    };
    for (const auto& [with, without] : cases) EXPECT_EQ(WithoutPadding(with), without) << with;
}

// The terminals people run the installer in, as the system's database has
// them: vt220's line drawing comes with padding, screen's, linux's and
// vt100's is SO/SI and needs its G1 designated first (enacs).
TEST(TermInfoTest, LineDrawingOfCommonTerminals) {
    if (!LookUpTermInfo("vt220").found) GTEST_SKIP() << "no terminfo database on this machine";
    struct Case {
        const char* term;
        const char* smacs;
        const char* rmacs;
        const char* enacs;
    };
    const Case cases[] = {
        {"vt220", "\x1b(0", "\x1b(B", "\x1b)0"},
        {"vt100", "\x0e", "\x0f", "\x1b(B\x1b)0"},
        {"screen", "\x0e", "\x0f", "\x1b(B\x1b)0"},
        {"screen-256color", "\x0e", "\x0f", "\x1b(B\x1b)0"},
        {"linux", "\x0e", "\x0f", "\x1b)0"},
        {"xterm", "\x1b(0", "\x1b(B", ""},
    };
    for (const Case& c : cases) {
        const TermInfo info = LookUpTermInfo(c.term);
        ASSERT_TRUE(info.found) << c.term;
        EXPECT_EQ(info.smacs, c.smacs) << c.term;
        EXPECT_EQ(info.rmacs, c.rmacs) << c.term;
        EXPECT_EQ(info.enacs, c.enacs) << c.term;
    }
}

// What $TERMINFO holds for a type may be anything: only a regular file no
// larger than the cap is read, and nothing blocks or grows without end. The
// rest counts as no entry (the console then takes the terminal for ANSI).
TEST(TermInfoTest, ReadsOnlyRegularFilesUpToTheCap) {
    const dos::testing::TempTree tree;
    const std::string dir = tree.Host();
    const std::string sub = dir + "/t";
    ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
    auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(sub + "/" + name, std::ios::binary) << bytes;
    };
    write("t-good", Entry(false, 8, true));
    ASSERT_EQ(symlink("t-good", (sub + "/t-link-to-entry").c_str()), 0);
    ASSERT_EQ(symlink("/dev/zero", (sub + "/t-zero").c_str()), 0);
    ASSERT_EQ(mkfifo((sub + "/t-fifo").c_str(), 0600), 0);
    write("t-huge", Entry(false, 8, true));
    ASSERT_EQ(truncate((sub + "/t-huge").c_str(), (1 << 20) + 1), 0);
    ASSERT_EQ(mkdir((sub + "/t-dir").c_str(), 0700), 0);
    setenv("TERMINFO", dir.c_str(), 1);
    struct Case {
        const char* term;
        bool found;
    };
    const Case cases[] = {
        {"t-good", true},  {"t-link-to-entry", true}, {"t-zero", false},
        {"t-fifo", false}, {"t-huge", false},         {"t-dir", false},
    };
    for (const Case& c : cases) EXPECT_EQ(LookUpTermInfo(c.term).found, c.found) << c.term;
    unsetenv("TERMINFO");
}

}  // namespace
}  // namespace conio
