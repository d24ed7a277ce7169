// INSTALL: the installer's main flow and screens, the copy and AUTOEXEC steps,
// the key waits, the error box and the program information box.
#pragma once

#include <cstdint>
#include <string>

namespace install {

// ---------------------------------------------------------------------------
// Globals.

/// The markers of the AUTOEXEC template lines, set by do_init_install.
extern std::string subst_drive_var;  // "%DRIVE%"
extern std::string subst_dir_var;    // "%DIRECT%"

/// The AUTOEXEC file name and its backup name as the user confirmed them.
constexpr int kAutoexecNameWidth = 15;
extern std::string tmp_autoexecfile;
extern std::string sav_autoexecfile;

/// The scratch file that receives the copy listing.
inline constexpr const char* kScratchFile = "instjunk";

// ---------------------------------------------------------------------------
// Main flow and screens.

/// One installation from start to end (the body of the program's main): the
/// data file, title, introduction, destination, copy, AUTOEXEC update, result
/// and closing screens, then the screen cleared. Always returns 0.
int install_main();

/// Sets the two AUTOEXEC markers.
void do_init_install();

/// The introduction screen, when the introduction block has lines.
void show_intro();
/// The closing screen, when the closing block has lines.
void show_close();
/// The result screen inside the open results box.
void disp_results(int16_t status);

// ---------------------------------------------------------------------------
// Destination screen.

/// One entry field of the destination form.
struct field_desc {
    int16_t length = 0;  // width in characters (at most 40)
    std::string data;    // padded with blanks to `length` while on screen
};

/// The destination form. 0 when accepted with F10 (then the AUTOEXEC question
/// when the data file asked for it); -1 on ESC.
int16_t get_options();
/// The drive and directory lines at column `xpos`, rows `ypos` + 1 and + 2.
void disp_input_data(int xpos, int ypos);
/// Asks whether AUTOEXEC.BAT may be modified; tmp_editautox becomes "Y" or "N".
void ask_to_update_autoexec();

// ---------------------------------------------------------------------------
// Copy, AUTOEXEC update, change of directory.

/// Creates the destination and copies every file of the current directory
/// into it. 0, or -1 after an error box.
int16_t move_prod_files();
/// Backs up and extends the AUTOEXEC file. The number of lines appended (0
/// when declined), or -1 after an error box.
int16_t update_autoexec();
/// Makes the destination drive and directory current. 0, or -1 after an error box.
int16_t cd_to_dest_dir();

/// The backup name proposed for an AUTOEXEC file name: the part before its
/// first "." with ".VLM"; a name without "." is proposed unchanged.
std::string propose_backup_name(const std::string& autoexec);

/// Writes the host path of the current directory to the file that
/// INSTALL_CWD_FILE names, when it is set. False when it could not be written.
bool write_cwd_file();

// ---------------------------------------------------------------------------
// Key waits, error box, program information.

/// "Press <ENTER> to continue" at the position; any key ends the wait.
void do_press_enter(int xpos, int ypos);
/// The same wait, in which F1 shows the program information and other
/// function and cursor keys are ignored.
void do_press_enter_or_F1(int xpos, int ypos);
/// Shows `l_msg` (as plain text) in the error box and waits for a key.
void err_print(const std::string& l_msg);
/// The program information box.
void show_veltech_info();

}  // namespace install
