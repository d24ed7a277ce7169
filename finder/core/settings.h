// The settings file "trovel2.sys": where it lies, the one stream through which
// it is read and written, and the operations that open, close and query it.
//
// Layout (bytes on disk, every line ending in CR LF):
//   line 1     the always-on-top digit, then the drive letters to search ("1CD")
//   line 2..n  one file specification per line, most recent first
// A reader takes at most 79 characters per read, so a longer line reads as two.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos.h"

/// The settings file's name, beside the program's start-up directory.
inline constexpr std::string_view kSettingsFileName = "trovel2.sys";

/// The one buffered text stream for the settings file. Opens never nest: each
/// user opens, reads or writes, and closes within one handler.
class CSettingsStream {
public:
    /// Buffer size of one read: at most kReadBuffer - 1 characters per line.
    static constexpr size_t kReadBuffer = 80;

    CSettingsStream() = default;
    /// Abandons a write still open: only Close commits one.
    ~CSettingsStream();
    CSettingsStream(const CSettingsStream&) = delete;
    CSettingsStream& operator=(const CSettingsStream&) = delete;

    /// Opens a DOS path for reading (a regular file only). A stream still open
    /// is abandoned first. Clears the error state. False when not opened.
    bool OpenRead(std::string_view dosPath);
    /// Opens a DOS path for writing, as OpenRead does; a file that cannot
    /// itself be opened for writing is not opened. The new text is written
    /// beside the file and renamed into place by Close, so the old file stays
    /// whole until then (in a folder that takes no new file, the file is
    /// written in place by Close).
    bool OpenWrite(std::string_view dosPath);

    /// Reads one line: at most 79 characters, stopping after the first line feed,
    /// which stays in `line` (CR LF on disk reads as LF). False when nothing was
    /// left to read, or on a read error (then Failed() is true).
    bool ReadString(std::string& line);

    /// Writes `text` unchanged (each LF stored as CR LF). False on a write error
    /// (then Failed() is true and Close leaves the old file in place).
    bool WriteString(std::string_view text);

    /// Closes the stream; a written file replaces the old one only now, and only
    /// if nothing failed. False when a read, write or close error happened since
    /// the open. Closing a closed stream changes nothing and reports the errors
    /// since the last open the same way.
    bool Close();

    bool IsOpen() const { return file_.IsOpen(); }

    /// True after a read, write or close error, until the next open.
    bool Failed() const { return failed_; }

    /// Lines (pieces) that ReadString has given back since the open.
    size_t LinesRead() const { return linesRead_; }
    /// Bytes read from the file since the open, kept after Close.
    uint64_t BytesRead() const { return file_.BytesRead(); }

private:
    dos::TextFile file_;
    bool failed_ = false;
    size_t linesRead_ = 0;
};

/// The one stream of the program.
extern CSettingsStream g_settingsFile;

/// The longest specification the history keeps: the longest line a read gives
/// back whole (kReadBuffer - 1 characters, the line feed included).
inline constexpr size_t kMaxSpecChars = CSettingsStream::kReadBuffer - 2;

/// Reads line 1 (the digit and the drive letters, its line feed kept) from
/// g_settingsFile, open for reading. False when the file holds no line or on
/// a read error (then g_settingsFile.Failed() is true).
bool ReadFirstLine(std::string& line1);

/// The most history items a start reads: a history longer than any user
/// keeps is read up to here (at most about 790,000 characters of the file),
/// so that any file, however large, opens at once. The items past it are left
/// out, and the next rewrite of the file no longer holds them.
inline constexpr size_t kMaxHistoryItems = 10000;

/// Reads the next history line from g_settingsFile, after line 1: the text as
/// the lists take it, without its line feed. False at the end, on a read
/// error, or once kMaxHistoryItems items have been read since line 1. A line
/// longer than one read comes as two items.
bool ReadHistoryLine(std::string& text);

/// Writes line 1 (ending in its line feed) and then each history item on a
/// line of its own to g_settingsFile, open for writing. Failures show in
/// CloseSettings.
void WriteSettingsLines(std::string_view line1, const std::vector<std::string>& history);

/// Drive of the start-up directory, upper case with colon ("C:"); empty until
/// ResolveSettingsPath has run or when it failed.
extern std::string g_szSettingsDrive;
/// Directory of the start-up directory with leading and trailing backslash
/// ("\\" at the root); empty until ResolveSettingsPath has run or when it failed.
extern std::string g_szSettingsDir;

/// Fixes where the settings file lies: resolves the executable's title against
/// the current drive and directory and keeps the drive and directory parts.
/// When that fails both stay empty and the bare file name is used.
void ResolveSettingsPath(std::string_view exeTitle);

/// The path every open uses: drive, directory and "trovel2.sys" joined.
std::string SettingsPath();

/// Opens g_settingsFile for reading. 0 opened, -1 not opened.
int OpenSettingsRead();

/// Opens g_settingsFile for writing (the file is replaced when it is closed).
/// 0 opened, -1 not opened.
int OpenSettingsWrite();

/// Closes g_settingsFile. 0, or -1 when a read, write or close error happened
/// since the open (a failed write leaves the old file whole); callers turn -1
/// into the framework's error message.
int CloseSettings();

/// The decimal value of line 1's first character taken alone: 0 to 9 for a
/// digit, 0 for anything else or an empty line.
int DigitValue(std::string_view line1);

/// The drive letters named on line 1: every character after the digit, up to
/// the line feed or the end of the line, in file order and as they stand.
std::string DriveLettersOfLine(std::string_view line1);

/// Line 1 as the drive dialog's OK writes it: the decimal always-on-top value,
/// the drive letters, a line feed.
std::string DriveLine(int alwaysOnTop, std::string_view letters);

/// How line 1 came out of the settings file when the main window closes.
enum class FirstLineSource {
    kNoFile,     ///< the file could not be opened for reading
    kEmptyFile,  ///< the file opened but held no line
    kRead,       ///< `read` holds line 1 as read (79 characters at most)
};

/// Line 1 that the main window writes when it closes: the line read (or the
/// default "1" and the settings drive letter) with its first character set to
/// the always-on-top state and a line feed at its end. Without a state (the
/// desktop decides what stays on top) the first character stays as read.
std::string ClosingFirstLine(FirstLineSource source, std::string_view read,
                             std::string_view settingsDrive, std::optional<bool> onTop);

/// -1 when the file cannot be opened for reading; 1 when it holds no line;
/// otherwise the first character of line 1 as a decimal digit (0 for a
/// character that is not a digit). After a read error the result is 1 and
/// g_settingsFile.Failed() is true.
int ReadAlwaysOnTop();
