/*
 * Checks, as plain byte strings, the escape sequences the renderer builds and the UTF-8 text made
 * from code page 437. A Renderer remembers what it last sent, so the order of Update calls inside
 * a test matters: the first paints the whole area, a later one gives only differences until
 * Invalidate starts it afresh. PrintedCharacters strips the sequences where a test needs the
 * glyphs alone.
 */
#include "conio/render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "conio/conio.h"

namespace conio {
namespace {

TEST(RenderTest, AttributesBecomeSgrSequences) {
    struct Case {
        uint8_t attr;
        Colours colours;
        const char* sgr;
    };
    const Colours kMono = Colours::kMonochrome, kAnsi = Colours::kAnsi, k256 = Colours::k256,
                  kDirect = Colours::kDirect;
    // In an attribute bits 0-3 are the foreground, 4-6 the background and 7 the blink, so BLINK
    // shows only as the last 5 and leaves the background alone. For the 256 colours, light red
    // (255,85,85) is nearest to entry 203, (255,95,95), and dark grey (85,85,85) to grey 240, 8 +
    // 10 * 8 = 88.
    const Case cases[] = {
        {LIGHTGRAY, kAnsi, "\x1b[0;37;40m"},
        {BLUE * 16 + YELLOW, kAnsi, "\x1b[0;93;44m"},  // 1 -> 4, 14 -> bright 3
        {RED * 16 + CYAN, kAnsi, "\x1b[0;36;41m"},
        {BROWN * 16 + DARKGRAY, kAnsi, "\x1b[0;90;43m"},
        {BLINK | MAGENTA * 16 | LIGHTRED, kAnsi, "\x1b[0;91;45;5m"},
        {LIGHTGRAY, kMono, "\x1b[0m"},
        {LIGHTGRAY * 16 + BLACK, kMono, "\x1b[0;7m"},
        {WHITE, kMono, "\x1b[0;1m"},
        {BLINK | CYAN * 16 | YELLOW, kMono, "\x1b[0;7;1;5m"},
        // The field being edited (blue on light grey) against its box (white on blue).
        {LIGHTGRAY * 16 + BLUE, kMono, "\x1b[0;7;4m"},
        {BLUE * 16 + WHITE, kMono, "\x1b[0;7;1m"},
        {LIGHTBLUE, kMono, "\x1b[0;1;4m"},
        // The VGA palette: light red on red, the error box's title, stays readable.
        {RED * 16 + LIGHTRED, k256, "\x1b[0;38;5;203;48;5;124m"},
        {RED * 16 + LIGHTRED, kDirect, "\x1b[0;38;2;255;85;85;48;2;170;0;0m"},
        {BLUE * 16 + YELLOW, k256, "\x1b[0;38;5;227;48;5;19m"},
        {BLACK * 16 + BROWN, kDirect, "\x1b[0;38;2;170;85;0;48;2;0;0;0m"},
        {LIGHTGRAY * 16 + DARKGRAY, k256, "\x1b[0;38;5;240;48;5;248m"},
        {BLINK | WHITE, k256, "\x1b[0;38;5;231;48;5;16;5m"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AttributeSgr(c.attr, c.colours), c.sgr)
            << "attr " << int(c.attr) << " colours " << int(c.colours);
    }
}

// Decodes UTF-8 and steps over the CSI sequences the renderer itself writes;
// whatever is left is what the terminal prints.
std::u32string PrintedCharacters(const std::string& out, std::string& problem) {
    std::u32string printed;
    for (size_t i = 0; i < out.size();) {
        const auto byte = static_cast<uint8_t>(out[i]);
        if (byte == 0x1b) {
            if (i + 1 >= out.size() || out[i + 1] != '[') {
                problem = "ESC outside a CSI at " + std::to_string(i);
                return printed;
            }
            // Steps over ESC and '[' first: '[' is 0x5b, itself in the range of final bytes, and
            // would end the scan at once. In "ESC [5;10H" the scan passes 5;10 and stops at H.
            i += 2;
            while (i < out.size() && !(out[i] >= 0x40 && out[i] <= 0x7e)) ++i;
            ++i;
            continue;
        }
        // A raw control byte ends the decoding with a problem, SO and SI included, so this helper
        // suits UTF-8 output, not charsets that switch to line drawing.
        if (byte < 0x20 || byte == 0x7f) {
            problem = "control byte " + std::to_string(byte) + " at " + std::to_string(i);
            return printed;
        }
        // The lead byte gives the top bits and the number of bytes to follow. For E2 98 BA: 2,
        // then 2 * 64 + 0x18 = 0x98, then 0x98 * 64 + 0x3a = 0x263A.
        char32_t ch = byte;
        int more = 0;
        if (byte >= 0xf0) {
            ch = byte & 7;
            more = 3;
        } else if (byte >= 0xe0) {
            ch = byte & 15;
            more = 2;
        } else if (byte >= 0xc0) {
            ch = byte & 31;
            more = 1;
        }
        ++i;
        for (int k = 0; k < more && i < out.size(); ++k) ch = (ch << 6) | (out[i++] & 0x3f);
        // U+0080 to U+009F are controls even when encoded as two bytes, U+009B being a
        // one-character CSI, so the byte test above cannot catch them.
        if (ch >= 0x80 && ch < 0xa0) {
            problem = "C1 control " + std::to_string(ch);
            return printed;
        }
        printed += ch;
    }
    return printed;
}

ScreenCells Blank() {
    ScreenCells cells;
    cells.fill(Cell{' ', LIGHTGRAY});
    return cells;
}

TEST(RenderTest, SendsOnlyTheCellsThatChanged) {
    Renderer renderer(Colours::kAnsi);
    ScreenCells cells = Blank();
    const std::string first = renderer.Update(cells, 1, 1, kNormalCursor);
    EXPECT_GE(first.size(), 2000u) << "the first update sends every cell";

    EXPECT_EQ(renderer.Update(cells, 1, 1, kNormalCursor), "") << "nothing changed";

    cells[4 * 80 + 9] = Cell{'Q', BLUE * 16 + WHITE};  // column 10, row 5
    const std::string one = renderer.Update(cells, 1, 1, kNormalCursor);
    // The cursor was left at (1,1) and the last attribute was light grey, so the cell needs a
    // move, row first, and new colours (white is 97, blue background 44) before its glyph.
    EXPECT_NE(one.find("\x1b[5;10H\x1b[0;97;44mQ"), std::string::npos) << one;
    std::string problem;
    EXPECT_EQ(PrintedCharacters(one, problem), U"Q") << "no other cell sent: " << one;
    EXPECT_EQ(one.find("\x1b[2J"), std::string::npos) << "never a cleared screen";

    renderer.Invalidate();
    EXPECT_GE(renderer.Update(cells, 1, 1, kNormalCursor).size(), 2000u);
}

// A terminal whose line drawing is SO/SI (screen, linux, vt100) shows it
// only once G1 is designated: its enacs goes once before the first frame,
// and again after the terminal was forgotten (a continue, a resize).
TEST(RenderTest, LineDrawingIsEnabledOnceBeforeItIsFirstUsed) {
    TermInfo screen;
    screen.found = true;
    screen.smacs = "\x0e";
    screen.rmacs = "\x0f";
    screen.enacs = "\x1b(B\x1b)0";
    screen.acsc = "llkkqqjjmmxx";
    // ISO-8859-1 has no box-drawing characters, so the double lines below have to go through the
    // terminal's own set.
    Renderer renderer(Colours::kAnsi, Charset::ForCodeset("ISO-8859-1", screen));
    ScreenCells cells = Blank();
    EXPECT_EQ(renderer.Update(cells, 1, 1, kNormalCursor).find("\x1b)0"), std::string::npos)
        << "no line drawing yet, no enacs";
    for (int col = 0; col < 3; ++col) cells[col].ch = 0xCD;  // ═══ on row 1
    cells[80].ch = 0xBA;                                     // ║ on row 2
    const std::string first = renderer.Update(cells, 1, 1, kNormalCursor);
    const size_t enabled = first.find("\x1b(B\x1b)0");
    ASSERT_NE(enabled, std::string::npos) << first;
    // SO selects G1, so the designation has to come before it or the lines would show as letters.
    EXPECT_LT(enabled, first.find('\x0e'));
    // The enacs string is 6 bytes long; the search resumes just behind the first one.
    EXPECT_EQ(first.find("\x1b)0", enabled + 6), std::string::npos) << "once: " << first;
    cells[81].ch = 0xBA;
    EXPECT_EQ(renderer.Update(cells, 1, 1, kNormalCursor).find("\x1b)0"), std::string::npos);
    renderer.Invalidate();
    EXPECT_NE(renderer.Update(cells, 1, 1, kNormalCursor).find("\x1b(B\x1b)0"), std::string::npos);
}

TEST(RenderTest, CursorMovesAndShapesAloneSendLittle) {
    Renderer renderer(Colours::kAnsi);
    const ScreenCells cells = Blank();
    renderer.Update(cells, 1, 1, kNormalCursor);
    // No cell differs, so the hide that precedes drawing is left out and the move stands alone,
    // row 3 before column 7.
    EXPECT_EQ(renderer.Update(cells, 7, 3, kNormalCursor), "\x1b[3;7H");
    EXPECT_EQ(renderer.Update(cells, 7, 3, kNoCursor), "\x1b[?25l");
    // The place is remembered while the cursor is hidden, so showing it again at (7,3) needs no
    // move.
    EXPECT_EQ(renderer.Update(cells, 7, 3, kSolidCursor), "\x1b[?25h\x1b[1 q");
}

TEST(RenderTest, DrawsOnlyThePartThatFitsTheTerminal) {
    struct Case {
        int cols, rows;
        size_t cells;
        bool cursorShown;  // the cursor at (80, 25)
    };
    // With 24 rows the cursor's row 25 falls outside and it is hidden; 100 x 30 is cut down to the
    // model's 80 x 25.
    const Case cases[] = {
        {80, 25, 80 * 25, true},
        {80, 24, 80 * 24, false},
        {60, 20, 60 * 20, false},
        {100, 30, 80 * 25, true},
    };
    ScreenCells cells = Blank();
    for (Cell& cell : cells) cell.ch = 'x';
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows));
        Renderer renderer(Colours::kAnsi);
        renderer.SetTerminalSize(c.cols, c.rows);
        const std::string out = renderer.Update(cells, 80, 25, kNormalCursor);
        std::string problem;
        EXPECT_EQ(PrintedCharacters(out, problem).size(), c.cells);
        EXPECT_EQ(out.find("\x1b[" + std::to_string(std::min(c.rows, 25) + 1) + ";"),
                  std::string::npos)
            << "nothing placed below the terminal";
        EXPECT_EQ(out.find(";" + std::to_string(std::min(c.cols, 80) + 1) + "H"), std::string::npos)
            << "nothing placed right of the terminal";
        EXPECT_EQ(out.rfind("\x1b[?25h") != std::string::npos, c.cursorShown);
    }
}

TEST(RenderTest, NoByteOfTheScreenReachesTheTerminalAsAControl) {
    ScreenCells cells = Blank();
    // Fills rows 1 to 3 and the first 16 cells of row 4. Cells go out row by row, so printed[i] is
    // the glyph of byte i.
    for (int i = 0; i < 256; ++i) cells[static_cast<size_t>(i)] = Cell{uint8_t(i), LIGHTGRAY};
    Renderer renderer(Colours::kAnsi);
    std::string problem;
    const std::u32string printed =
        PrintedCharacters(renderer.Update(cells, 1, 1, kNormalCursor), problem);
    EXPECT_EQ(problem, "");
    ASSERT_GE(printed.size(), 256u);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(printed[static_cast<size_t>(i)], Cp437ToUnicode(uint8_t(i))) << "byte " << i;
    }
    // Compared with fixed characters, since the loop would accept a wrong entry in Cp437ToUnicode
    // if the output shared it. Byte 27 sent raw would be ESC.
    EXPECT_EQ(printed[1], U'\u263A');
    EXPECT_EQ(printed[27], U'\u2190');
    EXPECT_EQ(printed[127], U'\u2302');
}

// Names typed on the console reach the host in UTF-8: ASCII, control bytes
// included, as it is; every other byte as its character (255 a no-break space).
TEST(Cp437Test, TextInUtf8) {
    EXPECT_EQ(Cp437ToUtf8("C:\\TROVEL\x07"), "C:\\TROVEL\x07");
    EXPECT_EQ(Cp437ToUtf8("CAF\x82 \xE1\xFF"), "CAF\xC3\xA9 \xC3\x9F\xC2\xA0");
    EXPECT_EQ(Cp437ToUtf8(""), "");
}

}  // namespace
}  // namespace conio
