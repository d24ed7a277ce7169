/*
 * Opens the boxes on a test console and checks both the record screenlib keeps and the character
 * cells drawn. One test walks a table of expected looks in two video modes, one follows the text
 * box as its line count grows, and one checks that closing brings the screen back. The main box
 * comes first in each case, because the others stack on it at level 1.
 */
#include "install/instbox.h"

#include <functional>

#include "testing/installer_fixture.h"

namespace install::test {
namespace {

// Text colour comes before border colour here, the reverse of the braces in the openers, so the
// two must be swapped when values are carried across.
struct BoxCase {
    const char* title;
    std::function<void()> open;
    int level, x, y, width, height;
    int textcolor, bordercolor, bkcolor, highlightcolor, titlecolor;
    bool shadow;
};

std::vector<BoxCase> Catalogue() {
    return {
        {"Installation", [] { open_main_box('I'); }, 0, 2, 2, 78, 22, 0, 15, 7, 14, 1, false},
        {"VelTech Installation Creator", [] { open_main_box('M'); }, 0, 2, 2, 78, 22, 0, 15, 7, 14,
         1, false},
        {"Install Options", open_mkinst_options_box, 1, 5, 8, 70, 9, 15, 14, 1, 12, 12, true},
        {"Where To Install", open_doinst_options_box, 1, 9, 8, 64, 6, 15, 14, 1, 12, 12, true},
        {"Install Directory", open_verify_start_box, 1, 5, 10, 70, 3, 15, 14, 1, 5, 12, true},
        {"Any Title", [] { open_get_field_box("Any Title"); }, 1, 9, 10, 64, 4, 15, 14, 1, 5, 12,
         true},
        {"Introduction Text", [] { open_edit_text_box('I'); }, 1, 6, 5, 69, 17, 15, 14, 1, 5, 12,
         true},
        {"Autoexec Text", [] { open_edit_text_box('A'); }, 1, 6, 5, 69, 17, 15, 14, 1, 5, 12, true},
        {"Closure Text", [] { open_edit_text_box('C'); }, 1, 6, 5, 69, 17, 15, 14, 1, 5, 12, true},
        {"Installation Procedure", [] { open_results_box('I'); }, 1, 13, 8, 56, 8, 15, 14, 1, 5, 12,
         true},
        {"Create Installation", [] { open_results_box('M'); }, 1, 13, 8, 56, 8, 15, 14, 1, 5, 12,
         true},
        {"Introduction", [] { open_show_intro_box(60, 0, 'I'); }, 1, 9, 9, 64, 3, 15, 14, 1, 5, 12,
         true},
        {"Closing Remarks", [] { open_show_intro_box(60, 11, 'C'); }, 1, 9, 6, 64, 14, 15, 14, 1, 5,
         12, true},
        {"Install Program Information", open_veltech_info_box, 1, 6, 4, 69, 15, 15, 14, 1, 5, 12,
         true},
        {"Error Message", open_err_msg_box, 1, 12, 12, 56, 4, 15, 15, 4, 12, 12, true},
    };
}

class BoxCatalogueTest : public InstallTest {};

TEST_F(BoxCatalogueTest, RectanglesColoursAndTitles) {
    for (int vmode : {9, 7}) {
        for (const BoxCase& c : Catalogue()) {
            SCOPED_TRACE(std::string(c.title) + (vmode == 7 ? " (monochrome)" : ""));
            conio::SetBackend(&console_);
            // Set before opening, because the highlight colour expected in the record depends on
            // it: 8 in mode 7.
            screenlib::VMode = vmode;
            if (c.level > 0) open_main_box('I');
            c.open();
            // A wrong level would make the checks below read another box, so it ends the test
            // here.
            ASSERT_EQ(screenlib::MenuLevel, c.level);
            const screenlib::box_type& b = screenlib::box[c.level];
            // The maxima are inclusive: the main box spans columns 2 to 2 + 78 - 1 = 79.
            EXPECT_EQ((std::vector<int>{b.x, b.y, b.width, b.height, b.maxx, b.maxy}),
                      (std::vector<int>{c.x, c.y, c.width, c.height, c.x + c.width - 1,
                                        c.y + c.height - 1}));
            EXPECT_EQ((std::vector<int>{b.textcolor, b.bordercolor, b.bkcolor, b.titlecolor}),
                      (std::vector<int>{c.textcolor, c.bordercolor, c.bkcolor, c.titlecolor}));
            EXPECT_EQ(b.highlightcolor, vmode == 7 ? 8 : c.highlightcolor);
            EXPECT_STREQ(b.Title, c.title);

            // The frame's corner in the border colour; the title centred on the top edge.
            EXPECT_EQ(conio::CellAt(conio::Screen(), c.x - 1, c.y - 1).ch, 201);
            // An attribute is background * 16 + foreground, so yellow on blue is 1 * 16 + 14 = 30.
            EXPECT_EQ(Attr(c.x - 1, c.y - 1), c.bkcolor * 16 + c.bordercolor);
            const std::string title = std::string(" ") + c.title + " ";
            // "Error Message" takes 15 cells with its blanks, so (56 - 15) / 2 = 20 puts it at
            // column 32, with the odd cell left over on the right.
            const int title_x = c.x + (c.width - static_cast<int>(title.size())) / 2;
            EXPECT_EQ(Text(title_x, c.y - 1, title.size()), title);
            EXPECT_EQ(Attr(title_x + 1, c.y - 1), c.bkcolor * 16 + c.titlecolor);

            // Every box but the main one casts a shadow right of and below it.
            const int sx = c.x + c.width + 1;
            // The frame itself takes x + width and y + height, so the shadow is one further:
            // column 69, row 17 for the error box.
            const int sy = c.y + c.height + 1;
            if (c.shadow) {
                EXPECT_EQ(conio::CellAt(conio::Screen(), sx, sy).ch, 177);
                EXPECT_EQ(Attr(sx, sy), vmode == 7 ? 0x07 : 0x08);
            }
        }
    }
}

TEST_F(BoxCatalogueTest, TextBoxPlacementFollowsItsLineCount) {
    // Interior top row for the line index ycount, 60 columns wide.
    const std::vector<std::pair<int, int>> rows = {{0, 9}, {6, 9},  {7, 8}, {8, 8},
                                                   {9, 7}, {10, 7}, {11, 6}};
    // Counts 0 and 6 both give row 9, the first through the cap and the second through 16 / 2 + 1.
    // Beyond that, integer division makes the box rise one row for every two lines added.
    for (auto [ycount, top] : rows) {
        SCOPED_TRACE(ycount);
        conio::SetBackend(&console_);
        open_main_box('I');
        open_show_intro_box(60, ycount, 'I');
        const screenlib::box_type& b = screenlib::box[1];
        EXPECT_EQ(b.y, top);
        EXPECT_EQ(b.height, ycount + 3);
        EXPECT_EQ(b.x, 9);
        EXPECT_EQ(b.maxx, 72);
    }
}

TEST_F(BoxCatalogueTest, ClosingRestoresTheBoxBeneath) {
    open_main_box('I');
    // Window coordinates: with the main box's interior starting at (2, 2), this is screen column
    // 4, row 11. The text therefore runs under the error box's top frame, which starts at column
    // 11.
    conio::gotoxy(3, 10);
    conio::cputs("under the error box");
    const conio::ScreenCells before = conio::Screen();
    open_err_msg_box();
    screenlib::close_box();
    EXPECT_EQ(conio::Screen(), before);
    EXPECT_EQ(screenlib::MenuLevel, 0);
}

}  // namespace
}  // namespace install::test
