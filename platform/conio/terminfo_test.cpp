#include "conio/terminfo.h"

#include <gtest/gtest.h>

#include <string>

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
    const TermInfo dumb = LookUpTermInfo("dumb");
    EXPECT_TRUE(dumb.found);
    EXPECT_FALSE(dumb.cursorAddress);
    EXPECT_FALSE(LookUpTermInfo("../x/xterm").found);
    EXPECT_FALSE(LookUpTermInfo("no-such-terminal-type").found);
}

}  // namespace
}  // namespace conio
