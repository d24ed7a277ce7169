#include "screenlib/box.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "testing/screen_fixture.h"

namespace screenlib::test {
namespace {

class BoxTest : public ScreenTest {};

// The screen as cells, for exact before/after comparisons.
conio::ScreenCells Snapshot() { return conio::Screen(); }

TEST_F(BoxTest, MainBoxFrameTitleAndColours) {
    Fill('.');
    Open(kMainBox, true);

    EXPECT_EQ(At(1, 1).ch, 201);
    EXPECT_EQ(At(80, 1).ch, 187);
    EXPECT_EQ(At(1, 24).ch, 200);
    EXPECT_EQ(At(80, 24).ch, 188);
    EXPECT_EQ(Cols(1, 2, 33), std::string(32, '\xCD'));
    EXPECT_EQ(Cols(1, 34, 47), " Installation ");
    EXPECT_EQ(Cols(1, 48, 79), std::string(32, '\xCD'));
    EXPECT_EQ(Cols(24, 2, 79), std::string(78, '\xCD'));
    for (int row = 2; row <= 23; ++row) {
        EXPECT_EQ(At(1, row).ch, 186) << row;
        EXPECT_EQ(At(80, row).ch, 186) << row;
        EXPECT_EQ(Cols(row, 2, 79), std::string(78, ' ')) << row;
    }
    // Frame white on light grey, title blue on light grey, interior black on light grey.
    EXPECT_EQ(At(1, 1).attr, 0x7F);
    EXPECT_EQ(At(34, 1).attr, 0x71);
    EXPECT_EQ(At(47, 1).attr, 0x71);
    EXPECT_EQ(At(40, 12).attr, 0x70);
    // No shadow: row 25 is untouched.
    EXPECT_EQ(Row(25), std::string(80, '.'));

    const conio::text_info info = Info();
    EXPECT_EQ(info.winleft, 2);
    EXPECT_EQ(info.wintop, 2);
    EXPECT_EQ(info.winright, 79);
    EXPECT_EQ(info.winbottom, 23);
    EXPECT_EQ(info.curx, 1);
    EXPECT_EQ(info.cury, 1);
    EXPECT_EQ(info.attribute, 0x70);
    EXPECT_EQ(box[0].maxx, 79);
    EXPECT_EQ(box[0].maxy, 23);
}

TEST_F(BoxTest, ShadowIsTheFrameOutlineShiftedOneCell) {
    struct Case {
        int vmode;
        int shadowAttr;
    };
    for (const Case c : {Case{conio::VGA, 0x08}, Case{conio::HERCMONO, 0x07}}) {
        SCOPED_TRACE(c.vmode);
        VMode = c.vmode;
        Fill('.');
        MenuLevel = -1;
        Open({{10, 5, 6, 3, 14, 15, 1, 5, 12}, "Ab"});  // frame 9..16 x 4..8
        EXPECT_EQ(Cols(3, 8, 18), "...........");
        EXPECT_EQ(Cols(4, 8, 18), ".\xC9\xCD Ab \xCD\xBB..");
        EXPECT_EQ(Cols(5, 8, 18), ".\xBA      \xBA\xB1.");
        EXPECT_EQ(Cols(7, 8, 18), ".\xBA      \xBA\xB1.");
        EXPECT_EQ(Cols(8, 8, 18), ".\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xBC\xB1.");
        // Below the bottom-left corner the cell stays as it was.
        EXPECT_EQ(Cols(9, 8, 18), "..\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1.");
        EXPECT_EQ(At(17, 5).attr, c.shadowAttr);
        EXPECT_EQ(At(10, 9).attr, c.shadowAttr);
        EXPECT_EQ(At(9, 9).attr, 0x07);
        EXPECT_EQ(At(9, 4).attr, 0x1E);   // yellow frame on blue
        EXPECT_EQ(At(13, 4).attr, 0x1C);  // light red title on blue
        EXPECT_EQ(At(10, 5).attr, 0x1F);  // white interior on blue
        close_box();
    }
}

TEST_F(BoxTest, TitleIsCentredOrLeftOut) {
    Fill('.');
    MenuLevel = -1;
    Open({{10, 5, 11, 2, 14, 15, 1, 5, 12}, ""});
    EXPECT_EQ(Cols(4, 9, 21), "\xC9" + std::string(11, '\xCD') + "\xBB");
    close_box();
    // Width 11, title of 4: starts at x + (11 - 6) / 2 = x + 2.
    Open({{10, 5, 11, 2, 14, 15, 1, 5, 12}, "Wxyz"});
    EXPECT_EQ(Cols(4, 9, 21), "\xC9\xCD\xCD Wxyz \xCD\xCD\xCD\xBB");
    close_box();
    // Titles hold at most 34 characters.
    box_type b;
    SetBoxTitle(b, std::string(50, 'T'));
    EXPECT_EQ(std::strlen(b.Title), 34u);
}

TEST_F(BoxTest, AnimationStepsAre15MillisecondsEach) {
    struct Case {
        int width, height, steps;
    };
    const Case cases[] = {
        {78, 22, 11},  // the main box: height / 2
        {6, 3, 1},     // wider than tall: height / 2
        {5, 5, 2},     // square: width / 2
        {3, 9, 1},     // taller than wide: width / 2
        {1, 4, 0},     // width 1, not wider than tall: no step
        {10, 1, 0},    // height 1: no step
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        conio::ScriptedBackend fresh;
        conio::SetBackend(&fresh);
        MenuLevel = -1;
        Open({{2, 2, c.width, c.height, 14, 15, 1, 5, 12}, "T"});
        EXPECT_EQ(fresh.Pauses(), std::vector<unsigned>(c.steps, 15u));
        close_box();
    }
    conio::SetBackend(&term);
}

// Records, at each pause of the animation, the rectangle of cleared cells.
class RectRecorder : public conio::ScriptedBackend {
public:
    struct Rect {
        int l, t, r, b;
        bool operator==(const Rect&) const = default;
    };
    void Pause(unsigned ms) override {
        ScriptedBackend::Pause(ms);
        Rect r{81, 26, 0, 0};
        for (int row = 1; row <= 25; ++row) {
            for (int col = 1; col <= 80; ++col) {
                if (conio::CellAt(conio::Screen(), col, row).ch != ' ') continue;
                r = {std::min(r.l, col), std::min(r.t, row), std::max(r.r, col),
                     std::max(r.b, row)};
            }
        }
        rects.push_back(r);
    }
    std::vector<Rect> rects;
};

TEST_F(BoxTest, AnimationClearsGrowingRectanglesRoundTheMiddle) {
    struct Case {
        int x, y, width, height;
        std::vector<RectRecorder::Rect> rects;
    };
    const Case cases[] = {
        // Wider: factor 20 / 6 = 3, mid (30, 13); ex grows 4, 7, then stays.
        {20, 10, 20, 6, {{24, 13, 36, 14}, {21, 12, 39, 15}, {21, 11, 39, 16}}},
        // Taller: factor 8 / 4 = 2, mid (32, 14); ey grows to 3, then stays.
        {30, 10, 4, 8, {{31, 11, 33, 18}, {30, 11, 34, 18}}},
    };
    for (const Case& c : cases) {
        RectRecorder rec;
        conio::SetBackend(&rec);
        Fill('.');
        MenuLevel = -1;
        Open({{c.x, c.y, c.width, c.height, 14, 15, 1, 5, 12}, ""});
        EXPECT_EQ(rec.rects, c.rects) << c.width << "x" << c.height;
        close_box();
    }
    conio::SetBackend(&term);
}

TEST_F(BoxTest, NestedBoxesCloseBackToTheScreenBeneath) {
    Fill('.');
    const conio::ScreenCells bare = Snapshot();
    Open(kMainBox, true);
    conio::gotoxy(5, 8);
    conio::cprintf("product text");
    conio::textcolor(conio::RED);  // a prompt's colours, left in force
    conio::gotoxy(3, 3);
    const conio::ScreenCells withMain = Snapshot();

    Open(kBlueBox);
    conio::cprintf("working...");
    const conio::ScreenCells withTwo = Snapshot();
    Open({{20, 12, 40, 4, 15, 15, 4, 12, 12}, "Error Message"});
    close_box();
    EXPECT_EQ(Snapshot(), withTwo);
    EXPECT_EQ(Info().winleft, 13);
    EXPECT_EQ(Info().attribute, 0x1F);

    close_box();
    EXPECT_EQ(Snapshot(), withMain);
    EXPECT_EQ(MenuLevel, 0);
    const conio::text_info info = Info();
    EXPECT_EQ(info.winleft, 2);
    EXPECT_EQ(info.wintop, 2);
    EXPECT_EQ(info.winright, 79);
    EXPECT_EQ(info.winbottom, 23);
    EXPECT_EQ(info.curx, 1);
    EXPECT_EQ(info.cury, 1);
    EXPECT_EQ(info.attribute, 0x70);  // the main box's colours, not the red left behind

    // The main box saved nothing (its save rectangle reaches column 81), so
    // closing it restores nothing, leaves the whole screen active and keeps
    // the colours.
    conio::textcolor(conio::YELLOW);
    close_box();
    EXPECT_EQ(MenuLevel, -1);
    EXPECT_EQ(Snapshot(), withMain);
    EXPECT_NE(Snapshot(), bare);
    EXPECT_EQ(Info().winleft, 1);
    EXPECT_EQ(Info().winbottom, 25);
    EXPECT_EQ(Info().attribute, 0x7E);
}

TEST_F(BoxTest, BoxesWithoutRoomAreRefusedAndPoppedQuietly) {
    Fill('.');
    Open(kMainBox, true);
    for (int i = 0; i < 4; ++i) Open({{4 + i, 4 + i, 10, 3, 14, 15, 1, 5, 12}, "Box"});
    ASSERT_EQ(MenuLevel, 4);
    const conio::ScreenCells five = Snapshot();
    std::vector<unsigned char> saves(&SaveBuffers[0][0], &SaveBuffers[0][0] + sizeof SaveBuffers);
    const box_type top = box[4];
    const size_t pauses = term.Pauses().size();

    struct Case {
        const char* what;
        int level;
        Spec spec;
    };
    const Case cases[] = {
        {"a sixth box", 5, {{30, 10, 10, 3, 14, 15, 1, 5, 12}, "Sixth"}},
        {"a save rectangle of 2000 cells", 4, {{2, 2, 76, 22, 14, 15, 1, 5, 12}, "Big"}},
        {"no interior", 4, {{30, 10, 0, 3, 14, 15, 1, 5, 12}, "Empty"}},
        {"no interior", 4, {{30, 10, 10, 0, 14, 15, 1, 5, 12}, "Flat"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const box_type saved = box[c.level];
        MenuLevel = c.level - 1;
        Open(c.spec);
        EXPECT_EQ(Snapshot(), five);
        EXPECT_EQ(term.Pauses().size(), pauses);
        EXPECT_EQ(0, std::memcmp(saves.data(), SaveBuffers, saves.size()));
        // The stack stays balanced: closing the refused box pops it and
        // touches nothing.
        close_box();
        EXPECT_EQ(MenuLevel, c.level - 1);
        EXPECT_EQ(Snapshot(), five);
        box[c.level] = saved;
    }
    EXPECT_EQ(std::memcmp(&box[4], &top, sizeof top), 0);

    // The five real boxes still close in order.
    MenuLevel = 4;
    for (int i = 0; i < 5; ++i) close_box();
    EXPECT_EQ(MenuLevel, -1);
    // With no box open, close_box does nothing at all.
    const conio::ScreenCells closed = Snapshot();
    conio::window(5, 5, 20, 10);
    close_box();
    EXPECT_EQ(MenuLevel, -1);
    EXPECT_EQ(Snapshot(), closed);
    EXPECT_EQ(Info().winleft, 5);
}

TEST_F(BoxTest, VideoModeReportsTheAdapter) {
    term.SetAdapter(conio::HERCMONO);
    EXPECT_EQ(VideoMode(), 7);
    term.SetAdapter(conio::VGA);
    EXPECT_EQ(VideoMode(), 9);
    EXPECT_STREQ(dname[7], "a Hercules monochrome");
}

TEST_F(BoxTest, VideoModeHaltsWhenNoDisplayIsFound) {
    term.SetAdapter(0, "terminal is 60x20; at least 80x25 is needed");
    term.Key('x');
    EXPECT_EXIT(
        {
            dup2(2, 1);  // the messages go to standard output
            VideoMode();
        },
        testing::ExitedWithCode(1),
        "Graphics error: terminal is 60x20; at least 80x25 is needed\nPress any key to halt: ");
}

}  // namespace
}  // namespace screenlib::test
