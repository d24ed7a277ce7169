/*
 * Drives the scrolling menu with queued keys and checks the returned index, the key code and the
 * characters and colours left on screen. A test fills the list, then calls Run, which queues the
 * keys and lets MoveMenuPtr read them until one ends the menu. The screen is examined after that
 * return, so it shows the last state drawn.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screenlib/box.h"
#include "testing/screen_fixture.h"

namespace screenlib::test {
namespace {

constexpr int kEnter = conio::kKeyEnter, kEsc = conio::kKeyEsc, kTab = conio::kKeyTab;
constexpr int kDown = Ext(conio::kScanDown), kUp = Ext(conio::kScanUp),
              kHome = Ext(conio::kScanHome), kEnd = Ext(conio::kScanEnd),
              kPgUp = Ext(conio::kScanPgUp), kPgDn = Ext(conio::kScanPgDn),
              kShiftTab = Ext(conio::kScanShiftTab), kIns = Ext(conio::kScanIns);
// Function key k (1 to 10).
constexpr int F(int k) { return Ext(conio::kScanF1 + k - 1); }

// A menu box at screen (11, 6), 50 x 12: window row r is screen row r + 5,
// window column c is screen column c + 10.
class MenuTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        MenuLevel = -1;
        Open({{11, 6, 50, 12, 14, 15, 1, 5, 12}, "Pick"});
    }
    void MakeList(int count) {
        // An empty list still gets one element, because MoveMenuPtr writes a terminator into entry
        // 0 when ListMax is negative.
        list.assign(count > 0 ? count : 1, Lists{});
        for (int i = 0; i < count; ++i) {
            std::snprintf(list[i].Strs, sizeof list[i].Strs, "Entry %d", i);
        }
    }
    // listMax is the index of the last entry, not a count: 2 for three entries, -1 for none. The
    // keys need to end with Enter, Esc or an enabled function key, since other keys keep the menu
    // reading.
    int Run(int listMax, int view, int start, const std::vector<int>& keys,
            const char* fkeys = "NNNNNNNNNN") {
        Queue(keys);
        return MoveMenuPtr(box, MenuLevel, kXpos, kYpos, view, start, fkeys, &keyhit, list.data(),
                           listMax, VMode);
    }
    // The text from the scroll column on, of view row `row` (0-based).
    static std::string Line(int row) { return Cols(kYpos + 5 + row, kXpos + 10, kXpos + 10 + 14); }

    // Window position (2, 2) is screen column 12, row 7. Line thus reads columns 12 to 26: the
    // scroll mark at 12, the selection marker at 15 and the entry's text from 17.
    static constexpr int kXpos = 2, kYpos = 2;
    std::vector<Lists> list;
    // Starts away from 0 so that a test can tell that MoveMenuPtr reset it.
    int keyhit = 7;
};

TEST_F(MenuTest, ShortListHasNoScrollColumnAndMarksTheSelection) {
    MakeList(3);
    Run(2, 10, 1, {kEnter});
    EXPECT_EQ(Line(0), "     Entry 0   ");
    EXPECT_EQ(Line(1), "   \x10 Entry 1   ");
    EXPECT_EQ(Line(2), "     Entry 2   ");
    EXPECT_EQ(Line(3), "               ");
    const int row = kYpos + 5 + 1;
    // An attribute is 16 times the background plus the foreground: background 1 with highlight 5
    // gives 0x15, and with text colour 15 gives 0x1F.
    EXPECT_EQ(At(kXpos + 13, row).attr, 0x15);      // highlight on blue
    EXPECT_EQ(At(kXpos + 15, row - 1).attr, 0x1F);  // text colour on blue
    EXPECT_EQ(keyhit, 0);
    EXPECT_EQ(conio::CursorShape(), conio::kNormalCursor);
}

TEST_F(MenuTest, LongListShowsTheStartEntryMidViewWithScrollMarks) {
    MakeList(30);
    // Start 15 lies outside a view of 10, so the offset becomes 15 - 10 + 5 = 10 and the selection
    // lands on view row 5.
    EXPECT_EQ(Run(29, 10, 15, {kEnter}), 15);
    EXPECT_EQ(Line(0), "\x1E    Entry 10  ");
    EXPECT_EQ(Line(1), "\xB1    Entry 11  ");
    EXPECT_EQ(Line(5), "\xB1  \x10 Entry 15  ");
    EXPECT_EQ(Line(9), "\x1F    Entry 19  ");
    EXPECT_EQ(At(kXpos + 10, kYpos + 5).attr, 0x1F);  // scroll column in the text colour
}

TEST_F(MenuTest, ScrollMarksAtTheEndsOfTheList) {
    MakeList(12);
    Run(11, 4, 0, {kEnter});
    EXPECT_EQ(Line(0)[0], '\xB1');  // nothing above
    EXPECT_EQ(Line(3)[0], '\x1F');
    Run(11, 4, 0, {kPgDn, kPgDn, kEnter});  // offset 8: entries 8 to 11
    EXPECT_EQ(Line(0)[0], '\x1E');
    EXPECT_EQ(Line(3), "\xB1    Entry 11  ");  // nothing below
}

// MoveMenuPtr stores the monochrome colours in the box table itself, so they outlast the call. The
// attributes are read on view row 1 because row 0 holds the selected entry, drawn in the highlight
// colour.
TEST_F(MenuTest, MonochromeRecoloursTheBoxAndTheScrollColumn) {
    VMode = conio::HERCMONO;
    MakeList(12);
    Run(11, 4, 0, {kEnter});
    EXPECT_EQ(box[MenuLevel].textcolor, conio::BLUE);
    EXPECT_EQ(box[MenuLevel].highlightcolor, conio::LIGHTBLUE);
    EXPECT_EQ(At(kXpos + 10, kYpos + 6).attr, 0x19);  // scroll column in highlight
    EXPECT_EQ(At(kXpos + 15, kYpos + 6).attr, 0x11);  // entries in blue
}

TEST_F(MenuTest, KeysMoveWrapAndEnd) {
    struct Case {
        const char* what;
        int count, view, start;
        std::vector<int> keys;
        int index, keyhit;
    };
    // Where the start lies beyond the view, the offset matters: 12 entries, view 4 and start 11
    // give offset 11 - 4 + 2 = 9, and Down wraps just at offset 0. With 30 entries, view 10 and
    // start 15 the offset is 10, so Home gives 10 and End gives 19; the first PgUp leads to index
    // 5 and offset 0, the second is held at 0.
    const Case cases[] = {
        {"down wraps a list that fits", 3, 10, 2, {kDown, kEnter}, 0, 0},
        {"tab wraps too", 3, 10, 2, {kTab, kEnter}, 0, 0},
        {"up wraps a list that fits", 3, 10, 0, {kUp, kEnter}, 2, 0},
        {"shift+tab wraps too", 3, 10, 0, {kShiftTab, kEnter}, 2, 0},
        {"a long list never wraps down", 12, 4, 11, {kDown, kEnter}, 11, 0},
        {"a long list never wraps up", 12, 4, 0, {kUp, kEnter}, 0, 0},
        {"down scrolls past the view", 12, 4, 0, {kDown, kDown, kDown, kDown, kEnter}, 4, 0},
        {"home is the first visible entry", 30, 10, 15, {kHome, kEnter}, 10, 0},
        {"end is the last visible entry", 30, 10, 15, {kEnd, kEnter}, 19, 0},
        {"end stops at the last entry", 3, 10, 0, {kEnd, kEnter}, 2, 0},
        {"page down", 30, 10, 3, {kPgDn, kEnter}, 13, 0},
        {"page down stops at the last entry", 12, 10, 5, {kPgDn, kEnter}, 11, 0},
        {"page up stops at entry 0", 30, 10, 15, {kPgUp, kPgUp, kEnter}, 0, 0},
        {"a letter with a scan code's value acts as that key", 3, 10, 2, {'H', kEnter}, 1, 0},
        {"other keys do nothing", 3, 10, 1, {'x', kIns, kEnter}, 1, 0},
        {"esc returns the selection", 3, 10, 0, {kDown, kEsc}, 1, -99},
        {"an enabled function key", 3, 10, 1, {F(10)}, 1, -10},
        {"a disabled function key", 3, 10, 1, {F(3), kEnter}, 1, 0},
        {"an empty list does not move", 0, 10, 0, {kDown, kUp, kEnd, kPgDn, kEnter}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeList(c.count);
        // These flags enable F2 and F10 alone, which is why F(10) ends the menu without Enter and
        // F(3) does not.
        EXPECT_EQ(Run(c.count - 1, c.view, c.start, c.keys, "NYNNNNNNNY"), c.index);
        EXPECT_EQ(keyhit, c.keyhit);
        // A key left over would mean that the menu ended too early.
        EXPECT_EQ(term.KeysLeft(), 0u);
    }
}

TEST_F(MenuTest, FunctionKeyFlagsAreReadOnlyAsFarAsTheyGo) {
    MakeList(3);
    // F4 is past the three flags, so it counts as disabled and Enter has to end the menu.
    EXPECT_EQ(Run(2, 10, 0, {F(4), kEnter}, "YYY"), 0);
    EXPECT_EQ(keyhit, 0);
    EXPECT_EQ(Run(2, 10, 0, {F(3)}, "YYY"), 0);
    EXPECT_EQ(keyhit, -3);
}

TEST_F(MenuTest, ScrollingRedrawsThePage) {
    MakeList(12);
    // Three Downs reach entry 3, the last row of the view; the fourth moves the offset to 1 and
    // redraws the page.
    Run(11, 4, 0, {kDown, kDown, kDown, kDown, kEnter});
    EXPECT_EQ(Line(0), "\x1E    Entry 1   ");
    EXPECT_EQ(Line(2), "\xB1    Entry 3   ");
    EXPECT_EQ(Line(3), "\x1F  \x10 Entry 4   ");
}

TEST_F(MenuTest, EmptyListShowsTheMarkerAlone) {
    MakeList(0);
    // Old text in entry 0 shows that the menu empties it before drawing the marker.
    std::snprintf(list[0].Strs, sizeof list[0].Strs, "stale");
    EXPECT_EQ(Run(-1, 5, 0, {kEnter}), 0);
    EXPECT_EQ(Line(0), "   \x10           ");
    EXPECT_EQ(Line(1), "               ");
    EXPECT_EQ(list[0].Strs[0], '\0');
}

}  // namespace
}  // namespace screenlib::test
