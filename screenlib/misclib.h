// MISCLIB: the line editor, key prompts, string routines, text substitution,
// directory creation and date helpers of the screen library.
//
// Screen positions are (column, row) inside the active window, counted from 1.
// Keys come from conio::getch: a plain key gives its code, an extended key 0
// and then its scan code.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace screenlib {

// ---------------------------------------------------------------------------
// Line editor and key prompts

/// Edits `l_str` in a field of `l_len` characters shown at window column
/// `l_startx`, row `l_starty`. Ends on Enter, Tab, Shift+Tab, Up, Down, F10, or
/// (with `l_autonext`) on moving or typing past either end of the field; the
/// result has its trailing blanks removed. Esc leaves the one character 27;
/// F3 with `l_lookup` leaves "=". With `l_upshift` typed letters become capitals.
/// A text longer than the field is cut to the field.
void getstring(std::string& l_str, int l_len, int l_startx, int l_starty, int l_autonext,
               int l_lookup, int l_upshift);

/// The same on a character buffer of `l_size` bytes; the field is at most
/// l_size - 1 characters wide whatever `l_len` says.
void getstring(char* l_str, std::size_t l_size, int l_len, int l_startx, int l_starty,
               int l_autonext, int l_lookup, int l_upshift);

/// Writes `l_pmt` and a blank at (l_xpos, l_ypos) and returns the next key code
/// (0 for an extended key, whose scan code the next getch returns).
char prompt(const char* l_pmt, int l_xpos, int l_ypos);

/// Shows "N" at (xpos, ypos) and reads one key: 'Y' for y or Y (shown), else 'N'.
char get_y_or_n(int xpos, int ypos);

/// First non-blank character of a line of standard input (the rest of the line
/// is read and dropped); 10 for an empty or blank line; EOF at the end of input.
int getfirst();
/// The same from `in`.
int getfirst(std::FILE* in);

/// Writes the bell character to standard output.
void beep();

/// Removes trailing blanks and newlines; returns the new length.
int clip(char* l_str);
int clip(std::string& l_str);

/// Pads the string with blanks to `l_len` characters; a longer string is left
/// as it is. The buffer form fills at most l_size - 1 characters and always
/// leaves a terminator after the padding.
void space_fill(char* l_str, std::size_t l_size, int l_len);
void space_fill(std::string& l_str, int l_len);

/// Upper-cases 'a'..'z' only; every other code is left alone.
void upshift(char* l_str);
void upshift(std::string& l_str);
char upshiftc(char l_char);

// ---------------------------------------------------------------------------
// Text substitution and directory creation

/// Replaces every occurrence of `variable` in `old_text` (case-sensitive, left
/// to right, never rescanning inserted text) by `subst_text`; returns the count.
/// An empty marker changes nothing and gives 0. The result is never cut.
int text_subst(std::string& old_text, std::string_view variable, std::string_view subst_text);

/// The same on a buffer of `l_size` bytes. When the whole result would not fit,
/// the text is left untouched and the result is -1, so nothing is cut silently.
int text_subst(char* old_text, std::size_t l_size, const char* variable, const char* subst_text);

/// Creates the absolute DOS path `dirname` ("\A\B" or "C:\A\B") level by level,
/// entering each level, then returns to the directory that was current.
/// `dirname` is upper-cased in place. 0 when every level exists afterwards,
/// -1 otherwise (empty or relative path, a level that cannot be entered, ...).
int makedir(std::string& dirname);
int makedir(char* dirname);

// ---------------------------------------------------------------------------
// Dates: display form MM/DD/YY, compact form YYMMDD. Shapes only, no ranges.

/// Normalises a typed date to MM/DD/YY (separators / \ , - . accepted, one-digit
/// month and day padded); leaves it empty when the shape is not a date.
void valid_date(std::string& l_date);

/// Today's date as MM/DD/YY.
void get_todays_date(std::string& l_todays_date);

/// YYMMDD to MM/DD/YY in place: 0, or -1 (unchanged) unless exactly 6 characters.
int format_date(std::string& l_date);

/// MM/DD/YY to YYMMDD in place: 0, or -1 (unchanged) unless exactly 8 characters.
int unformat_date(std::string& l_date);

/// A calendar date as the system clock gives it.
struct DosDate {
    int year;   // four digits
    int month;  // 1..12
    int day;    // 1..31
};
/// Where get_todays_date reads the date: a function, or nullptr for the
/// system clock (local time).
using DateSource = DosDate (*)();
void SetDateSource(DateSource source);

}  // namespace screenlib
