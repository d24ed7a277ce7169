#include "install/instmisc.h"

#include <algorithm>
#include <string_view>

#include "conio/conio.h"
#include "install/install.h"
#include "install/instbox.h"
#include "screenlib/box.h"
#include "screenlib/misclib.h"

namespace install {

using screenlib::box;
using screenlib::clip;
using screenlib::MenuLevel;

std::string INST_DATA_FILE;
std::string INST_EXE_FILE;
std::string DATA_COMMENT;
std::string DATA_SEPARATOR;

std::string tmp_name;
std::string tmp_useintro;
std::string tmp_editautox;
std::string tmp_useclose;
std::string tmp_dest_drive;
std::string tmp_dest_dir;
std::string inst_dir;

TextBlock intro_lines, autox_lines, close_lines;
int16_t intro_count = -1, autox_count = -1, close_count = -1;

namespace {

// Reads on until `pending` holds a line end or a whole piece: carriage
// returns never reach it, and neither does anything after a NUL in its line.
void fill_pending(DataFile& datafile) {
    std::string chunk;
    while (!datafile.ended && datafile.pending.find('\n') == std::string::npos &&
           datafile.pending.size() < kPieceWidth) {
        if (!datafile.file.IsOpen() || !datafile.file.ReadLine(chunk, kPieceWidth + 1)) {
            datafile.ended = true;
            break;
        }
        for (const char c : chunk) {
            if (c == '\n') {
                datafile.pending += c;
                datafile.dropping = false;
            } else if (c == '\0') {
                datafile.dropping = true;
            } else if (c != '\r' && !datafile.dropping) {
                datafile.pending += c;
            }
        }
    }
}

// The next piece: at most 80 characters, through the line feed when one comes
// within them.
bool next_piece(DataFile& datafile, std::string& piece) {
    fill_pending(datafile);
    if (datafile.pending.empty()) return false;
    const size_t end = datafile.pending.find('\n');
    const size_t take =
        end < kPieceWidth ? end + 1 : std::min(datafile.pending.size(), kPieceWidth);
    piece = datafile.pending.substr(0, take);
    datafile.pending.erase(0, take);
    return true;
}

// Reads the next line into `file_line`, as fgets into the 81-byte buffer
// does: at most 80 characters, the line feed kept. A longer line arrives as
// several pieces. A line of exactly 80 characters (or a multiple) arrives
// whole: the bare line end that fgets returns after it as an extra empty line
// is passed over. False at the end of the data (Ctrl-Z included) or on a read
// error, and on every read after that.
bool read_line(DataFile& datafile, std::string& file_line) {
    for (;;) {
        if (!next_piece(datafile, file_line)) {
            file_line.clear();
            return false;
        }
        bool endOfPreviousLine = datafile.midLine && file_line == "\n";
        datafile.midLine = file_line.size() == kPieceWidth && file_line.back() != '\n';
        if (!endOfPreviousLine) return true;
    }
}

bool begins_with(const std::string& line, const std::string& marker) {
    return !marker.empty() && std::string_view(line).starts_with(marker);
}

// A name or directory line: more than 40 characters keeps the first 40.
std::string cut(const std::string& line, size_t width) { return line.substr(0, width); }

// A one-letter line: an empty line gives the default, a longer one its first character.
std::string flag(const std::string& line, const char* dflt) {
    return line.empty() ? std::string(dflt) : line.substr(0, kFlagWidth);
}

void clear_text_blocks() {
    for (TextBlock* block : {&intro_lines, &autox_lines, &close_lines}) block->fill({});
}

void load_block(DataFile& datafile, TextBlock& lines, int16_t& count) {
    int16_t line_cnt = -1;
    std::string file_line;
    while (read_line(datafile, file_line)) {
        if (begins_with(file_line, DATA_COMMENT)) continue;
        if (begins_with(file_line, DATA_SEPARATOR)) break;
        clip(file_line);
        ++line_cnt;
        if (line_cnt > kBlockLines - 1) {
            // A thirteenth line is dropped and ends the block; the next block
            // starts with the line after it.
            line_cnt = kBlockLines - 1;
            break;
        }
        lines[line_cnt] = file_line;
    }
    count = line_cnt;
}

}  // namespace

void do_init() {
    screenlib::VMode = screenlib::VideoMode();
    INST_DATA_FILE = "INSTALL.DAT";
    INST_EXE_FILE = "INSTALL.EXE";
    DATA_COMMENT = "!#";
    DATA_SEPARATOR = "!~";
}

int16_t load_prod_data() {
    DataFile datafile;
    if (!datafile.file.Open(INST_DATA_FILE, dos::TextFile::Mode::kRead, /*ctrlZEnds=*/true)) {
        err_print("Error: Unable to open install data file.");
        return -1;
    }
    load_options(datafile);
    load_edit_lines(datafile);
    datafile.file.Close();
    return 0;
}

void load_options(DataFile& datafile) {
    int line_count = -1;
    std::string file_line;
    while (read_line(datafile, file_line)) {
        if (begins_with(file_line, DATA_COMMENT)) continue;
        if (begins_with(file_line, DATA_SEPARATOR)) break;
        clip(file_line);
        ++line_count;
        switch (line_count) {
            case 0:
                tmp_name = cut(file_line, kNameWidth);
                break;
            case 1:
                tmp_useintro = flag(file_line, "Y");
                break;
            case 2:
                tmp_editautox = flag(file_line, "N");
                break;
            case 3:
                tmp_useclose = flag(file_line, "Y");
                break;
            case 4:
                tmp_dest_drive = flag(file_line, "C");
                break;
            case 5:
                tmp_dest_dir = file_line.empty() ? "\\" : cut(file_line, kNameWidth);
                break;
            case 6:
                inst_dir = file_line.empty() ? "C:\\" : cut(file_line, kNameWidth);
                break;
            default:
                break;  // lines after the seventh are read and ignored
        }
    }
}

void load_edit_lines(DataFile& datafile) {
    clear_text_blocks();
    load_block(datafile, intro_lines, intro_count);
    load_block(datafile, autox_lines, autox_count);
    load_block(datafile, close_lines, close_count);
}

void load_default_values() {
    tmp_name.clear();
    tmp_useintro = "Y";
    tmp_editautox = "N";
    tmp_useclose = "Y";
    tmp_dest_drive = "C";
    tmp_dest_dir = "\\";
    inst_dir = "C:\\";
    clear_text_blocks();
}

void reset_install_data() {
    for (std::string* field : {&tmp_name, &tmp_useintro, &tmp_editautox, &tmp_useclose,
                               &tmp_dest_drive, &tmp_dest_dir, &inst_dir}) {
        field->clear();
    }
    clear_text_blocks();
    intro_count = autox_count = close_count = -1;
}

int16_t get_field(std::string& tmp_field, int field_len, const std::string& field_label,
                  int start_x, const std::string& box_title, int autonext) {
    open_get_field_box(box_title);
    conio::gotoxy(8, 1);
    conio::cputs("Press <F10> to accept entry, press <ESC> to abort");
    conio::gotoxy(start_x, 3);
    conio::cputs(field_label + ":");

    conio::textbackground(conio::LIGHTGRAY);
    conio::textcolor(conio::BLUE);
    // The editor works on a field of exactly field_len positions.
    if (tmp_field.size() > static_cast<size_t>(field_len)) tmp_field.resize(field_len);
    screenlib::space_fill(tmp_field, field_len);
    screenlib::getstring(tmp_field, field_len, start_x + static_cast<int>(field_label.size()) + 2,
                         3, autonext, /*l_lookup=*/0, /*l_upshift=*/1);

    conio::textbackground(box[MenuLevel].bkcolor);
    conio::textcolor(box[MenuLevel].textcolor);

    int16_t result = 0;
    if (!tmp_field.empty() && tmp_field[0] == conio::kKeyEsc) {
        tmp_field.clear();
        result = -1;
    }
    screenlib::close_box();
    return result;
}

}  // namespace install
