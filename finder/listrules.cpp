/*
 * Stateless string helpers for prefix lookup, sorted insertion and the first settings line.
 * Case-blind matching and ordering share one ASCII-only fold, so they agree on which letters are
 * equal. AddSorted first searches for a prefix match, then asks for the sorted position and
 * changes the caller's vector in place. DriveLine and DriveEntriesOfLine undo each other for
 * entries made of one character and a colon.
 */
#include "listrules.h"

#include <algorithm>

namespace listrules {

namespace {

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

bool BeginsWithNoCase(std::string_view item, std::string_view prefix) {
    // Keeps item[i] in range below; an empty prefix passes and matches every item.
    if (prefix.size() > item.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (Upper(item[i]) != Upper(prefix[i])) return false;
    }
    return true;
}

int FindPrefix(const std::vector<std::string>& items, std::string_view text) {
    for (size_t i = 0; i < items.size(); ++i) {
        if (BeginsWithNoCase(items[i], text)) return static_cast<int>(i);
    }
    return -1;
}

int CompareNoCase(std::string_view a, std::string_view b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // Compared as unsigned, so bytes above 127 sort after ASCII even where char is signed.
        unsigned char ca = static_cast<unsigned char>(Upper(a[i]));
        unsigned char cb = static_cast<unsigned char>(Upper(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    // Reached only when both are equal but for case; bytes then decide, so "A:" sorts before "a:".
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

// Relies on `items` already being in CompareNoCase order, as the scan stops at the first greater
// item.
size_t SortedPosition(const std::vector<std::string>& items, std::string_view text) {
    size_t pos = 0;
    while (pos < items.size() && CompareNoCase(items[pos], text) <= 0) ++pos;
    return pos;
}

int AddSorted(std::vector<std::string>& items, std::string_view text) {
    // The rule works one way: "B" is refused beside "b.txt", but a longer text is accepted. An
    // empty text is refused unless the list is empty.
    if (FindPrefix(items, text) >= 0) return -1;
    size_t pos = SortedPosition(items, text);
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(pos), std::string(text));
    return static_cast<int>(pos);
}

std::string_view StripLineEnd(std::string_view line) {
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    return line;
}

int DigitValue(std::string_view line1) {
    if (line1.empty()) return 0;
    char c = line1[0];
    return (c >= '0' && c <= '9') ? c - '0' : 0;
}

std::vector<std::string> DriveEntriesOfLine(std::string_view line1) {
    std::vector<std::string> entries;
    // Starts at 1 to skip the first character, digit or not; an empty line never enters the loop.
    for (size_t i = 1; i < line1.size() && line1[i] != '\n'; ++i) {
        entries.push_back(std::string(1, line1[i]) + ":");
    }
    return entries;
}

std::string DriveEntry(int n) { return std::string(1, static_cast<char>(64 + n)) + ":"; }

std::string DriveLine(int alwaysOnTop, const std::vector<std::string>& selected) {
    std::string line = std::to_string(alwaysOnTop);
    for (const std::string& entry : selected) {
        // Each entry without its last character, the colon.
        if (!entry.empty()) line += entry.substr(0, entry.size() - 1);
    }
    line += '\n';
    return line;
}

std::string ClosingFirstLine(FirstLineSource source, std::string_view read,
                             std::string_view settingsDrive, bool onTop) {
    std::string line;
    switch (source) {
        case FirstLineSource::kNoFile:
            // "1" and the settings drive, its colon turned into the line end.
            line = "1";
            line += settingsDrive;
            // "1C:" becomes "1C\n". With an empty drive the "1" itself is overwritten, leaving
            // "\n", which the check below repairs.
            line.back() = '\n';
            break;
        case FirstLineSource::kEmptyFile:
            // A file without any line named no drive: it keeps naming none, and
            // line 1 is the digit alone.
            line = "1\n";
            break;
        case FirstLineSource::kRead:
            line = read;
            break;
    }
    if (line.empty()) line = "1";
    // Without this the next statement would overwrite the line feed instead of a digit.
    if (line[0] == '\n') line.insert(line.begin(), '1');
    line[0] = onTop ? '1' : '0';
    if (line.back() != '\n') line += '\n';
    return line;
}

}  // namespace listrules
