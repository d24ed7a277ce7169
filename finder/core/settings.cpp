#include "settings.h"

#include <cctype>

CSettingsStream g_settingsFile;
std::string g_szSettingsDrive;
std::string g_szSettingsDir;

CSettingsStream::~CSettingsStream() { Close(); }

bool CSettingsStream::OpenRead(std::string_view dosPath) {
    Close();
    failed_ = false;
    return file_.Open(dosPath, dos::TextFile::Mode::kRead);
}

bool CSettingsStream::OpenWrite(std::string_view dosPath) {
    Close();
    failed_ = false;
    return file_.Open(dosPath, dos::TextFile::Mode::kWrite);
}

bool CSettingsStream::ReadString(std::string& line) {
    line.clear();
    if (!file_.IsOpen()) return false;
    if (file_.ReadLine(line, kReadBuffer)) return true;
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
    for (char& c : g_szSettingsDrive)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    g_szSettingsDir = parts.dir;
}

// The old program joined the parts into an 80-byte buffer; the path has no
// length limit here, so a start-up directory deep in the tree still works.
std::string SettingsPath() {
    std::string path = g_szSettingsDrive;
    path += g_szSettingsDir;
    path += kSettingsFileName;
    return path;
}

int OpenSettingsRead() { return g_settingsFile.OpenRead(SettingsPath()) ? 0 : -1; }

int OpenSettingsWrite() { return g_settingsFile.OpenWrite(SettingsPath()) ? 0 : -1; }

int CloseSettings() { return g_settingsFile.Close() ? 0 : -1; }

int ReadAlwaysOnTop() {
    if (OpenSettingsRead() != 0) return -1;
    std::string line;
    int value = 1;
    if (g_settingsFile.ReadString(line)) {
        // atoi of the first character alone: a digit counts, anything else is 0.
        char c = line[0];
        value = (c >= '0' && c <= '9') ? c - '0' : 0;
    }
    CloseSettings();
    return value;
}
