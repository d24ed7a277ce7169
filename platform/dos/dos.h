// DOS services over POSIX: drive letters, DOS paths, the current drive and one
// current directory per drive, directory enumeration with DOS attributes and
// wildcards, and DOS text files.
//
// This is the public face of the layer that the product uses. Everything here
// speaks DOS paths ("C:\DOS\EDIT.COM") unless a name says "host".
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

// ---------------------------------------------------------------------------
// Drive map

/// The host directory of each drive letter; an empty string names no drive.
/// Index 0 is A:, 25 is Z:.
struct DriveMap {
    std::array<std::string, 26> host;
};

/// Parses a DOSDRIVES value ("A=/srv/disk;C=/home/ann/dosc"). Letters are
/// case-insensitive, host paths must be absolute. Returns false with a message
/// in `error` for a malformed value; `out` is then unspecified.
bool ParseDriveMap(std::string_view spec, DriveMap& out, std::string& error);

/// The default map: C: is "/", block-device mounts under /media, /run/media and
/// /mnt get D:, E:, ... in the order of their mount paths. `mounts` is the text
/// of a mount table (/proc/self/mounts format).
DriveMap DefaultDriveMap(std::string_view mounts);

/// Sets up the layer for a program: the map from DOSDRIVES (a malformed value is
/// reported on standard error and the default map is used), Z: for a start-up
/// directory on no drive, and the current drive and directory from the host's
/// working directory. Returns the report of a malformed DOSDRIVES (empty when
/// there is none), for a program that also shows it elsewhere.
std::string InitFromEnvironment();

/// Sets up the layer from a given map and host working directory (tests).
/// Maps Z: to "/" when `hostCwd` lies on no drive of `map`.
void Init(const DriveMap& map, const std::string& hostCwd);

// ---------------------------------------------------------------------------
// Paths

/// Turns a DOS path (absolute, drive-relative "C:FOO", rooted "\FOO" or
/// relative) into the host path it names, looking components up
/// case-insensitively (an exact match wins; a missing component keeps its case,
/// and so does one that matches several entries differing only in case).
/// Returns false when the drive names no drive.
bool ToHostPath(std::string_view dosPath, std::string& hostPath);

/// `name` with each control code (bytes 1 to 31, and 127) written as the code
/// page's picture for it, in UTF-8 ("a\nb" becomes "a◙b"), so that every name
/// shows on one line; other bytes as they are. A path component written so
/// names the entry that holds the control codes (ToHostPath finds it).
std::string PictureControlCodes(std::string_view name);

/// Whether `name` holds a control code that PictureControlCodes would change.
bool HasControlCodes(std::string_view name);

/// The DOS name of a host entry: an ISO 9660 version suffix (";1" to
/// ";32767") is not part of it, nor is the dot left bare before it
/// ("INSTALL.DAT;1" is INSTALL.DAT, "TV.;1" is TV), as DOS's CD extensions
/// showed them. `version` (when given) is the suffix's number, 0 without one.
std::string_view WithoutVersion(std::string_view name, int* version = nullptr);

/// Current drive, 1 for A: (the run-time library's _getdrive).
int GetDrive();

/// Makes drive (1 for A:) current; 0 on success, -1 when it names no drive or
/// its directory cannot be opened (the run-time library's _chdrive).
int ChangeDrive(int drive);

/// Selects the current drive by number, 0 for A:; returns the number of
/// drives (26). A drive that does not exist leaves the current drive as it is.
int SetDisk(int drive);

/// Current directory of `drive` (0 current, 1 A:, ...) without drive and
/// without leading backslash ("" at the root). 0 on success, -1 otherwise.
int GetCurDir(int drive, std::string& dir);

/// Changes the current directory of the drive named in `path` (else of the
/// current drive). When that is the current drive the host working directory
/// follows. 0 on success, -1 otherwise.
int ChDir(std::string_view path);

/// Creates one directory. 0 on success, -1 otherwise: as on DOS, a name with
/// a control character or one of * ? < > | " is refused.
int MkDir(std::string_view path);

/// Removes one file. 0 on success, -1 otherwise.
int Unlink(std::string_view path);

/// Absolute DOS path of `path` against the current drive and directories,
/// "." and ".." resolved (_fullpath). False when the drive names no drive.
bool FullPath(std::string_view path, std::string& full);

/// The four parts of a DOS path (_splitpath): "C:", "\DIR\", "NAME", ".EXT".
struct PathParts {
    std::string drive, dir, fname, ext;
};
PathParts SplitPath(std::string_view path);

// ---------------------------------------------------------------------------
// Directory entries

enum Attr : uint8_t {
    kAttrNormal = 0x00,
    kAttrReadOnly = 0x01,
    kAttrHidden = 0x02,
    kAttrSystem = 0x04,
    kAttrVolume = 0x08,
    kAttrSubdir = 0x10,
    kAttrArchive = 0x20,
};

/// A DOS wildcard prepared once and matched against many names with the
/// long-name rules: `*`, `?`, `*.*`, `*.`, trailing dots; ASCII case ignored;
/// a UTF-8 sequence is one character.
class Wildcard {
public:
    explicit Wildcard(std::string_view pattern);
    bool Match(std::string_view name) const;

    /// One step of the prepared pattern: `*`, `<`, `>`, `"` or one character
    /// (`length` bytes of UTF-8 in `bytes`).
    struct Token {
        char kind;
        uint8_t length;
        char bytes[4];
    };

private:
    bool MatchShort(std::string_view name) const;
    bool MatchLong(std::string_view name) const;
    std::vector<Token> tokens_;
    // Common shapes answered without the general matcher: "*" matches every
    // name, a plain name one name, "*.EXT" (EXT without wildcards or dots) the
    // names whose last dot is followed by EXT.
    enum class Shape : uint8_t { kGeneral, kEverything, kExact, kExtension };
    Shape shape_ = Shape::kGeneral;
    std::string literal_;
};

/// `c` with an ASCII lower-case letter made upper case; every other byte (the
/// bytes of UTF-8 sequences and of code page 437 letters included) as it is.
inline char UpperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

/// The order of directory listings: negative, 0 or positive as `a` sorts
/// before, with or after `b`. ASCII letters compare upper-cased, then the
/// bytes decide, so names differing only in case keep a fixed order.
int CompareNames(std::string_view a, std::string_view b);

struct FindState;  // the enumeration in progress (the find record's reserved part)

/// The find record that find-first and find-next fill.
struct FindRecord {
    uint8_t attrib = 0;
    std::string name;
    std::shared_ptr<FindState> state;
};

/// Find-first: `pattern` is a DOS path whose last part is a wildcard. Fills
/// `rec` with the first entry, in the sorted order, whose name matches and whose
/// attributes `mask` admits (ordinary files always; 0x02 adds hidden, 0x04
/// system, 0x10 directories). Returns 0 on success, non-zero when there is no
/// such entry or the directory cannot be read.
/// "." and ".." are never listed. Names are given as stored, also when they
/// are not valid UTF-8. Symbolic links to directories are never listed, nor
/// are names holding a backslash (no DOS path names them); a link to a device,
/// FIFO or socket is a system entry.
unsigned FindFirst(std::string_view pattern, unsigned mask, FindRecord& rec);

/// Find-next on the same record. 0 on success, non-zero at the end.
unsigned FindNext(FindRecord& rec);

// ---------------------------------------------------------------------------
// Listings read ahead of a walk

/// Lists the folders of a walk for the thread that walks, while helper threads
/// read the folders it is expected to list next: the subfolders of every
/// listing, the last listed first (a walk that pushes subfolders on a stack
/// pops them in that order). The walk takes each listing when it reaches it,
/// or reads it itself when no helper has. What is read ahead and not yet taken
/// is bounded in count and bytes, and so are the folder handles kept open.
///
/// Every folder is opened relative to its parent, without following a link,
/// so a walk reaches any depth and never leaves the folder it started in; a
/// handle is kept only while subfolders remain to be opened from it, and
/// nothing stays open once the reader is destroyed.
class ListingReader {
public:
    /// The processor cores beyond the calling thread's one (0 on one core).
    static unsigned SpareCores();

    struct Limits {
        /// Helper threads; 0 reads every listing on the walking thread. More
        /// helpers than cores pay on a cold disk, where reads wait on it:
        /// there, sixteen keep it as busy as any number does.
        unsigned readers = 16;
        /// Listings read ahead and not yet taken, and the bytes of their names.
        size_t listings = 256;
        size_t bytes = 512 * 1024;
        /// Folder handles kept open to open subfolders from.
        size_t handles = 128;
        /// Helper threads at work at once while listings come from memory
        /// (no read waits on the disk): the walk's thread reads too, so one
        /// per further core is enough; more only queue for the processor.
        unsigned cachedReaders = SpareCores();
        /// Listings and bytes read ahead while reads wait on the disk (when
        /// more than the above): helpers then read on while the walk waits
        /// for one folder, instead of stopping for room.
        size_t waitingListings = 4096;
        size_t waitingBytes = 2 * 1024 * 1024;
        /// Every read is taken as one that waits on the disk, as on a disk
        /// known to be slow; otherwise the reader watches its reads for it.
        bool readsWait = false;
    };

    struct Node;
    /// One folder of the walk.
    using Folder = std::shared_ptr<Node>;

    /// What a walk needs of one folder, in listing order: the ordinary files
    /// (neither hidden nor system) whose names match the wildcard, and every
    /// subfolder that is neither hidden nor system, whatever its name. Names
    /// holding a backslash have no DOS path and are left out.
    struct Listing {
        struct Item {
            uint32_t offset;
            uint32_t length;
            bool folder;
        };
        std::string names;
        std::vector<Item> items;
        /// The subfolders, one for each item that is a folder, in order.
        std::vector<Folder> folders;
        std::string_view Name(const Item& it) const {
            return std::string_view(names).substr(it.offset, it.length);
        }
    };

    /// `fileSpec` is the wildcard for files. When `cancel` becomes true the
    /// helpers stop before their next listing. Helpers that cannot be started
    /// (no memory, too many threads) are done without. The reader waits for
    /// its helpers when it goes, except, after a cancel, for one whose read
    /// has not returned: that one is left behind and ends when its read does.
    ListingReader(std::string_view fileSpec, const Limits& limits,
                  const std::atomic<bool>* cancel = nullptr);
    /// Stops the helpers and closes every folder handle.
    ~ListingReader();
    ListingReader(const ListingReader&) = delete;
    ListingReader& operator=(const ListingReader&) = delete;

    /// The folder that a DOS path names (looked up as find-first does), to
    /// start a walk from; null when its drive names no drive.
    Folder Start(std::string_view dosDir);

    /// The listing of `folder`, taken once. False when the folder cannot be
    /// opened or read (it lists nothing then). A folder that cannot be opened
    /// for want of the program's own resources (too many files open) is tried
    /// again once every handle kept has been given back and the helpers have
    /// stopped, and then by its path; when even that fails, Take is false and
    /// `shortOfResources` (when given) is set, so that the caller can say so.
    ///
    /// A walk given a `cancel` flag never waits on a read itself: helpers
    /// read, and Take returns false within about 50 ms of a cancel, whatever
    /// a read is doing. A folder that a helper could not read for want of
    /// memory is reported as one short of open files is.
    bool Take(const Folder& folder, Listing& listing, bool* shortOfResources = nullptr);

    /// Called on the walk's thread about every 50 ms while Take waits for a
    /// listing being read (a slow folder, a huge one, a stalled drive).
    void WhileWaiting(std::function<void()> hook);

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::function<void()> waiting_;
};

/// Turns the listing cache on or off for the walks begun from now on (off
/// until a program turns it on). With it, a folder's listing is remembered
/// between runs in the user's cache folder ($XDG_CACHE_HOME/trovel) and used
/// again only once the folder is seen unchanged, so results are the same with
/// and without it. The environment variable TROVEL_NO_CACHE (any value but
/// empty) keeps it off whatever the program asks.
void SetListingCache(bool on);

/// Whether the environment asks for the listing cache: TROVEL_CACHE set to
/// anything but empty or "0". Programs leave the cache off unless asked:
/// the first search of a tree costs more with it (a look at each folder
/// read, and the file's writing) than without it.
bool ListingCacheAskedFor();

/// Whether walks use the listing cache now.
bool ListingCacheOn();

// ---------------------------------------------------------------------------
// Files

/// Copies one regular file (a FIFO or device, or a link to one, is refused
/// without waiting on it), with its times and its permission bits as the
/// umask lets them through; the target is written under a temporary name in
/// its directory and renamed into place, replacing the name (a symbolic link
/// there is replaced, never followed). A file is never copied onto itself
/// (that is a failure and the file is untouched). True on success; `error`
/// says why otherwise.
bool CopyFile(std::string_view fromDos, std::string_view toDos, std::string& error);

/// Names the program in the temporary files it writes (".KIND~PID-N.tmp"),
/// so that a later run of the same program can remove those that a killed run
/// left behind, and never another program's. The executable's name unless
/// set; letters, digits and "_" only, at most 16.
void SetTemporaryKind(std::string_view kind);

/// Removes every file being written under a temporary name at this moment
/// (a copy, a text file written beside its name): the names that a program
/// ended by a signal would leave behind. Safe to call from a signal handler.
void RemoveUnfinishedFiles() noexcept;

/// A DOS text file: lines end in CR LF on disk. Reading drops the CR before an
/// LF; writing turns each LF into CR LF. Bytes pass unchanged otherwise.
class TextFile {
public:
    enum class Mode { kRead, kWrite, kAppend };
    TextFile();
    /// Abandons the file when it is still open: only Close commits a write.
    ~TextFile();
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    /// Opens a DOS path. Only a regular file is read, opened without waiting
    /// (a FIFO, a device or a link to one is not opened). kWrite and kAppend
    /// (which starts from the old text) open only a file that can itself be
    /// opened for writing, or a new name: the new text is written beside the
    /// file and renamed into place on Close, replacing the name (a symbolic
    /// link there is replaced, never followed); the new file keeps the old
    /// one's permission bits, owner and group. When the folder takes no new
    /// file, or the owner cannot be kept, the file is written in place on
    /// Close instead. kAppend to a text with a Ctrl-Z puts the new text before
    /// the first one (where DOS stops reading), the Ctrl-Z and what follows it
    /// kept after the new text. For reading, `ctrlZEnds` makes a Ctrl-Z byte
    /// end the data. False when it cannot be opened, or when this TextFile is
    /// already open.
    bool Open(std::string_view dosPath, Mode mode, bool ctrlZEnds = false);
    bool IsOpen() const;

    /// fgets: reads at most `max` - 1 characters, stopping after the first LF,
    /// which stays in `line`. False when nothing was left to read or on a read
    /// error (then Error() is true). A `max` below 2 reads nothing.
    bool ReadLine(std::string& line, size_t max);

    /// Bytes read from the file since the open, kept after Close: what the
    /// reads have taken and at most one buffer (64 KiB) ahead of them.
    uint64_t BytesRead() const;

    /// Writes `text`, each LF as CR LF. False on a write error.
    bool Write(std::string_view text);

    /// Flushes and closes; a write or append replaces the file only now, made
    /// durable. False when any read, write, flush or close error happened; a
    /// failed write or append leaves the old file whole. Written in place, the
    /// new text is written only once the disk has room for all of it, so a
    /// full disk changes nothing; a failed append is cut back to the old end,
    /// and only a write that fails for another reason once begun (an I/O
    /// error) may leave the file cut short.
    bool Close();

    /// Closes without committing: a write or append leaves the file as it was.
    void Abandon();

    /// True after a read or write error.
    bool Error() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace dos
