// The listing cache: reading and checking its file, answering a folder from
// it, and writing the new file as a walk goes (see listcache.h).
#include "dos/listcache.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

#include "dos/descriptor.h"

namespace dos {

namespace {

std::atomic<bool> g_cacheOn{false};
std::atomic<int> g_clockOffset{0};
std::atomic<uint64_t> g_limit{internal::kMaxFileBytes};
std::atomic<uint64_t> g_walks{0};
std::atomic<uint64_t> g_answered{0}, g_read{0}, g_remembered{0};

// The file's first bytes, and its version: a file of another version is
// ignored whole.
constexpr char kMagic[8] = {'T', 'R', 'V', 'L', 'L', 'I', 'S', 'T'};
constexpr uint32_t kVersion = 1;
constexpr size_t kHeaderBytes = 24;   // magic, version, reserved, credentials
constexpr size_t kTrailerBytes = 16;  // checksum, offset of the groups
constexpr size_t kNameMax = 255;
constexpr size_t kPathMax = 4096;
constexpr const char kFileName[] = "listings";
// Records are written to the file in blocks of this size.
constexpr size_t kWriteBlock = 256 * 1024;
// Room kept for the list of start folders that ends the file.
constexpr uint64_t kTrailerRoom = 16 * 1024;
// How stale a start folder's time of last use may grow before a search that
// changes nothing else writes the file again to renew it.
constexpr int64_t kUseGranularityNs = 3600ll * 1'000'000'000;

// File systems whose folder times move on every change made to them and can
// be trusted between two runs: local disks and memory. Network and FUSE file
// systems (a server's clock, a program's answers), FAT (its root has no
// times), CDs and images (another disc in the same drive) are left out.
constexpr unsigned long kTrustedFileSystems[] = {
    0xEF53,      // ext2, ext3, ext4
    0x58465342,  // xfs
    0x9123683E,  // btrfs
    0x01021994,  // tmpfs
    0xF2F52010,  // f2fs
    0x794C7630,  // overlay
    0x2FC12FC1,  // zfs
    0xCA451A4E,  // bcachefs
};

void PutU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}
void PutU64(std::string& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}
void PutVarint(std::string& out, uint64_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<char>((v & 0x7F) | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<char>(v));
}

// Reads values from the front of a byte range; every read checks the bounds.
class Reader {
public:
    explicit Reader(std::string_view bytes) : rest_(bytes) {}
    bool U32(uint32_t& v) { return Little(v); }
    bool U64(uint64_t& v) { return Little(v); }
    bool Varint(uint64_t& v) {
        v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (rest_.empty()) return false;
            const auto b = static_cast<uint8_t>(rest_.front());
            rest_.remove_prefix(1);
            if (shift == 63 && b > 1) return false;  // past 64 bits
            v |= static_cast<uint64_t>(b & 0x7F) << shift;
            if ((b & 0x80) == 0) return true;
        }
        return false;
    }
    bool Bytes(size_t n, std::string_view& v) {
        if (rest_.size() < n) return false;
        v = rest_.substr(0, n);
        rest_.remove_prefix(n);
        return true;
    }
    std::string_view Rest() const { return rest_; }
    size_t Left() const { return rest_.size(); }

private:
    // An unsigned value stored least significant byte first.
    template <typename T>
    bool Little(T& v) {
        if (rest_.size() < sizeof(T)) return false;
        v = 0;
        for (size_t i = 0; i < sizeof(T); ++i)
            v |= static_cast<T>(static_cast<uint8_t>(rest_[i])) << (8 * i);
        rest_.remove_prefix(sizeof(T));
        return true;
    }

    std::string_view rest_;
};

// A 64-bit checksum of a byte range (not a defence against a forger, whom the
// file's owner and mode keep out, but against a file cut short or damaged).
uint64_t Checksum(std::string_view bytes) {
    uint64_t h = 0x6A09E667F3BCC909ull ^ bytes.size();
    size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        uint64_t w;
        std::memcpy(&w, bytes.data() + i, 8);
        h = (h ^ w) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 29;
    }
    uint64_t w = 0;
    std::memcpy(&w, bytes.data() + i, bytes.size() - i);
    h = (h ^ w) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 32;
    return h;
}

uint64_t PathHash(std::string_view path) { return std::hash<std::string_view>{}(path); }

bool ValidName(std::string_view name) {
    if (name.empty() || name.size() > kNameMax || name[0] == '.') return false;
    for (char c : name) {
        if (c == '/' || c == '\\' || c == '\0') return false;
    }
    return true;
}

bool ValidPath(std::string_view path) {
    return !path.empty() && path.size() <= kPathMax && path[0] == '/' &&
           path.find('\0') == std::string_view::npos;
}

// The realtime clock in nanoseconds (file times are taken from it).
int64_t NowNs() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return (static_cast<int64_t>(ts.tv_sec) + g_clockOffset.load(std::memory_order_relaxed)) *
               1'000'000'000 +
           ts.tv_nsec;
}

int64_t Ns(int64_t sec, uint32_t nsec) { return sec * 1'000'000'000 + nsec; }

// Makes `path` a folder of mode 0700 (and the folders above it that are
// missing). The cache folder is used only when it is the user's own and
// nobody else may enter it.
bool MakeOwnFolder(const std::string& path) {
    if (mkdir(path.c_str(), 0700) != 0 && errno == ENOENT) {
        const size_t slash = path.rfind('/');
        if (slash == std::string::npos || slash == 0) return false;
        if (!MakeOwnFolder(path.substr(0, slash))) return false;
        mkdir(path.c_str(), 0700);
    }
    internal::Descriptor fd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (!fd || fstat(fd.get(), &st) != 0 || st.st_uid != geteuid()) return false;
    if ((st.st_mode & 077) != 0 && fchmod(fd.get(), 0700) != 0) return false;
    return true;
}

}  // namespace

void SetListingCache(bool on) { g_cacheOn = on; }

bool ListingCacheAskedFor() {
    const char* on = std::getenv("TROVEL_CACHE");
    return on != nullptr && *on != '\0' && std::string_view(on) != "0";
}

bool ListingCacheOn() {
    const char* off = std::getenv("TROVEL_NO_CACHE");
    return g_cacheOn && (off == nullptr || *off == '\0');
}

namespace internal {

FolderStamp StampOf(const struct stat& st) {
    FolderStamp s;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.mtimeSec = st.st_mtim.tv_sec;
    s.mtimeNsec = static_cast<uint32_t>(st.st_mtim.tv_nsec);
    s.ctimeSec = st.st_ctim.tv_sec;
    s.ctimeNsec = static_cast<uint32_t>(st.st_ctim.tv_nsec);
    return s;
}

void SetCacheClockOffsetForTesting(int seconds) { g_clockOffset = seconds; }

void SetCacheLimitForTesting(uint64_t bytes) { g_limit = bytes != 0 ? bytes : kMaxFileBytes; }

ListingCacheCounts CacheCounts() { return {g_answered.load(), g_read.load(), g_remembered.load()}; }

uint64_t CredentialsNow() {
    std::string who;
    PutU32(who, geteuid());
    PutU32(who, getegid());
    const int n = getgroups(0, nullptr);
    std::vector<gid_t> groups(n > 0 ? static_cast<size_t>(n) : 0);
    if (n > 0 && getgroups(n, groups.data()) == n) {
        std::sort(groups.begin(), groups.end());
        for (gid_t g : groups) PutU32(who, g);
    }
    // The capabilities in force: root without the right to read any folder
    // (a container's) is not the root that wrote a file.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) == 0) {
        PutU32(who, data[0].effective);
        PutU32(who, data[1].effective);
    }
    return Checksum(who);
}

bool EntryCursor::Next(CachedKind& kind, std::string_view& name) {
    Reader r(rest_);
    uint64_t head = 0;
    if (!r.Varint(head)) return false;
    const uint64_t k = head & 3;
    const uint64_t length = head >> 2;
    if (k > 2 || length == 0 || length > kNameMax) return false;
    if (!r.Bytes(length, name)) return false;
    kind = static_cast<CachedKind>(k);
    rest_ = r.Rest();
    return true;
}

void EncodeEntry(std::string& out, CachedKind kind, std::string_view name) {
    PutVarint(out, (static_cast<uint64_t>(name.size()) << 2) | static_cast<uint64_t>(kind));
    out.append(name);
}

void EncodeRecord(std::string& out, uint32_t group, std::string_view path, const FolderStamp& stamp,
                  uint32_t count, std::string_view entries) {
    // The group, then the body's checksum, put in once the body is written.
    PutVarint(out, group);
    const size_t sumAt = out.size();
    PutU64(out, 0);
    const size_t bodyAt = out.size();
    PutVarint(out, path.size());
    out.append(path);
    PutU64(out, stamp.dev);
    PutU64(out, stamp.ino);
    PutU64(out, static_cast<uint64_t>(stamp.mtimeSec));
    PutU32(out, stamp.mtimeNsec);
    PutU64(out, static_cast<uint64_t>(stamp.ctimeSec));
    PutU32(out, stamp.ctimeNsec);
    PutVarint(out, count);
    PutVarint(out, entries.size());
    out.append(entries);
    const uint64_t sum = Checksum(std::string_view(out).substr(bodyAt));
    for (int i = 0; i < 8; ++i) out[sumAt + i] = static_cast<char>(sum >> (8 * i));
}

namespace {

std::string Header(uint64_t credentials) {
    std::string out(kMagic, sizeof kMagic);
    PutU32(out, kVersion);
    PutU32(out, 0);
    PutU64(out, credentials);
    return out;
}

// The groups and the trailer that end a file whose groups begin at `offset`;
// the checksum covers the header and the groups.
std::string Trailer(const std::string& header, uint64_t offset,
                    const std::vector<ListingFile::Group>& groups) {
    std::string out;
    PutVarint(out, groups.size());
    for (const ListingFile::Group& g : groups) {
        PutVarint(out, g.root.size());
        out.append(g.root);
        PutU64(out, static_cast<uint64_t>(g.lastUsed));
    }
    PutU64(out, Checksum(header + out));
    PutU64(out, offset);
    return out;
}

// One record of the file, taken apart and checked. `sorted` checks the
// entries' order too, as a listing holds them.
bool ParseRecord(Reader& r, ListingFile::Record& rec) {
    uint64_t group = 0, sum = 0, pathSize = 0, count = 0, entriesSize = 0;
    if (!r.Varint(group) || group > UINT32_MAX || !r.U64(sum)) return false;
    rec.group = static_cast<uint32_t>(group);
    const std::string_view start = r.Rest();
    Reader b(start);
    if (!b.Varint(pathSize) || pathSize > kPathMax || !b.Bytes(pathSize, rec.path)) return false;
    if (!ValidPath(rec.path)) return false;
    uint64_t m = 0, c = 0;
    if (!b.U64(rec.stamp.dev) || !b.U64(rec.stamp.ino) || !b.U64(m) ||
        !b.U32(rec.stamp.mtimeNsec) || !b.U64(c) || !b.U32(rec.stamp.ctimeNsec)) {
        return false;
    }
    rec.stamp.mtimeSec = static_cast<int64_t>(m);
    rec.stamp.ctimeSec = static_cast<int64_t>(c);
    if (rec.stamp.mtimeNsec >= 1'000'000'000 || rec.stamp.ctimeNsec >= 1'000'000'000) return false;
    if (!b.Varint(count) || !b.Varint(entriesSize) || count > entriesSize ||
        !b.Bytes(entriesSize, rec.entries)) {
        return false;
    }
    rec.count = static_cast<uint32_t>(count);
    const size_t bodySize = start.size() - b.Left();
    rec.body = start.substr(0, bodySize);
    if (Checksum(rec.body) != sum) return false;
    std::string_view skip;
    r.Bytes(bodySize, skip);
    // Every entry well formed and named as a listing may name it (in the
    // order the folder gave them: a search puts what it takes in order).
    EntryCursor cursor(rec.entries);
    CachedKind kind;
    std::string_view name;
    for (uint32_t i = 0; i < rec.count; ++i) {
        if (!cursor.Next(kind, name) || !ValidName(name)) return false;
    }
    return cursor.AtEnd();
}

}  // namespace

std::string EncodeListingFile(uint64_t credentials, std::string_view records,
                              const std::vector<ListingFile::Group>& groups) {
    std::string out = Header(credentials);
    out.append(records);
    const uint64_t offset = out.size();
    out.append(Trailer(Header(credentials), offset, groups));
    return out;
}

bool ParseListingFile(std::string bytes, uint64_t credentials, ListingFile& out) {
    out = ListingFile{};
    out.owned = std::move(bytes);
    const std::string_view view(out.owned);
    std::string owned = std::move(out.owned);
    if (!ParseListingFile(view, nullptr, credentials, out)) return false;
    out.owned = std::move(owned);  // the views stay where they point
    return true;
}

bool ParseListingFile(std::string_view bytes, std::shared_ptr<const void> keep,
                      uint64_t credentials, ListingFile& out) {
    out = ListingFile{};
    if (bytes.size() < kHeaderBytes + kTrailerBytes || bytes.size() > kMaxFileBytes) return false;
    out.mapping = std::move(keep);
    out.bytes = bytes;
    const std::string_view all(out.bytes);
    const auto fail = [&out] {
        out = ListingFile{};
        return false;
    };
    if (all.substr(0, sizeof kMagic) != std::string_view(kMagic, sizeof kMagic)) return fail();
    Reader head(all.substr(sizeof kMagic, kHeaderBytes - sizeof kMagic));
    uint32_t version = 0, reserved = 0;
    head.U32(version);
    head.U32(reserved);
    head.U64(out.credentials);
    if (version != kVersion || reserved != 0 || out.credentials != credentials) return fail();

    Reader tail(all.substr(all.size() - kTrailerBytes));
    uint64_t sum = 0, offset = 0;
    tail.U64(sum);
    tail.U64(offset);
    if (offset < kHeaderBytes || offset > all.size() - kTrailerBytes) return fail();
    const std::string_view groupBytes = all.substr(offset, all.size() - kTrailerBytes - offset);
    if (Checksum(std::string(all.substr(0, kHeaderBytes)).append(groupBytes)) != sum) {
        return fail();
    }
    Reader g(groupBytes);
    uint64_t groupCount = 0;
    if (!g.Varint(groupCount) || groupCount > groupBytes.size()) return fail();
    for (uint64_t i = 0; i < groupCount; ++i) {
        uint64_t size = 0, used = 0;
        std::string_view root;
        if (!g.Varint(size) || size > kPathMax || !g.Bytes(size, root) || !ValidPath(root) ||
            !g.U64(used)) {
            return fail();
        }
        out.groups.push_back({std::string(root), static_cast<int64_t>(used), 0});
    }
    if (g.Left() != 0) return fail();

    Reader r(all.substr(kHeaderBytes, offset - kHeaderBytes));
    // About 300 bytes a folder: room made once.
    out.records.reserve((offset - kHeaderBytes) / 256 + 1);
    while (r.Left() > 0) {
        const size_t before = r.Left();
        ListingFile::Record rec;
        if (!ParseRecord(r, rec) || rec.group >= out.groups.size()) return fail();
        out.groups[rec.group].bytes += before - r.Left();
        out.records.push_back(rec);
    }
    out.Index();
    return true;
}

int64_t ListingFile::Find(std::string_view path) const {
    if (slots_.empty()) return -1;
    const uint64_t hash = PathHash(path);
    const uint64_t tag = hash >> 32;
    const size_t mask = slots_.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
        const uint64_t slot = slots_[at];
        if (slot == 0) return -1;
        const uint32_t record = static_cast<uint32_t>(slot) - 1;
        if (slot >> 32 == tag && records[record].path == path) return record;
    }
}

void ListingFile::Index() {
    slots_.clear();
    if (records.empty()) return;
    size_t size = 16;
    while (size < records.size() * 2) size *= 2;
    slots_.assign(size, 0);
    const size_t mask = size - 1;
    for (size_t i = 0; i < records.size(); ++i) {
        const uint64_t hash = PathHash(records[i].path);
        const uint64_t slot = (hash >> 32 << 32) | (i + 1);
        for (size_t at = hash & mask;; at = (at + 1) & mask) {
            const uint64_t old = slots_[at];
            // A folder recorded twice (two start folders over one tree): the
            // later record stands.
            if (old == 0 || (old >> 32 == hash >> 32 &&
                             records[static_cast<uint32_t>(old) - 1].path == records[i].path)) {
                slots_[at] = slot;
                break;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// The cache of one walk

std::string ListingCache::FilePath() {
    std::string base;
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    if (xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else if (home != nullptr && home[0] == '/') {
        base = std::string(home) + "/.cache";
    } else {
        return "";
    }
    return NormalizeHost(base + "/trovel/" + kFileName);
}

std::shared_ptr<ListingCache> ListingCache::ForWalk() {
    if (!ListingCacheOn()) return nullptr;
    const std::string file = FilePath();
    if (file.empty()) return nullptr;
    const std::string dir = file.substr(0, file.rfind('/'));
    if (!MakeOwnFolder(dir)) return nullptr;

    std::shared_ptr<ListingCache> cache(new ListingCache);
    cache->dir_ = dir;
    cache->credentials_ = CredentialsNow();
    // The old file, when it is the user's own, a regular file nobody else
    // may read or write, and of a size the cache may have.
    Descriptor fd(open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (fd && fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
        (st.st_mode & 077) == 0 && static_cast<uint64_t>(st.st_size) <= kMaxFileBytes) {
        // Read into memory of the program's own, its pages made at once
        // rather than one fault at a time (the file is not mapped: a file
        // cut short under a mapping would end the program).
        const auto size = static_cast<size_t>(st.st_size);
        void* memory = mmap(nullptr, size + 1, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (memory != MAP_FAILED) {
            std::shared_ptr<char> bytes(static_cast<char*>(memory),
                                        [size](char* p) { munmap(p, size + 1); });
            size_t got = 0;
            while (got < size) {
                const ssize_t n = read(fd.get(), bytes.get() + got, size - got);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                got += static_cast<size_t>(n);
            }
            const std::string_view view(bytes.get(), got);
            std::shared_ptr<const void> keep(bytes, bytes.get());
            cache->haveOld_ =
                ParseListingFile(view, std::move(keep), cache->credentials_, cache->old_);
        }
    }
    const size_t count = cache->old_.records.size();
    cache->used_.assign(count, 0);
    cache->checked_.reset(new std::atomic<uint8_t>[count]);
    for (size_t i = 0; i < count; ++i) cache->checked_[i].store(0, std::memory_order_relaxed);
    // With a core to spare, a thread looks at the remembered folders from
    // the file's end (the walk starts where the last walk started, at its
    // start) while the walk takes their listings. It blocks every signal, so that Ctrl-C reaches
    // the program's own thread; it holds the cache until it ends, and a
    // look that never returns (a drive that hangs) holds nothing else.
    if (count > 64 && ListingReader::SpareCores() > 0) {
        sigset_t all, old;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &old);
        try {
            std::thread([cache] { cache->CheckAhead(); }).detach();
        } catch (...) {
            // No thread: the walk looks at every folder itself.
        }
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
    return cache;
}

ListingCache::ListingCache() : serial_(g_walks.fetch_add(1) + 1) {}

ListingCache::~ListingCache() {
    if (writing_) AbandonBeside(file_);
}

namespace {

// What is known of an old record's folder in this walk.
constexpr uint8_t kUnlooked = 0, kSame = 1, kChanged = 2, kLooking = 3;

// Whether the folder at `path` is the one `stamp` describes, looked at by its
// path without following a last link: kSame when it is, kChanged when not.
uint8_t Look(const std::string& path, const FolderStamp& stamp) {
    struct stat st;
    if (fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
        !(StampOf(st) == stamp)) {
        return kChanged;
    }
    return kSame;
}

}  // namespace

void ListingCache::CheckAhead() {
    // From the file's end, while the walk takes folders from its start: the
    // two meet once, and each folder is looked at by the one that claims it.
    std::string path;
    for (size_t i = old_.records.size(); i-- > 0;) {
        if (stopChecking_.load(std::memory_order_relaxed)) return;
        uint8_t state = kUnlooked;
        if (!checked_[i].compare_exchange_strong(state, kLooking, std::memory_order_relaxed)) {
            continue;
        }
        const ListingFile::Record& rec = old_.records[i];
        path.assign(rec.path);
        checked_[i].store(Look(path, rec.stamp), std::memory_order_release);
    }
}

bool ListingCache::Trusted(dev_t dev, int fd) {
    // Each thread remembers its last answer (folders come mostly from one
    // device), so that the walk's threads do not meet at the mutex for it.
    thread_local uint64_t lastWalk = 0;
    thread_local dev_t lastDev = 0;
    thread_local bool lastTrusted = false;
    if (lastWalk == serial_ && lastDev == dev) return lastTrusted;
    const auto remember = [&](bool trusted) {
        lastWalk = serial_;
        lastDev = dev;
        lastTrusted = trusted;
        return trusted;
    };
    {
        std::lock_guard lock(mutex_);
        auto it = trusted_.find(dev);
        if (it != trusted_.end()) return remember(it->second);
    }
    struct statfs fs;
    bool trusted = false;
    if (fstatfs(fd, &fs) == 0) {
        for (unsigned long type : kTrustedFileSystems) {
            if (static_cast<unsigned long>(fs.f_type) == type) trusted = true;
        }
    }
    std::lock_guard lock(mutex_);
    trusted_[dev] = trusted;
    return remember(trusted);
}

uint32_t ListingCache::GroupOf(const std::string& root) {
    auto it = groupIndex_.find(root);
    if (it != groupIndex_.end()) return it->second;
    const auto index = static_cast<uint32_t>(groups_.size());
    groups_.push_back({root, NowNs(), 0});
    groupIndex_.emplace(root, index);
    return index;
}

// With the mutex held: `record` goes into the new file, unless the file would
// grow past its limit (the folder is then read from the disk next time).
void ListingCache::Keep(std::string_view record, std::string_view path) {
    if (full_ || finished_) return;
    if (!writing_) {
        std::string error;
        if (!CreateBeside(dir_ + "/" + kFileName, 0600, file_, error)) {
            full_ = true;  // no file can be written: nothing more is kept
            return;
        }
        writing_ = true;
        buffer_ = Header(credentials_);
        written_ = buffer_.size();
    }
    if (written_ + record.size() + kTrailerRoom > g_limit) {
        full_ = true;
        return;
    }
    buffer_.append(record);
    written_ += record.size();
    writtenPaths_.push_back(PathHash(path));
    if (buffer_.size() >= kWriteBlock) Flush();
}

void ListingCache::Flush() {
    if (!writing_ || buffer_.empty()) return;
    if (!WriteAll(file_.fd.get(), buffer_.data(), buffer_.size())) {
        AbandonBeside(file_);
        writing_ = false;
        full_ = true;
    }
    buffer_.clear();
}

namespace {

// The listing a search needs from encoded entries: the files that match, the
// links that match and name a file or nothing (looked at now: retargeting a
// link does not touch its folder), and every folder that is not a system
// folder, in the order the entries hold (the caller sorts them).
void Fill(std::string_view entries, const std::string& host, const Wildcard& matcher,
          bool checkSystemDir, ListingReader::Listing& out) {
    EntryCursor cursor(entries);
    CachedKind kind;
    std::string_view name;
    std::string path;
    while (cursor.Next(kind, name)) {
        bool folder = false;
        switch (kind) {
            case CachedKind::kFile:
                if (!matcher.Match(name)) continue;
                break;
            case CachedKind::kLink: {
                if (!matcher.Match(name)) continue;
                // A link to a folder is never listed, one to a device is a
                // system entry; one to a file or to nothing is a file.
                path = JoinHost(host, name);
                struct stat st;
                if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) continue;
                break;
            }
            case CachedKind::kFolder:
                if (checkSystemDir && State().systemDirs.count(JoinHost(host, name)) != 0) continue;
                folder = true;
                break;
        }
        out.items.push_back(
            {static_cast<uint32_t>(out.names.size()), static_cast<uint32_t>(name.size()), folder});
        out.names.append(name);
    }
}

}  // namespace

bool ListingCache::Answer(const std::string& host, const std::string& root, const Wildcard& matcher,
                          bool checkSystemDir, ListingReader::Listing& out) {
    if (old_.records.empty()) return false;
    const int64_t found = old_.Find(host);
    if (found < 0) return false;
    const ListingFile::Record& rec = old_.records[found];
    // The folder as it is now, by its path, the last name not followed: a
    // folder replaced, remounted or changed in any way is read again. The
    // thread that looks ahead may have looked already.
    std::atomic<uint8_t>& checked = checked_[found];
    uint8_t state = kUnlooked;
    if (checked.compare_exchange_strong(state, kLooking, std::memory_order_acquire)) {
        state = Look(host, rec.stamp);
        checked.store(state, std::memory_order_relaxed);
    } else if (state == kLooking) {
        state = Look(host, rec.stamp);  // the other thread is at it now
    }
    if (state != kSame) return false;
    Fill(rec.entries, host, matcher, checkSystemDir, out);
    // Remembered in the order the folder gave them; a listing is in listing
    // order, each name once (a record naming one twice is read again).
    const ListingReader::Listing& l = out;
    std::sort(out.items.begin(), out.items.end(),
              [&l](const ListingReader::Listing::Item& a, const ListingReader::Listing::Item& b) {
                  return CompareNames(l.Name(a), l.Name(b)) < 0;
              });
    for (size_t i = 1; i < out.items.size(); ++i) {
        if (CompareNames(l.Name(out.items[i - 1]), l.Name(out.items[i])) == 0) {
            out = ListingReader::Listing{};
            return false;
        }
    }
    g_answered.fetch_add(1, std::memory_order_relaxed);
    // Kept in the new file under this walk's start folder, should one be
    // written.
    std::lock_guard lock(mutex_);
    used_[found] = GroupOf(root) + 1;
    return true;
}

void ListingCache::Begin(int fd, const std::string& host, Recording& rec) {
    // The clock is read before the folder's times: whatever changes the
    // folder after this moment gives it times later than those it has now,
    // unless it was changed within a tick of them.
    rec.readAt = NowNs();
    rec.on = false;
    // A folder whose path (with a name beneath it) would not fit a path is
    // read as usual, relative to its parent: the cache looks entries up by
    // their paths.
    if (host.size() + kNameMax + 2 > kPathMax || !ValidPath(host)) return;
    struct stat st;
    if (fstat(fd, &st) != 0 || !Trusted(st.st_dev, fd)) return;
    g_read.fetch_add(1, std::memory_order_relaxed);
    // Remembered only when last changed well before it was read.
    rec.stamp = StampOf(st);
    const int64_t before = rec.readAt - kSafetyMarginNs;
    if (Ns(rec.stamp.mtimeSec, rec.stamp.mtimeNsec) >= before ||
        Ns(rec.stamp.ctimeSec, rec.stamp.ctimeNsec) >= before) {
        return;
    }
    thread_local std::string entries;
    entries.clear();
    rec.entries = &entries;
    rec.count = 0;
    rec.on = true;
}

void ListingCache::Remember(const std::string& host, const std::string& root, Recording& rec) {
    if (!rec.on) return;
    // The record is made before the mutex is taken: only its keeping is
    // shared. Each thread remembers the group of its last start folder.
    thread_local uint64_t lastWalk = 0;
    thread_local std::string lastRoot;
    thread_local uint32_t lastGroup = 0;
    if (lastWalk != serial_ || lastRoot != root) {
        std::lock_guard lock(mutex_);
        lastGroup = GroupOf(root);
        lastWalk = serial_;
        lastRoot = root;
    }
    thread_local std::string record;
    record.clear();
    EncodeRecord(record, lastGroup, host, rec.stamp, rec.count, *rec.entries);
    std::lock_guard lock(mutex_);
    if (full_) return;
    Keep(record, host);
    ++fresh_;
    g_remembered.fetch_add(1, std::memory_order_relaxed);
}

void ListingCache::Finish(bool complete) {
    stopChecking_ = true;
    std::lock_guard lock(mutex_);
    if (finished_) return;
    // A helper whose read returns after this adds nothing more.
    struct Finished {
        bool& flag;
        ~Finished() { flag = true; }
    } finished{finished_};
    const int64_t now = NowNs();
    std::unordered_map<std::string_view, bool> walked;
    for (const ListingFile::Group& g : groups_) walked.emplace(g.root, true);

    // Whether the file would change: folders remembered anew, folders of a
    // tree walked to its end that are gone or no longer remembered, a tree
    // not searched for an hour (its place in the order of use), or no usable
    // file at all. A search that changes none of that writes nothing.
    bool change = fresh_ > 0 || !haveOld_;
    uint64_t usedBytes = 0;
    for (size_t i = 0; i < old_.records.size(); ++i) {
        const ListingFile::Record& rec = old_.records[i];
        if (used_[i] != 0) {
            usedBytes += rec.body.size() + 16;
        } else if (complete && walked.count(old_.groups[rec.group].root) != 0) {
            change = true;
        }
    }
    for (const ListingFile::Group& g : old_.groups) {
        if (walked.count(g.root) != 0 && g.lastUsed < now - kUseGranularityNs) change = true;
    }

    // The old trees to copy, the most recently searched first, as long as
    // the file stays within its limit; of a tree walked to its end now, only
    // the folders this walk found unchanged.
    std::vector<uint32_t> order;
    for (uint32_t i = 0; i < old_.groups.size(); ++i) {
        if (complete && walked.count(old_.groups[i].root) != 0) continue;
        order.push_back(i);
    }
    std::stable_sort(order.begin(), order.end(), [this](uint32_t a, uint32_t b) {
        return old_.groups[a].lastUsed > old_.groups[b].lastUsed;
    });
    std::vector<int64_t> newIndex(old_.groups.size(), -1);
    uint64_t total = written_ + usedBytes;
    for (uint32_t i : order) {
        const ListingFile::Group& g = old_.groups[i];
        if (total + g.bytes + kTrailerRoom > g_limit) {
            change = true;
            continue;
        }
        total += g.bytes;
        auto at = groupIndex_.find(g.root);
        if (at != groupIndex_.end()) {
            newIndex[i] = at->second;
        } else {
            newIndex[i] = static_cast<int64_t>(groups_.size());
            groupIndex_.emplace(g.root, static_cast<uint32_t>(groups_.size()));
            groups_.push_back(g);
        }
    }
    if (!change) return;

    std::sort(writtenPaths_.begin(), writtenPaths_.end());
    const auto freshEnd = writtenPaths_.end() - writtenPaths_.begin();  // Keep adds more
    std::string record;
    for (size_t i = 0; i < old_.records.size(); ++i) {
        const ListingFile::Record& rec = old_.records[i];
        if (full_) break;
        int64_t group = used_[i] != 0 ? static_cast<int64_t>(used_[i]) - 1 : newIndex[rec.group];
        if (group < 0) continue;
        if (std::binary_search(writtenPaths_.begin(), writtenPaths_.begin() + freshEnd,
                               PathHash(rec.path))) {
            continue;
        }
        // Only the record that stands for its path (the later of two).
        if (old_.Find(rec.path) != static_cast<int64_t>(i)) continue;
        record.clear();
        PutVarint(record, static_cast<uint64_t>(group));
        record.append(rec.body.data() - 8, 8);
        record.append(rec.body);
        Keep(record, rec.path);
    }
    if (full_ && !writing_) return;
    if (!writing_) {
        // Nothing is kept at all: an empty file takes the old one's place.
        std::string error;
        if (!CreateBeside(dir_ + "/" + kFileName, 0600, file_, error)) return;
        writing_ = true;
        buffer_ = Header(credentials_);
        written_ = buffer_.size();
    }
    const std::string trailer = Trailer(Header(credentials_), written_, groups_);
    buffer_.append(trailer);
    Flush();
    if (!writing_) return;
    // Not synced: a file cut short by a crash fails its check and is rebuilt.
    writing_ = false;
    std::string error;
    CommitBeside(file_, error, false);
}

}  // namespace internal
}  // namespace dos
