/*
 * Holds the fixed geometry, colours and captions of the boxes and passes them to screenlib. The
 * main box has to be opened first: it sets the level that open_over counts up from, and its size
 * is what the intro or closing box is centred on. Each look lists x, y, width and height, then the
 * border, text, background, highlight and title colours.
 */
#include "install/instbox.h"

#include "screenlib/box.h"

namespace install {

using screenlib::box;
using screenlib::MenuLevel;

namespace {

// Every box over the main box: white text on blue, yellow frame, light red title.
void open_over(const screenlib::BoxLook& look, const std::string& title) {
    // Raised before the call so that the new box gets its own slot in box[] and the record of the
    // one beneath stays intact.
    ++MenuLevel;
    screenlib::OpenBox(MenuLevel, look, title, 1);
}

}  // namespace

void open_main_box(char called_from) {
    MenuLevel = 0;
    screenlib::OpenBox(MenuLevel, {2, 2, 78, 22, 15, 0, 7, 14, 1},
                       called_from == 'M' ? "VelTech Installation Creator" : "Installation", 0);
}

void open_mkinst_options_box() { open_over({5, 8, 70, 9, 14, 15, 1, 12, 12}, "Install Options"); }

void open_doinst_options_box() { open_over({9, 8, 64, 6, 14, 15, 1, 12, 12}, "Where To Install"); }

void open_verify_start_box() { open_over({5, 10, 70, 3, 14, 15, 1, 5, 12}, "Install Directory"); }

void open_get_field_box(const std::string& box_title) {
    open_over({9, 10, 64, 4, 14, 15, 1, 5, 12}, box_title);
}

void open_edit_text_box(char which_file) {
    const char* title = which_file == 'I'   ? "Introduction Text"
                        : which_file == 'A' ? "Autoexec Text"
                                            : "Closure Text";
    open_over({6, 5, 69, 17, 14, 15, 1, 5, 12}, title);
}

void open_results_box(char called_from) {
    open_over({13, 8, 56, 8, 14, 15, 1, 5, 12},
              called_from == 'M' ? "Create Installation" : "Installation Procedure");
}

void open_show_intro_box(int xcount, int ycount, char called_from) {
    // Centred on the main box (level 0), whatever level is being opened.
    const int w0 = box[0].width;
    const int h0 = box[0].height;
    int x = (w0 - xcount - 1) / 2 + 1;
    int y = (h0 - ycount) / 2 + 1;
    // With h0 = 22, ycount 11 gives 11 / 2 + 1 = 6, while ycount 0 gives 12 and is held at 9.
    if (y > 9) y = 9;
    open_over({x, y, xcount + 4, ycount + 3, 14, 15, 1, 5, 12},
              called_from == 'I' ? "Introduction" : "Closing Remarks");
}

void open_veltech_info_box() {
    open_over({6, 4, 69, 15, 14, 15, 1, 5, 12}, "Install Program Information");
}

void open_err_msg_box() { open_over({12, 12, 56, 4, 15, 15, 4, 12, 12}, "Error Message"); }

}  // namespace install
