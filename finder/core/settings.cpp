#include "finder/core/settings.h"

CSettingsStream g_settingsFile;
std::string g_szSettingsDrive;
std::string g_szSettingsDir;

// A stream still open here was left by a handler that ended early: its write
// is abandoned, never committed.
CSettingsStream::~CSettingsStream() { file_.Abandon(); }

bool CSettingsStream::OpenRead(std::string_view dosPath) {
    file_.Abandon();
    failed_ = false;
    linesRead_ = 0;
    return file_.Open(dosPath, dos::TextFile::Mode::kRead);
}

bool CSettingsStream::OpenWrite(std::string_view dosPath) {
    file_.Abandon();
    failed_ = false;
    linesRead_ = 0;
    return file_.Open(dosPath, dos::TextFile::Mode::kWrite);
}

bool CSettingsStream::ReadString(std::string& line) {
    line.clear();
    if (!file_.IsOpen()) return false;
    if (file_.ReadLine(line, kReadBuffer)) {
        ++linesRead_;
        return true;
    }
    if (file_.Error()) failed_ = true;
    line.clear();
    return false;
}

bool CSettingsStream::WriteString(std::string_view text) {
    if (!file_.IsOpen() || !file_.Write(text)) {
        failed_ = true;
        return false;
    }
    return true;
}

bool CSettingsStream::Close() {
    if (!file_.IsOpen()) return !failed_;
    if (!file_.Close()) failed_ = true;
    return !failed_;
}

void ResolveSettingsPath(std::string_view exeTitle) {
    g_szSettingsDrive.clear();
    g_szSettingsDir.clear();
    std::string full;
    if (!dos::FullPath(exeTitle, full)) return;
    dos::PathParts parts = dos::SplitPath(full);
    g_szSettingsDrive = parts.drive;
    for (char& c : g_szSettingsDrive) c = dos::UpperAscii(c);
    g_szSettingsDir = parts.dir;
}

// The path has no length limit, so a start-up directory deep in the tree works.
std::string SettingsPath() {
    std::string path = g_szSettingsDrive;
    path += g_szSettingsDir;
    path += kSettingsFileName;
    return path;
}

int OpenSettingsRead() { return g_settingsFile.OpenRead(SettingsPath()) ? 0 : -1; }

int OpenSettingsWrite() { return g_settingsFile.OpenWrite(SettingsPath()) ? 0 : -1; }

int CloseSettings() { return g_settingsFile.Close() ? 0 : -1; }

bool ReadFirstLine(std::string& line1) { return g_settingsFile.ReadString(line1); }

bool ReadHistoryLine(std::string& text) {
    // Line 1 and then the history up to its bound: the rest of the file is
    // never read.
    if (g_settingsFile.LinesRead() >= 1 + kMaxHistoryItems) {
        text.clear();
        return false;
    }
    if (!g_settingsFile.ReadString(text)) return false;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return true;
}

void WriteSettingsLines(std::string_view line1, const std::vector<std::string>& history) {
    g_settingsFile.WriteString(line1);
    for (const std::string& item : history) {
        g_settingsFile.WriteString(item);
        g_settingsFile.WriteString("\n");
    }
}

int ReadAlwaysOnTop() {
    if (OpenSettingsRead() != 0) return -1;
    std::string line;
    int value = 1;
    if (ReadFirstLine(line)) value = DigitValue(line);
    CloseSettings();
    return value;
}

int DigitValue(std::string_view line1) {
    // The first character taken alone as a decimal number: a digit counts,
    // anything else is 0.
    if (line1.empty()) return 0;
    const char c = line1[0];
    return (c >= '0' && c <= '9') ? c - '0' : 0;
}

std::string DriveLettersOfLine(std::string_view line1) {
    std::string letters;
    for (size_t i = 1; i < line1.size() && line1[i] != '\n'; ++i) letters += line1[i];
    return letters;
}

std::string DriveLine(int alwaysOnTop, std::string_view letters) {
    std::string line = std::to_string(alwaysOnTop);
    line += letters;
    line += '\n';
    return line;
}

std::string ClosingFirstLine(FirstLineSource source, std::string_view read,
                             std::string_view settingsDrive, std::optional<bool> onTop) {
    std::string line;
    switch (source) {
        case FirstLineSource::kNoFile:
            // "1" and the settings drive, its colon turned into the line end.
            line = "1";
            line += settingsDrive;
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
    if (line[0] == '\n') line.insert(line.begin(), '1');
    if (onTop) line[0] = *onTop ? '1' : '0';
    if (line.back() != '\n') line += '\n';
    return line;
}
