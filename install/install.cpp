#include "install/install.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "conio/conio.h"
#include "dos/dos.h"
#include "install/instbox.h"
#include "install/instcopy.h"
#include "install/instmisc.h"
#include "screenlib/box.h"
#include "screenlib/misclib.h"

namespace install {

using screenlib::box;
using screenlib::close_box;
using screenlib::MenuLevel;

std::string subst_drive_var;
std::string subst_dir_var;
std::string tmp_autoexecfile;
std::string sav_autoexecfile;

namespace {

// Text at a window position, written as it stands: percent signs and other
// format characters are shown, never interpreted.
void put_at(int x, int y, const std::string& text) {
    conio::gotoxy(x, y);
    conio::cputs(text);
}

// A progress message on a row of the results box, replacing what was there.
void put_row(int x, int y, const std::string& text) {
    conio::gotoxy(x, y);
    conio::clreol();
    conio::cputs(text);
}

// A DOS name or path typed on the console or read from the data file, both in
// code page 437, turned into UTF-8 as the DOS layer takes it (still a DOS path,
// drive letter and backslashes), so that a folder made from a typed name is
// found again by the same name.
std::string dos_name_utf8(const std::string& text) { return conio::Cp437ToUtf8(text); }

// The scratch file, in the destination directory: never on the distribution
// disk, which may be read-only.
std::string scratch_file_path() {
    std::string path = dos_name_utf8(tmp_dest_drive + ":" + tmp_dest_dir);
    if (path.empty() || path.back() != '\\') path += '\\';
    return path + kScratchFile;
}

// textcolor from a saved attribute byte: its foreground and blink bits.
void restore_textcolor(const conio::text_info& attr) { conio::textcolor(attr.attribute & 0x8F); }

// The introduction and closing screens show 60 columns of each line: a longer
// line (a slot holds 80 characters) is cut at the box's text width rather than
// wrapped over the lines below it.
constexpr int kTextColumns = 60;

void show_text_block(const TextBlock& lines, int16_t count, char which) {
    if (count < 0) return;
    open_show_intro_box(kTextColumns, count, which);
    for (int k = 0; k <= count; ++k) put_at(3, k + 1, lines[k].substr(0, kTextColumns));
    do_press_enter_or_F1(20, count + 3);
    close_box();
}

// The information box's own lines of this distribution, one a row, centred.
constexpr std::array<const char*, 5> kInfoLines = {
    "Trovel 2.0 file finder distribution disk",
    "Installer version " TROVEL_PACKAGE_VERSION,
    "Help: README.TXT on the distribution disk",
    "Start the finder with tv from the directory",
    "into which it was installed.",
};
constexpr std::array<int, 5> kInfoRows = {6, 7, 8, 12, 13};

}  // namespace

// ---------------------------------------------------------------------------
// Main flow and screens

int install_main() {
    do_init();
    do_init_install();

    conio::text_info attr;
    conio::gettextinfo(&attr);
    conio::clrscr();

    open_main_box('I');
    if (load_prod_data() == 0) {
        // Title screen.
        const int width = box[MenuLevel].width;
        const int pname_xpos = (width + 1 - static_cast<int>(tmp_name.size())) / 2 + 1;
        put_at(pname_xpos, 2, tmp_name);
        put_at(30, 3, "Installation Program");
        conio::textcolor(conio::DARKGRAY);
        put_at(14, 22, "Press <F1> for information on Installation Program.");
        conio::textcolor(box[MenuLevel].textcolor);

        show_intro();
        if (get_options() == 0) {
            open_results_box('I');
            int16_t ret_val = move_prod_files();
            if (ret_val == 0 && !tmp_editautox.empty() && tmp_editautox[0] == 'Y') {
                ret_val = update_autoexec();
            }
            if (ret_val >= 0) ret_val = cd_to_dest_dir();
            disp_results(ret_val);
            close_box();
            if (ret_val >= 0) show_close();
        }
    }

    close_box();
    screenlib::ShowCursor();
    restore_textcolor(attr);
    conio::textbackground(conio::BLACK);
    conio::clrscr();
    return 0;
}

void do_init_install() {
    subst_drive_var = "%DRIVE%";
    subst_dir_var = "%DIRECT%";
}

void show_intro() { show_text_block(intro_lines, intro_count, 'I'); }

void show_close() { show_text_block(close_lines, close_count, 'C'); }

void disp_results(int16_t status) {
    conio::clrscr();
    if (status < 0) {
        put_at(5, 2, "Errors encountered during installation!");
    } else {
        put_at(5, 2, tmp_name);
        put_at(5, 3, "Successfully installed.");
    }
    do_press_enter_or_F1(16, 8);
}

// ---------------------------------------------------------------------------
// Destination screen

void disp_input_data(int xpos, int ypos) {
    put_at(xpos, ypos + 1, "    Install drive: " + tmp_dest_drive);
    put_at(xpos, ypos + 2, "Install directory: " + tmp_dest_dir);
}

namespace {

// Where the destination form stands in its box: the labels' column, the row
// above the first field, and the column the values start at (after the labels).
constexpr int kFormX = 3;
constexpr int kFormTop = 2;
constexpr int kFormValueX = kFormX + 19;

// The destination form: the drive field and the directory field, the one
// under edit, and the keys that edit and move. Every key handler returns
// whether the key leaves the field under edit.
class DestinationForm {
public:
    DestinationForm() {
        field_[0].length = 1;
        field_[1].length = static_cast<int16_t>(kNameWidth);
        field_[0].data = tmp_dest_drive.substr(0, field_[0].length);
        field_[1].data = tmp_dest_dir.substr(0, field_[1].length);
    }

    /// Edits the fields until F10 accepts the form (true) or ESC aborts it
    /// (false). Each field left is stored at once.
    bool Edit() {
        while (curr_ != kAccepted) {
            if (!EditField()) return false;
            StoreLeftField();
        }
        return true;
    }

private:
    static constexpr int kLastField = 1;
    static constexpr int kAccepted = -1;

    static int Row(int field) { return kFormTop + field + 1; }
    static void EditingColours() {
        conio::textbackground(conio::LIGHTGRAY);
        conio::textcolor(conio::BLUE);
    }
    void Rewrite(const field_desc& f) const { put_at(kFormValueX, Row(curr_), f.data); }

    // Edits the current field until a key leaves it; false on ESC.
    bool EditField() {
        field_desc& f = field_[curr_];
        const int row = Row(curr_);
        EditingColours();
        screenlib::space_fill(f.data, f.length);
        Rewrite(f);
        xpos_ = 0;
        while (xpos_ < f.length) {
            conio::gotoxy(kFormValueX + xpos_, row);
            const int ch = conio::getch();
            if (ch == conio::kKeyEsc) return false;
            if (ch == 0 ? ExtendedKey(f, conio::getch()) : PlainKey(f, ch)) break;
        }
        return true;
    }

    bool ExtendedKey(field_desc& f, int scan) {
        switch (scan) {
            case conio::kScanDown:
                return MoveTo(curr_ == kLastField ? 0 : curr_ + 1);
            case conio::kScanUp:
            case conio::kScanShiftTab:
                return MoveTo(curr_ == 0 ? kLastField : curr_ - 1);
            case conio::kScanLeft:
                if (xpos_ == 0) return MoveTo(curr_ == 0 ? kLastField : curr_ - 1);
                --xpos_;
                return false;
            case conio::kScanRight:
                if (xpos_ == f.length - 1) return MoveTo(curr_ == kLastField ? 0 : curr_ + 1);
                ++xpos_;
                return false;
            case conio::kScanIns:
                // A blank at the cursor; the field's last character is lost.
                f.data.insert(f.data.begin() + xpos_, ' ');
                f.data.resize(f.length);
                Rewrite(f);
                return false;
            case conio::kScanDel:
                // The rest of the field moves left; a blank comes in at its end.
                f.data.erase(f.data.begin() + xpos_);
                f.data.push_back(' ');
                Rewrite(f);
                return false;
            case conio::kScanF1:
                show_veltech_info();
                EditingColours();
                return false;
            case conio::kScanF10:
                // Stores the field and accepts the form.
                return MoveTo(kAccepted);
            default:  // every other extended key is ignored
                return false;
        }
    }

    bool PlainKey(field_desc& f, int ch) {
        if (ch == conio::kKeyBackspace) {
            if (xpos_ > 0) {
                --xpos_;
                f.data.erase(f.data.begin() + xpos_);
                f.data.push_back(' ');
                Rewrite(f);
            }
            return false;
        }
        if (ch == conio::kKeyTab || ch == conio::kKeyEnter) {
            return MoveTo(curr_ == kLastField ? 0 : curr_ + 1);
        }
        // Any other control code typed (Ctrl-Z, Ctrl-A, ...) is refused: no
        // drive or directory name holds one.
        if (ch < 0x20 || ch == 0x7F) return false;
        const char c = screenlib::upshiftc(static_cast<char>(ch));
        conio::cprintf("%c", c);
        f.data[xpos_] = c;
        ++xpos_;
        return xpos_ == f.length && MoveTo(curr_ == kLastField ? 0 : curr_ + 1);
    }

    // Leaves the field under edit for `field` (or kAccepted).
    bool MoveTo(int field) {
        last_ = curr_;
        curr_ = field;
        return true;
    }

    // Stores the field just left and shows both lines in the box's colours.
    void StoreLeftField() {
        field_desc& left = field_[last_];
        screenlib::clip(left.data);
        (last_ == 0 ? tmp_dest_drive : tmp_dest_dir) = left.data;
        conio::textbackground(box[MenuLevel].bkcolor);
        conio::textcolor(box[MenuLevel].textcolor);
        screenlib::space_fill(left.data, left.length);
        put_at(kFormValueX, Row(last_), left.data);
        disp_input_data(kFormX, kFormTop);
    }

    std::array<field_desc, 2> field_;
    int curr_ = 0;
    int last_ = 0;
    int xpos_ = 0;
};

}  // namespace

int16_t get_options() {
    DestinationForm form;
    open_doinst_options_box();
    put_at(7, 1, "Press <F10> to accept screen, press <ESC> to abort");
    disp_input_data(kFormX, kFormTop);
    const bool accepted = form.Edit();
    close_box();
    if (accepted && !tmp_editautox.empty() && tmp_editautox[0] == 'Y') ask_to_update_autoexec();
    return accepted ? 0 : -1;
}

void ask_to_update_autoexec() {
    int16_t result =
        get_field(tmp_editautox, 1, "Automatically modify your autoexec.bat file (Y/N)", 6,
                  "Update Autoexec File", 1);
    tmp_editautox = (result == 0 && !tmp_editautox.empty() && tmp_editautox[0] == 'Y') ? "Y" : "N";
}

// ---------------------------------------------------------------------------
// Copy, AUTOEXEC update, change of directory

int16_t move_prod_files() {
    const std::string dest_shown = tmp_dest_drive + ":" + tmp_dest_dir;
    put_row(5, 3, "Installing " + tmp_name);
    put_row(5, 4, "into " + dest_shown + " ....");
    std::string dest_full_path = dos_name_utf8(dest_shown);
    conio::sleep(4);

    if (screenlib::makedir(dest_full_path) != 0) {
        err_print("Error: Unable to create directory.");
        return -1;
    }

    // The listing of the copy goes to the scratch file in the destination, never to the screen.
    const std::string file_path = scratch_file_path();
    dos::TextFile scratch;
    if (!scratch.Open(file_path, dos::TextFile::Mode::kWrite)) {
        err_print("Error: Unable to open temp stdout file.");
        return -1;
    }

    // copy *.* DEST
    int status = copy_files("*.*", dest_full_path, scratch);
    // The listing only informs: one that cannot be kept changes no result.
    scratch.Close();
    if (status != 0) {
        // The scratch file stays in the destination, holding the listing.
        err_print("Error: Unable to copy files to working directory.");
        return -1;
    }
    dos::Unlink(file_path);
    conio::clrscr();
    return 0;
}

std::string propose_backup_name(const std::string& autoexec) {
    const size_t dot = autoexec.substr(0, kAutoexecNameWidth).find('.');
    if (dot == std::string::npos) return autoexec;
    // The proposal must fit the 15-character field: a base of more than 11
    // characters keeps its first 11, so ".VLM" still follows it. The result
    // differs from the AUTOEXEC name, whose first "." comes later.
    const size_t base = std::min(dot, static_cast<size_t>(kAutoexecNameWidth - 4));
    return autoexec.substr(0, base) + ".VLM";
}

namespace {

// True when the existing file has data and does not end with a line end
// before its first Ctrl-Z, where the added lines go (DOS reads no further).
// Only an ordinary file is read: a device such as C:\DEV\ZERO never ends.
bool ends_mid_line(const std::string& name) {
    dos::FindRecord rec;
    if (dos::FindFirst(name, dos::kAttrHidden, rec) != 0) return false;
    dos::TextFile file;
    if (!file.Open(name, dos::TextFile::Mode::kRead, true)) return false;
    std::string piece, last;
    while (file.ReadLine(piece, 256)) last = piece;
    file.Close();
    return !last.empty() && last.back() != '\n';
}

}  // namespace

int16_t update_autoexec() {
    int16_t line_count = 0;
    tmp_autoexecfile = "C:\\AUTOEXEC.BAT";

    int16_t aborted = get_field(tmp_autoexecfile, kAutoexecNameWidth,
                                "Name of your autoexec.bat file", 9, "Autoexec File", 0);
    if (aborted != 0 || tmp_autoexecfile.empty()) {
        put_row(5, 3, "Autoexec.bat file not updated");
        conio::sleep(3);
        return 0;
    }

    const std::string autoexec_host = dos_name_utf8(tmp_autoexecfile);
    sav_autoexecfile = propose_backup_name(tmp_autoexecfile);
    conio::sleep(1);
    aborted = get_field(sav_autoexecfile, kAutoexecNameWidth,
                        "Save your original autoexec.bat file as", 4, "Autoexec Backup", 0);
    if (aborted == 0 && !sav_autoexecfile.empty()) {
        put_row(5, 3, "Saving " + tmp_autoexecfile + " to " + sav_autoexecfile + " ...");
        conio::sleep(4);
        // The scratch file goes beside the installed files: the current
        // directory is the distribution disk, often read-only.
        const std::string scratch_path = scratch_file_path();
        dos::TextFile scratch;
        if (!scratch.Open(scratch_path, dos::TextFile::Mode::kWrite)) {
            err_print("Error: Unable to open temp stdout file.");
            return -1;
        }
        // copy AUTOEXEC BACKUP; its result is not looked at. A backup named
        // like the file it saves is refused and leaves the file untouched.
        copy_file(autoexec_host, dos_name_utf8(sav_autoexecfile), scratch);
        scratch.Close();
        dos::Unlink(scratch_path);
    }

    put_row(5, 3, "Updating " + tmp_autoexecfile + " ....");
    conio::sleep(4);

    // A file whose last line has no line end gets one first, so that the first
    // added line does not run on from it.
    const bool mid_line = ends_mid_line(autoexec_host);
    dos::TextFile autoxfile;
    if (!autoxfile.Open(autoexec_host, dos::TextFile::Mode::kAppend)) {
        err_print("Error: Unable to open " + tmp_autoexecfile + " file.");
        return -1;
    }
    if (mid_line) autoxfile.Write("\n");
    const std::string hold_drive = tmp_dest_drive.substr(0, 1) + ":";
    const std::string hold_dir = dos_name_utf8(tmp_dest_dir);
    for (int k = 0; k <= autox_count; ++k) {
        // The whole substituted line is written, however long it grows.
        screenlib::text_subst(autox_lines[k], subst_drive_var, hold_drive);
        screenlib::text_subst(autox_lines[k], subst_dir_var, hold_dir);
        autoxfile.Write(autox_lines[k] + "\n");
        ++line_count;
    }
    if (!autoxfile.Close()) {
        err_print("Error: Unable to write " + tmp_autoexecfile + " file.");
        return -1;
    }

    put_row(5, 3, std::to_string(line_count) + " lines added to " + tmp_autoexecfile);
    conio::sleep(4);
    return line_count;
}

int16_t cd_to_dest_dir() {
    // A drive letter that is not "A" to "Z" names no drive; the current drive then stays.
    const int disk = tmp_dest_drive.empty() ? -1 : tmp_dest_drive[0] - 'A';
    if (disk >= 0 && disk < 26) dos::SetDisk(disk);
    if (dos::ChDir(dos_name_utf8(tmp_dest_dir)) != 0) {
        err_print("Error: Unable to change to program directory.");
        return -1;
    }
    return 0;
}

bool write_cwd_file() {
    const char* target = std::getenv("INSTALL_CWD_FILE");
    if (target == nullptr || *target == '\0') return true;
    std::string dosPath, hostPath;
    if (!dos::FullPath(".", dosPath) || !dos::ToHostPath(dosPath, hostPath)) return false;
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out << hostPath;
    out.close();
    return static_cast<bool>(out);
}

// ---------------------------------------------------------------------------
// Key waits, error box, program information

void do_press_enter(int xpos, int ypos) {
    screenlib::HideCursor();
    conio::text_info attr;
    conio::gettextinfo(&attr);
    conio::textcolor(box[MenuLevel].titlecolor);
    // An extended key ends the wait too: its scan code is the second read.
    while (screenlib::prompt("Press <ENTER> to continue", xpos, ypos) == 0) {
    }
    screenlib::ShowCursor();
    restore_textcolor(attr);
}

void do_press_enter_or_F1(int xpos, int ypos) {
    for (;;) {
        screenlib::HideCursor();
        conio::text_info attr;
        conio::gettextinfo(&attr);
        conio::textcolor(box[MenuLevel].titlecolor);
        char answer = screenlib::prompt("Press <ENTER> to continue", xpos, ypos);
        screenlib::ShowCursor();
        restore_textcolor(attr);
        if (answer != 0) return;
        if (conio::getch() == conio::kScanF1) show_veltech_info();
    }
}

void err_print(const std::string& l_msg) {
    open_err_msg_box();
    put_at(2, 2, l_msg);
    do_press_enter(2, 3);
    close_box();
}

void show_veltech_info() {
    open_veltech_info_box();
    put_at(13, 2, "This installation program was created by the");
    put_at(13, 3, "Velmar Technologies Installation Creator.");
    put_at(24, 5, "Velmar Technologies");
    const int width = box[MenuLevel].width;
    for (size_t i = 0; i < kInfoLines.size(); ++i) {
        const std::string line = kInfoLines[i];
        put_at((width - static_cast<int>(line.size())) / 2 + 1, kInfoRows[i], line);
    }
    do_press_enter(22, 15);
    close_box();
}

}  // namespace install
