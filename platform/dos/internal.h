// Internals of the DOS layer shared by its source files and its tests. Product
// code uses dos.h only.
#pragma once

#include <sys/stat.h>

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "dos/descriptor.h"
#include "dos/dos.h"

namespace dos::internal {

/// Process-wide state of the layer: the drive map, the current drive and one
/// current directory per drive, and the host directories that are never entered.
struct LayerState {
    DriveMap map;
    /// The real path of each drive's host directory when it differs from the
    /// mapped one (a symbolic link on the way), else empty.
    std::array<std::string, 26> realRoot;
    int curDrive = 2;  // 0 for A:
    /// Current directory per drive, components joined by backslashes, "" at
    /// the root (no leading backslash, as getcurdir reports it).
    std::array<std::string, 26> curDir;
    /// Host directories listed as system directories and never entered:
    /// pseudo-file-system mount points and the host roots of mapped drives.
    std::unordered_set<std::string> systemDirs;
    /// The parent directories of `systemDirs`: only while listing one of these
    /// is an entry's full host path looked up.
    std::unordered_set<std::string> systemDirParents;
    /// Mount points, longest first, each with whether its file system fills a
    /// directory read to the end of the buffer (so a short read is the end).
    std::vector<std::pair<std::string, bool>> mounts;
};

/// The state, set up from the environment on first use when nothing set it up.
LayerState& State();

/// Adds a host directory that the enumeration reports as a system directory.
void AddSystemDirectory(const std::string& hostDir);

/// Mount points of kernel pseudo file systems in a mount table.
std::vector<std::string> PseudoMountPoints(std::string_view mounts);

/// Mount points of a mount table, longest first, each with whether its file
/// system is one that fills a directory read as far as the buffer allows.
std::vector<std::pair<std::string, bool>> FullReadMounts(std::string_view mounts);

/// True when a directory read of `hostDir` that leaves room in the buffer has
/// certainly reached the end of the directory.
bool ShortReadIsEnd(std::string_view hostDir);

/// A DOS path taken apart against the current drive and directories: the drive
/// (0 for A:) and its components with "." and ".." resolved.
struct DosPath {
    int drive = 0;
    std::vector<std::string> parts;
    bool trailingSeparator = false;
};

/// Takes a DOS path apart. False when it names a drive that is not mapped or
/// has a colon after something other than a drive letter.
bool ParseDosPath(std::string_view path, DosPath& out);

using dos::UpperAscii;

/// Byte for byte with ASCII letters folded: the bytes of a UTF-8 sequence are
/// never ASCII, so this compares character by character.
inline bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
    }
    return true;
}

/// DOS path components joined by backslashes ("" for none).
std::string JoinDos(const std::vector<std::string>& parts);

/// Joins a host directory and a name ("/" + "a" is "/a").
std::string JoinHost(std::string_view dir, std::string_view name);

/// The host path of the drive's directory with `parts` beneath it, each
/// component looked up case-insensitively. `resolved` gets the names as found
/// (a missing component keeps its case).
std::string ResolveHost(int drive, const std::vector<std::string>& parts,
                        std::vector<std::string>* resolved = nullptr);

/// Lexically normalised absolute host path: no "//", ".", ".." or trailing "/".
std::string NormalizeHost(std::string_view path);

/// A file written under a temporary name beside its target and renamed into
/// place when complete, so the target stays whole until then.
struct BesideFile {
    Descriptor fd;
    Descriptor dirFd;    // the folder, held while the file is written
    std::string temp;    // the temporary file's name in the folder
    std::string target;  // the target's name in the folder
    int slot = -1;       // its entry among the files RemoveUnfinishedFiles removes
};

/// Opens a host file for reading without blocking, and only when it is a
/// regular file (a symbolic link is followed); `st` describes it. -1 with
/// errno otherwise (EINVAL for a folder, device, FIFO or socket).
int OpenRegularForReading(const std::string& hostPath, struct stat& st);

/// Creates the temporary file beside `hostTarget`, exclusively and without
/// following links, with permission bits `mode` as filtered by the umask. The
/// target may be missing, a regular file or a symbolic link, which the rename
/// replaces (the file it names is never written). The temporary name is short
/// whatever the target's, so every target whose own path fits can be written.
/// The first time in a run that a folder is written to, the temporary files
/// that earlier runs of the same program left there when they were killed are
/// removed (those of processes that no longer exist; nothing else). False
/// with a reason.
bool CreateBeside(const std::string& hostTarget, int mode, BesideFile& file, std::string& error);

/// Copies what is left to read from `in` to `out`. False on an error, with
/// errno set and `readFailed` saying which side failed.
bool CopyData(int in, int out, bool& readFailed);

/// Writes all of `data` to `fd`. False on any error.
bool WriteAll(int fd, const char* data, size_t size);

/// Syncs (unless `sync` is false), closes and renames the temporary file into
/// place.
bool CommitBeside(BesideFile& file, std::string& error, bool sync = true);

/// Closes and removes the temporary file; the target is untouched.
void AbandonBeside(BesideFile& file);

/// The entries of one open folder, read in large blocks (one system call for
/// most folders). "." and ".." are left out.
class EntryReader {
public:
    /// `fd` stays owned by the caller; `hostDir` is its host path.
    EntryReader(int fd, std::string_view hostDir);
    /// The same, told whether the folder's file system fills each read as far
    /// as the buffer allows (so a short read is the end).
    EntryReader(int fd, bool shortReadIsEnd);
    EntryReader(const EntryReader&) = delete;
    EntryReader& operator=(const EntryReader&) = delete;
    /// 1 with the next entry's name and d_type, 0 at the end, -1 on a read error.
    int Next(const char*& name, unsigned char& type);

private:
    int fd_;
    bool shortReadIsEnd_;
    bool more_ = true;
    std::span<char> buffer_;
    size_t got_ = 0;
    size_t offset_ = 0;
};

/// The DOS attributes of the entry `name` of the open folder `dirFd` (host path
/// `dirHost`), given its d_type; false when the entry is never listed (a
/// symbolic link to a folder, or an entry gone since the folder was read).
/// `checkSystemDir` asks whether a folder is one of the system directories.
bool Classify(int dirFd, std::string_view dirHost, bool checkSystemDir, const char* name,
              unsigned char type, uint8_t& attrib);

/// strerror for errno values, as a std::string.
std::string ErrorText(int err);

}  // namespace dos::internal
