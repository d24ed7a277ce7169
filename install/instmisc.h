// INSTMISC: the install data file INSTALL.DAT, the fields it fills, and the
// one-field prompt box.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "dos/dos.h"

namespace install {

// ---------------------------------------------------------------------------
// Constants, set by do_init.

extern std::string INST_DATA_FILE;  // "INSTALL.DAT"
extern std::string INST_EXE_FILE;   // "INSTALL.EXE"; nothing reads it
extern std::string DATA_COMMENT;    // "!#"
extern std::string DATA_SEPARATOR;  // "!~"

// ---------------------------------------------------------------------------
// Option fields (empty at program start) and their widths.

constexpr size_t kNameWidth = 40;  // tmp_name, tmp_dest_dir, inst_dir
constexpr size_t kFlagWidth = 1;   // the four one-letter fields

extern std::string tmp_name;
extern std::string tmp_useintro;   // stored, never consulted
extern std::string tmp_editautox;  // "Y" as first character offers the AUTOEXEC step
extern std::string tmp_useclose;   // stored, never consulted
extern std::string tmp_dest_drive;
extern std::string tmp_dest_dir;
extern std::string inst_dir;  // stored, never used

// ---------------------------------------------------------------------------
// Text blocks: 12 slots each; the count is the index of the last line, -1 when
// the block is empty.

constexpr int kBlockLines = 12;
constexpr size_t kPieceWidth = 80;  // the data file is read in pieces of this many characters

using TextBlock = std::array<std::string, kBlockLines>;
extern TextBlock intro_lines, autox_lines, close_lines;
extern int16_t intro_count, autox_count, close_count;

/// The open data file, read in pieces of at most 80 characters (as fgets
/// reads into an 81-byte buffer). Every carriage return is dropped, and a line
/// ends at its first NUL (the rest of it, up to its line end, is dropped).
struct DataFile {
    dos::TextFile file;
    bool midLine = false;   // the last piece was 80 characters without a line end
    std::string pending;    // characters read and cleaned, not yet handed out
    bool dropping = false;  // past a NUL: the rest of the line is dropped
    bool ended = false;     // the data has ended (or a read failed)
};

/// Detects the display into VMode and sets the four constants.
void do_init();

/// Reads INSTALL.DAT from the current directory. 0, or -1 after the error box
/// "Error: Unable to open install data file.".
int16_t load_prod_data();

/// Reads the options section, leaving the file after its separator (or at its end).
void load_options(DataFile& datafile);

/// Reads the three text blocks from the current position.
void load_edit_lines(DataFile& datafile);

/// Every field in its default state, without a file (the installer never calls it).
void load_default_values();

/// Empties every option field and text block, as at program start.
void reset_install_data();

// ---------------------------------------------------------------------------
// One-field prompt box.

/// Edits `tmp_field` in a box titled `box_title` under the question
/// `field_label` at column `start_x`: at most `field_len` characters,
/// `autonext` ends the entry when typing runs past the last position. 0 when
/// accepted; -1 on ESC, with `tmp_field` left empty.
int16_t get_field(std::string& tmp_field, int field_len, const std::string& field_label,
                  int start_x, const std::string& box_title, int autonext);

}  // namespace install
