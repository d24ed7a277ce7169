// The listing cache: each folder's entries as a search needs them, remembered
// between searches in a file of the user's own, and used again only after one
// look at the folder shows it unchanged.
//
// A folder's listing changes only when the folder is modified (an entry made,
// removed or renamed moves its modification time), when its inode changes
// (chmod or chown move its change time), or when it is replaced (another
// inode, or a mount over it: another device). A remembered listing is used
// when the folder's device, inode, modification and change times, looked up
// by its path without following a link, are those it was read with. What can
// change without touching the folder is looked at every time: the target of a
// link (file, folder, device or nothing), which folders are system folders
// (the mount table and the drive map of this run), and the wildcard.
//
// Folders modified within kSafetyMargin of the moment they were read are not
// remembered: a second change within one tick of the file system's clock
// would leave their times as they were. File systems whose times cannot be
// trusted for this (network and FUSE file systems, FAT, CDs: anything not in
// a short list of local file systems) are never remembered.
//
// The file: $XDG_CACHE_HOME/trovel/listings (~/.cache/trovel/listings), mode
// 0600 in a folder of mode 0700, both owned by the user, written beside and
// renamed into place (never synced: a file cut short by a crash fails its
// check and is rebuilt). It records who wrote it (user, groups and
// capabilities): a file written with other rights is not used, so a folder
// the program may no longer read is never answered from it. At most
// kMaxFileBytes: past that the trees searched least recently are dropped. A
// file that is cut short, corrupted, of another version or in any way out of
// place is ignored whole and rebuilt. Two programs writing at once each
// rename a whole file into place; the last one stays.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "dos/dos.h"
#include "dos/internal.h"

namespace dos::internal {

/// What a search needs of a folder's entry, whatever its specification.
/// Hidden names, names holding a backslash, devices, FIFOs and sockets are
/// never listed, so they are not remembered at all.
enum class CachedKind : uint8_t { kFile = 0, kFolder = 1, kLink = 2 };

/// The times and identity of a folder that tell whether its listing changed.
struct FolderStamp {
    uint64_t dev = 0;
    uint64_t ino = 0;
    int64_t mtimeSec = 0;
    uint32_t mtimeNsec = 0;
    int64_t ctimeSec = 0;
    uint32_t ctimeNsec = 0;
    bool operator==(const FolderStamp&) const = default;
};
FolderStamp StampOf(const struct stat& st);

/// The largest cache file, and how long before its read a folder must have
/// been last changed to be remembered.
inline constexpr uint64_t kMaxFileBytes = 64ull << 20;
inline constexpr int64_t kSafetyMarginNs = 2'000'000'000;

/// A cache file taken apart. Every view points into `bytes`, which `owned`
/// or `mapping` holds.
struct ListingFile {
    struct Record {
        uint32_t group = 0;
        std::string_view path;  // the folder's host path
        FolderStamp stamp;
        uint32_t count = 0;        // entries
        std::string_view entries;  // the entries, encoded, in the folder's order
        std::string_view body;     // the record after its group: checksum, path, ...
    };
    struct Group {
        std::string root;      // the host folder a walk started from
        int64_t lastUsed = 0;  // nanoseconds since 1970
        uint64_t bytes = 0;    // of its records
    };
    std::string owned;
    std::shared_ptr<const void> mapping;
    std::string_view bytes;
    uint64_t credentials = 0;
    std::vector<Record> records;
    std::vector<Group> groups;
    /// The record that stands for the folder at `path` (the later of two),
    /// or -1 when there is none.
    int64_t Find(std::string_view path) const;
    /// Makes Find's table of `records` (once they are all there).
    void Index();

private:
    // An open-addressed table: for each slot 0 (empty) or the path's hash in
    // the high half and 1 + its record in the low half.
    std::vector<uint64_t> slots_;
};

/// Takes a cache file apart and checks all of it: its version, its checksum,
/// every length, name and order. False (and `out` empty) for anything out of
/// place; a file written with other `credentials` is refused too.
bool ParseListingFile(std::string bytes, uint64_t credentials, ListingFile& out);
/// The same for bytes that `keep` keeps (a file mapped into memory).
bool ParseListingFile(std::string_view bytes, std::shared_ptr<const void> keep,
                      uint64_t credentials, ListingFile& out);

/// Appends one entry to an encoded list of entries.
void EncodeEntry(std::string& out, CachedKind kind, std::string_view name);
/// Appends a record (group, path, stamp, entries) in the file's form.
void EncodeRecord(std::string& out, uint32_t group, std::string_view path, const FolderStamp& stamp,
                  uint32_t count, std::string_view entries);
/// A whole file of `records` (encoded by EncodeRecord) and `groups`.
std::string EncodeListingFile(uint64_t credentials, std::string_view records,
                              const std::vector<ListingFile::Group>& groups);

/// Goes through encoded entries; false at the end or at a malformed one.
class EntryCursor {
public:
    EntryCursor(std::string_view entries) : rest_(entries) {}
    bool Next(CachedKind& kind, std::string_view& name);
    bool AtEnd() const { return rest_.empty(); }

private:
    std::string_view rest_;
};

/// The user, groups and capabilities the program runs with, as one number.
uint64_t CredentialsNow();

/// Counts since the program began, for tests: folders answered from the cache,
/// folders read from the disk with the cache on, and folders remembered.
struct ListingCacheCounts {
    uint64_t answered = 0, read = 0, remembered = 0;
};
ListingCacheCounts CacheCounts();

/// Tests: the clock the safety margin is measured on runs this many seconds
/// ahead of the real one (a folder changed just now then counts as old).
void SetCacheClockOffsetForTesting(int seconds);
/// Tests: the file's limit in bytes (0: kMaxFileBytes again).
void SetCacheLimitForTesting(uint64_t bytes);

/// The cache of one walk: the file read when the walk begins, the folders
/// read anew written to a new file as they are listed, the folders answered
/// from the old file added when the walk ends, and the new file renamed into
/// place then (not at all when nothing changed). Used by several threads at
/// once.
class ListingCache {
public:
    /// The cache for a walk; null when it is off or its folder is unusable.
    static std::shared_ptr<ListingCache> ForWalk();
    /// The host path of the cache file ("" when there is no usable place).
    static std::string FilePath();

    /// Stops the thread that looks at folders ahead of the walk.
    ~ListingCache();
    ListingCache(const ListingCache&) = delete;
    ListingCache& operator=(const ListingCache&) = delete;

    /// Fills `out` with the listing of `host` (beneath the walk's start folder
    /// `root`) from its record when the folder is unchanged; false otherwise.
    bool Answer(const std::string& host, const std::string& root, const Wildcard& matcher,
                bool checkSystemDir, ListingReader::Listing& out);

    /// Whether the old file remembers any folder at all.
    bool Remembers() const { return !old_.records.empty(); }

    /// A folder being read from the disk: its entries, encoded as they come,
    /// and what tells whether it may be remembered.
    struct Recording {
        bool on = false;     // the folder may be remembered
        int64_t readAt = 0;  // the clock before its times were taken
        FolderStamp stamp;
        uint32_t count = 0;
        std::string* entries = nullptr;  // a buffer of the reading thread's own
        void Add(CachedKind kind, std::string_view name) {
            EncodeEntry(*entries, kind, name);
            ++count;
        }
    };
    /// Starts recording the open folder `fd` at `host`, to be read now; `rec.on`
    /// is false when its file system or its path is never remembered.
    void Begin(int fd, const std::string& host, Recording& rec);
    /// Remembers the folder `rec` recorded whole, beneath the walk's start
    /// folder `root`, when it was last changed well before its read.
    void Remember(const std::string& host, const std::string& root, Recording& rec);

    /// Writes the new file: this walk's folders, then those of earlier walks
    /// it did not reach (all of a start folder's when `complete` is false),
    /// the trees searched least recently dropped past kMaxFileBytes. Writes
    /// nothing when the walk found every folder as remembered, remembered
    /// nothing new and its start folders were used within the hour.
    void Finish(bool complete);

private:
    ListingCache();
    bool Trusted(dev_t dev, int fd);
    uint32_t GroupOf(const std::string& root);                  // with the mutex held
    void Keep(std::string_view record, std::string_view path);  // with the mutex held
    void Flush();                                               // with the mutex held

    const uint64_t serial_;  // this walk's number in the program
    ListingFile old_;
    bool haveOld_ = false;  // a usable old file was read
    std::string dir_;       // the cache folder
    uint64_t credentials_ = 0;

    std::mutex mutex_;
    bool writing_ = false;
    BesideFile file_;
    std::string buffer_;
    uint64_t written_ = 0;
    uint64_t hash_ = 0;
    bool full_ = false;
    bool finished_ = false;
    std::vector<ListingFile::Group> groups_;  // this walk's start folders
    std::unordered_map<std::string, uint32_t> groupIndex_;
    // The paths (hashed) of the records this walk wrote: an old record of the
    // same folder is not copied after them.
    // (Sorted once the walk is over, to be looked up.)
    std::vector<uint64_t> writtenPaths_;
    std::unordered_map<dev_t, bool> trusted_;
    // For each old record: 0, or 1 + the start folder (of this walk) under
    // which a folder answered from it is kept.
    std::vector<uint32_t> used_;
    // Each old record's folder as this walk found it: not looked at yet,
    // being looked at, unchanged, changed or gone (a thread of its own looks
    // ahead of the walk).
    std::unique_ptr<std::atomic<uint8_t>[]> checked_;
    std::atomic<bool> stopChecking_{false};
    void CheckAhead();
    size_t fresh_ = 0;  // folders read and remembered by this walk
};

}  // namespace dos::internal
