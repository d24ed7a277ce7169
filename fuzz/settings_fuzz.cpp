// The settings file's readers on any bytes in trovel2.sys:
// - the lines come back as a text stream gives them (CR LF read as LF, at
//   most 79 characters a read, the line feed kept), bytes unchanged;
// - the always-on-top value is the first character taken as a digit (1 for an
//   empty file);
// - the search starts on one drive for each character of line 1 after the
//   digit;
// - the history is every line after line 1 up to its bound, its line feed
//   taken off;
// - writing the lines back and reading them again gives the same lines.
#include <vector>

#include "finder/core/search.h"
#include "finder/core/settings.h"
#include "fuzz/fuzz.h"

namespace {

std::vector<std::string> ExpectedLines(const std::string& bytes) {
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        text += bytes[i];
    }
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t n = 0;
        while (pos + n < text.size() && n < CSettingsStream::kReadBuffer - 1) {
            if (text[pos + n++] == '\n') break;
        }
        lines.push_back(text.substr(pos, n));
        pos += n;
    }
    return lines;
}

std::vector<std::string> ReadAllLines() {
    std::vector<std::string> lines;
    FUZZ_CHECK(OpenSettingsRead() == 0, "the settings file does not open");
    std::string line;
    while (g_settingsFile.ReadString(line)) lines.push_back(line);
    FUZZ_CHECK(CloseSettings() == 0, "reading the settings file failed");
    return lines;
}

std::string Show(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += "[" + l + "]";
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::MapScratchDrive();
    g_szSettingsDrive = "C:";
    g_szSettingsDir = "\\";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    fuzz::WriteScratchFile(std::string(kSettingsFileName), bytes);

    const std::vector<std::string> want = ExpectedLines(bytes);
    const std::vector<std::string> lines = ReadAllLines();
    FUZZ_CHECK(lines == want, "lines %s, expected %s", Show(lines).c_str(), Show(want).c_str());

    // The history as the lists take it: the lines after line 1, each without
    // its line feed, up to the history's bound.
    FUZZ_CHECK(OpenSettingsRead() == 0, "the settings file does not open");
    std::string text;
    std::vector<std::string> history;
    if (ReadFirstLine(text)) {
        while (ReadHistoryLine(text)) history.push_back(text);
    }
    FUZZ_CHECK(CloseSettings() == 0, "reading the history failed");
    std::vector<std::string> wantHistory;
    for (size_t i = 1; i < want.size() && i <= kMaxHistoryItems; ++i) {
        wantHistory.push_back(want[i]);
        if (!wantHistory.back().empty() && wantHistory.back().back() == '\n')
            wantHistory.back().pop_back();
    }
    FUZZ_CHECK(history == wantHistory, "history %s, expected %s", Show(history).c_str(),
               Show(wantHistory).c_str());

    const int onTop = ReadAlwaysOnTop();
    const char first = bytes.empty() ? '1' : want[0][0];
    const int wantOnTop = first >= '0' && first <= '9' ? first - '0' : 0;
    FUZZ_CHECK(onTop == wantOnTop, "always on top %d, expected %d", onTop, wantOnTop);

    g_nDirCount = 0;
    FUZZ_CHECK(PushStartDirectories() == 0, "the start directories were not pushed");
    std::string drives;
    if (!want.empty()) {
        for (size_t i = 1; i < want[0].size() && want[0][i] != '\n'; ++i) {
            drives += want[0][i];
            drives += ' ';
        }
    }
    FUZZ_CHECK(g_szDrives == drives, "drives \"%s\", expected \"%s\"", g_szDrives.c_str(),
               drives.c_str());
    FUZZ_CHECK(static_cast<size_t>(g_nDirCount) * 2 == drives.size(), "%d directories pushed",
               g_nDirCount);
    g_nDirCount = 0;

    FUZZ_CHECK(OpenSettingsWrite() == 0, "the settings file does not open for writing");
    for (const std::string& line : lines) g_settingsFile.WriteString(line);
    FUZZ_CHECK(CloseSettings() == 0, "writing the settings file failed");
    const std::vector<std::string> again = ReadAllLines();
    FUZZ_CHECK(again == lines, "written back as %s, read first as %s", Show(again).c_str(),
               Show(lines).c_str());
    return 0;
}
