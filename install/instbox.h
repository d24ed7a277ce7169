// INSTBOX: the installer's box catalogue. Each opener pushes one level of the
// box stack (the main box starts it at level 0) with its place, size, colours
// and title, and leaves the box's interior as the active window. Boxes are
// closed with close_box, last opened first.
#pragma once

#include <string>

namespace install {

/// Level 0: "Installation" ("VelTech Installation Creator" for 'M'); no shadow.
void open_main_box(char called_from);
/// "Install Options" (the installation creator's box).
void open_mkinst_options_box();
/// "Where To Install": the destination form.
void open_doinst_options_box();
/// "Install Directory" (the installation creator's box).
void open_verify_start_box();
/// The one-field prompt box, titled `box_title`.
void open_get_field_box(const std::string& box_title);
/// "Introduction Text" ('I'), "Autoexec Text" ('A') or "Closure Text" (the creator's box).
void open_edit_text_box(char which_file);
/// "Installation Procedure" ("Create Installation" for 'M').
void open_results_box(char called_from);
/// The text box for `ycount` + 1 lines of up to `xcount` characters, centred
/// on the main box: "Introduction" for 'I', else "Closing Remarks".
void open_show_intro_box(int xcount, int ycount, char called_from);
/// "Install Program Information".
void open_veltech_info_box();
/// "Error Message": white on red.
void open_err_msg_box();

}  // namespace install
