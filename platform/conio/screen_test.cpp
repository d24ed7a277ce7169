/*
 * Runs the console functions on the in-memory screen and checks the cells, cursor and attribute
 * they leave. A ScriptedBackend takes the terminal's place: keys and adapter are set in it before
 * the call that asks for them, and it records presents, pauses and beeps. The console is one
 * object shared by the whole process, so the fixture installs the backend before each test, which
 * also resets window, cursor, colours and cells.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "conio/conio.h"
#include "testing/scripted_backend.h"

namespace conio {
namespace {

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override { SetBackend(&backend); }
    // The console outlives the fixture, so the pointer to its member is taken out before that
    // member is destroyed.
    void TearDown() override { SetBackend(nullptr); }

    static Cell At(int col, int row) { return CellAt(Screen(), col, row); }
    // The row comes back as UTF-8: a substr offset is the column less one only while the row holds
    // ASCII.
    static std::string Row(int row) { return ScreenRow(Screen(), row); }
    // Fills the whole screen with `ch` so that untouched cells stand out.
    static void Fill(char ch) {
        window(1, 1, 80, 25);
        textcolor(LIGHTGRAY);
        textbackground(BLACK);
        for (int row = 1; row <= 25; ++row) {
            gotoxy(1, row);
            // Row 25 is written without its last cell: that one would scroll.
            cputs(std::string(row == 25 ? 79 : 80, ch));
        }
    }

    ScriptedBackend backend;
};

TEST_F(ScreenTest, WindowAcceptsOnlyRectanglesWhollyOnScreen) {
    struct Case {
        int l, t, r, b;
        bool taken;
    };
    const Case cases[] = {
        {10, 5, 20, 8, true},  {1, 1, 80, 25, true},  {5, 5, 5, 5, true},
        {0, 1, 10, 10, false}, {1, 0, 10, 10, false}, {1, 1, 81, 10, false},
        {1, 1, 10, 26, false}, {10, 5, 9, 8, false},  {10, 5, 20, 4, false},
    };
    for (const Case& c : cases) {
        // A known window and cursor before each case, so that a refused call can be told from one
        // that was taken.
        window(2, 3, 40, 12);
        gotoxy(4, 4);
        window(c.l, c.t, c.r, c.b);
        text_info info{};
        gettextinfo(&info);
        SCOPED_TRACE(testing::Message() << c.l << "," << c.t << "," << c.r << "," << c.b);
        if (c.taken) {
            EXPECT_EQ(info.winleft, c.l);
            EXPECT_EQ(info.wintop, c.t);
            EXPECT_EQ(info.winright, c.r);
            EXPECT_EQ(info.winbottom, c.b);
            EXPECT_EQ(info.curx, 1);
            EXPECT_EQ(info.cury, 1);
        } else {
            EXPECT_EQ(info.winleft, 2);
            EXPECT_EQ(info.winbottom, 12);
            EXPECT_EQ(info.curx, 4) << "the previous window and cursor stay";
            EXPECT_EQ(info.cury, 4);
        }
    }
}

TEST_F(ScreenTest, GotoxyIsRelativeToTheWindowAndIgnoredOutsideIt) {
    window(11, 6, 20, 9);
    gotoxy(3, 2);
    cputs("A");
    // Column 11 + 3 - 1 = 13, row 6 + 2 - 1 = 7.
    EXPECT_EQ(At(13, 7).ch, 'A');
    // The window is 10 x 4; each pair is one step past one of its four edges.
    for (auto [x, y] : std::vector<std::pair<int, int>>{{0, 1}, {1, 0}, {11, 1}, {1, 5}}) {
        gotoxy(2, 2);
        gotoxy(x, y);
        EXPECT_EQ(wherex(), 2) << x << "," << y;
        EXPECT_EQ(wherey(), 2) << x << "," << y;
    }
    gotoxy(10, 4);
    EXPECT_EQ(wherex(), 10);
    EXPECT_EQ(wherey(), 4);
}

TEST_F(ScreenTest, CprintfWrapsAtTheWindowEdgeAndScrollsOnlyTheWindow) {
    Fill('.');
    window(11, 6, 15, 8);  // 5 columns, 3 rows
    textcolor(YELLOW);
    textbackground(BLUE);
    // The 15th character, 2, fills the last cell and scrolls the window at once; 345 then starts
    // the freshly blanked row and leaves the cursor at (4,3).
    EXPECT_EQ(cprintf("%s%d", "abcdefghijklm", 12345), 18);
    // 18 characters in a 5 x 3 window: the first row scrolled away.
    EXPECT_EQ(Row(6).substr(9, 7), ".fghij.");
    EXPECT_EQ(Row(7).substr(9, 7), ".klm12.");
    EXPECT_EQ(Row(8).substr(9, 7), ".345  .");
    EXPECT_EQ(At(14, 8).attr, BLUE * 16 + YELLOW) << "the new row is blank in the current colours";
    EXPECT_EQ(wherex(), 4);
    EXPECT_EQ(wherey(), 3);
    EXPECT_EQ(Row(5), std::string(80, '.'));
    EXPECT_EQ(Row(9), std::string(80, '.'));
}

TEST_F(ScreenTest, ControlCharactersMoveTheCursorAsTheDosConsoleDid) {
    window(1, 1, 20, 5);
    cputs("abc\ndef");  // LF goes down without returning
    EXPECT_EQ(Row(1).substr(0, 3), "abc");
    EXPECT_EQ(Row(2).substr(0, 6), "   def");
    cputs("\rX\b\bY");  // CR returns; BS stops at the left edge
    EXPECT_EQ(Row(2).substr(0, 6), "Y  def");
    cputs("\a");
    EXPECT_EQ(backend.Beeps(), 1);
    // BEL returns before any cell or cursor change, so the cursor is still just after the Y.
    EXPECT_EQ(wherex(), 2);
}

TEST_F(ScreenTest, WritingTheBottomRightCellScrollsTheWindow) {
    window(1, 1, 80, 25);
    gotoxy(1, 1);
    cputs("top");
    gotoxy(80, 25);
    cputs("Z");
    // The wrap at column 80 takes the cursor to row 26 of 25, so the scroll follows in the same
    // call and carries Z up to row 24.
    EXPECT_EQ(At(80, 24).ch, 'Z');
    EXPECT_EQ(Row(25), std::string(80, ' '));
    EXPECT_EQ(Row(1), std::string(80, ' ')) << "row 1 scrolled off";
}

TEST_F(ScreenTest, ClrscrAndClreolBlankOnlyTheWindowInTheCurrentAttribute) {
    Fill('#');
    window(3, 3, 6, 4);
    textbackground(RED);
    textcolor(WHITE | BLINK);
    gotoxy(2, 2);
    clrscr();
    EXPECT_EQ(wherex(), 1);
    EXPECT_EQ(wherey(), 1);
    EXPECT_EQ(Row(3).substr(0, 8), "##    ##");
    EXPECT_EQ(Row(4).substr(0, 8), "##    ##");
    EXPECT_EQ(At(3, 3).attr, 0x80 | RED << 4 | WHITE);
    EXPECT_EQ(Row(2), std::string(80, '#'));

    window(1, 10, 10, 10);
    cputs("abcdef");
    gotoxy(3, 1);
    clreol();
    // The clearing runs from the cursor's column 3 to the window's edge at 10; columns 11 and 12
    // keep Fill's character.
    EXPECT_EQ(Row(10).substr(0, 12), "ab        ##");
    EXPECT_EQ(wherex(), 3);
}

TEST_F(ScreenTest, TextcolorAndTextbackgroundComposeTheAttribute) {
    text_info info{};
    textcolor(LIGHTCYAN);
    textbackground(MAGENTA);
    gettextinfo(&info);
    EXPECT_EQ(info.attribute, MAGENTA * 16 + LIGHTCYAN);
    textbackground(WHITE);  // backgrounds are 0..7: the bright bit is dropped
    gettextinfo(&info);
    // WHITE is 15 and 15 & 7 = 7; textbackground's other mask keeps the foreground and blink bits.
    EXPECT_EQ(info.attribute, LIGHTGRAY * 16 + LIGHTCYAN);
    textcolor(RED + BLINK);
    gettextinfo(&info);
    EXPECT_EQ(info.attribute, BLINK | LIGHTGRAY * 16 | RED);
}

TEST_F(ScreenTest, GettextPuttextRoundTripTwoBytesACell) {
    window(1, 1, 80, 25);
    gotoxy(5, 5);
    textcolor(YELLOW);
    textbackground(BLUE);
    cputs("\xC9\xCD\xBB");
    // 3 columns x 2 rows x 2 bytes, character before attribute; the second row starts at byte 3 *
    // 2 = 6. Neither gettext nor puttext is told the buffer's size, so the caller has to make it
    // large enough.
    std::vector<uint8_t> saved(3 * 2 * 2, 0xEE);
    ASSERT_EQ(gettext(5, 5, 7, 6, saved.data()), 1);
    EXPECT_EQ(saved[0], 0xC9);
    EXPECT_EQ(saved[1], BLUE * 16 + YELLOW);
    EXPECT_EQ(saved[6], ' ') << "second row follows the first";
    EXPECT_EQ(saved[7], LIGHTGRAY);

    ASSERT_EQ(puttext(70, 20, 72, 21, saved.data()), 1);
    EXPECT_EQ(At(71, 20), (Cell{0xCD, BLUE * 16 + YELLOW}));
    EXPECT_EQ(At(70, 21), (Cell{' ', LIGHTGRAY}));

    std::vector<uint8_t> whole(80 * 25 * 2);
    ASSERT_EQ(gettext(1, 1, 80, 25, whole.data()), 1);
    clrscr();
    ASSERT_EQ(puttext(1, 1, 80, 25, whole.data()), 1);
    EXPECT_EQ(At(7, 5).ch, 0xBB);
}

TEST_F(ScreenTest, GettextAndPuttextRefuseRectanglesNotWhollyOnScreen) {
    struct Case {
        int l, t, r, b;
    };
    // The installer's main box saves columns 1..81: refused, as are the others.
    const Case cases[] = {{1, 1, 81, 25}, {0, 1, 5, 5}, {1, 0, 5, 5},
                          {1, 20, 5, 26}, {5, 5, 4, 5}, {5, 5, 5, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.l << "," << c.t << "," << c.r << "," << c.b);
        // Either call would leave a mark: gettext would overwrite the 0xAA bytes, puttext would
        // put them on the screen.
        std::vector<uint8_t> buf(4000, 0xAA);
        EXPECT_EQ(gettext(c.l, c.t, c.r, c.b, buf.data()), 0);
        EXPECT_EQ(buf, std::vector<uint8_t>(4000, 0xAA)) << "nothing copied";
        // A copy, not a reference: Screen() gives the live cells, which would equal themselves
        // after any change.
        const ScreenCells before = Screen();
        EXPECT_EQ(puttext(c.l, c.t, c.r, c.b, buf.data()), 0);
        EXPECT_EQ(Screen(), before) << "screen untouched";
    }
}

TEST_F(ScreenTest, GetchGivesZeroThenTheScanCodeOfAnExtendedKey) {
    backend.Key('a');
    backend.Ext(kScanF1);
    backend.Key(kKeyEnter);
    cputs("shown");
    EXPECT_EQ(getch(), 'a');
    EXPECT_EQ(ScreenRow(backend.Shown(), 1).substr(0, 5), "shown")
        << "the screen is presented before the wait";
    EXPECT_EQ(getch(), 0);
    EXPECT_EQ(getch(), 59);
    EXPECT_EQ(getch(), 13);
    // Four calls, three waits: for F1 the backend gives one key, getch returns 0 and keeps 59 for
    // the next call, which returns before presenting. The count is taken before the failing getch
    // below, which presents too.
    EXPECT_EQ(backend.Presents(), 3) << "the scan code needs no second wait";
    EXPECT_THROW(getch(), std::runtime_error) << "a script that runs out of keys fails";
}

TEST_F(ScreenTest, DelayAndSleepRunOnTheVirtualClock) {
    delay(15);
    delay(15);
    sleep(2);
    EXPECT_EQ(backend.Pauses(), (std::vector<unsigned>{15, 15, 2000}));
    EXPECT_EQ(backend.Clock(), 2030u);
    EXPECT_EQ(backend.Presents(), 3);
}

TEST_F(ScreenTest, CursorShapeAcceptsTheThreeShapesOnly) {
    EXPECT_EQ(CursorShape(), kNormalCursor);
    _setcursortype(kNoCursor);
    EXPECT_EQ(CursorShape(), kNoCursor);
    // Tried with the cursor hidden, so that a fall back to the normal shape would be noticed.
    _setcursortype(7);
    EXPECT_EQ(CursorShape(), kNoCursor);
    _setcursortype(kSolidCursor);
    EXPECT_EQ(CursorShape(), kSolidCursor);
}

TEST_F(ScreenTest, DetectionReportsTheAdapterOrTheReason) {
    int driver = DETECT, mode = 0;
    detectgraph(&driver, &mode);
    EXPECT_EQ(driver, VGA);
    EXPECT_EQ(graphresult(), 0);

    backend.SetAdapter(HERCMONO);
    detectgraph(&driver, &mode);
    EXPECT_EQ(driver, HERCMONO);

    backend.SetAdapter(0, "terminal is 60x20; at least 80x24 is needed");
    detectgraph(&driver, &mode);
    // Kept in a variable because graphresult clears the code; the reason stays, and grapherrormsg
    // can still give it.
    const int error = graphresult();
    EXPECT_LT(error, 0);
    EXPECT_STREQ(grapherrormsg(error), "terminal is 60x20; at least 80x24 is needed");
    EXPECT_EQ(graphresult(), 0) << "reading the result clears it";
}

TEST_F(ScreenTest, DumpShowsCodePage437GlyphsAndAttributes) {
    textcolor(WHITE);
    textbackground(CYAN);
    // Bytes 1 and 0x10 are written as glyphs: PutByte acts only on BEL, BS, CR and LF.
    cputs("\x01\xB1\x10");
    const std::string dump = DumpScreen(Screen(), 4, 1, kNormalCursor);
    EXPECT_EQ(dump.rfind("screen\n\u263A\u2592\u25BA   ", 0), 0u) << dump.substr(0, 40);
    // White on cyan is 3 * 16 + 15 = 0x3F, for three cells; the untouched ones after them show 07.
    EXPECT_NE(dump.find("\nattributes\n3F3F3F070707"), std::string::npos);
    EXPECT_NE(dump.find("\ncursor 4 1 2\nend of screen\n"), std::string::npos);
}

}  // namespace
}  // namespace conio
