// The list rules of the file finder's windows, without any window: the prefix
// search of the old list and combo boxes, the case-blind sorted insertion of the
// drive lists, and the settings lines that the windows build and take apart.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace listrules {

/// The longest specification the field accepts: the longest line that the
/// settings file gives back whole (a read takes 79 characters, line feed included).
inline constexpr size_t kMaxFieldChars = 78;

/// True when `item` begins with `prefix`, ASCII letters compared without case.
bool BeginsWithNoCase(std::string_view item, std::string_view prefix);

/// The old list box prefix search from the top of the list: index of the first
/// item that begins with `text` (case ignored), or -1 when there is none.
int FindPrefix(const std::vector<std::string>& items, std::string_view text);

/// Three-way comparison ignoring ASCII case, then bytes (the sorted lists' order).
int CompareNoCase(std::string_view a, std::string_view b);

/// Where a sorted list puts `text`: after every item that does not sort after it.
size_t SortedPosition(const std::vector<std::string>& items, std::string_view text);

/// Adds `text` to a sorted list unless an item begins with it. Returns the
/// index it took, or -1 when the prefix rule refused it.
int AddSorted(std::vector<std::string>& items, std::string_view text);

/// A line as read from the settings file without the line feed at its end.
std::string_view StripLineEnd(std::string_view line);

/// The decimal value of the first character of line 1 taken alone: 0 to 9 for a
/// digit, 0 for anything else or an empty line.
int DigitValue(std::string_view line1);

/// The drive entries named on line 1: every character after the digit, up to
/// the line feed or the end, as that character and a colon ("D:").
std::vector<std::string> DriveEntriesOfLine(std::string_view line1);

/// The entry of drive number `n` (1 for A:): the letter and a colon.
std::string DriveEntry(int n);

/// Line 1 as the drive dialog's OK writes it: the decimal always-on-top value,
/// the first character of each selected entry, a line feed.
std::string DriveLine(int alwaysOnTop, const std::vector<std::string>& selected);

/// How line 1 came out of the settings file when the main window closes.
enum class FirstLineSource {
    kNoFile,     ///< the file could not be opened for reading
    kEmptyFile,  ///< the file opened but held no line
    kRead,       ///< `read` holds line 1 as read (79 characters at most)
};

/// Line 1 that the main window writes when it closes: the line read (or the
/// default "1" and the settings drive letter) with its first character set to
/// the always-on-top state and a line feed at its end.
std::string ClosingFirstLine(FirstLineSource source, std::string_view read,
                             std::string_view settingsDrive, bool onTop);

}  // namespace listrules
