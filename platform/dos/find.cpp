// Find-first / find-next: one directory is read whole, filtered by the
// wildcard and the attribute mask, sorted, and then served entry by entry.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <utility>

#include "dos/internal.h"

namespace dos {

namespace {

// DOS error codes that find-first and find-next give back.
constexpr unsigned kPathNotFound = 3;
constexpr unsigned kNoMoreFiles = 18;

constexpr unsigned kSpecialBits = kAttrHidden | kAttrSystem | kAttrSubdir;

// getdents64 records, read in large blocks: one system call for most folders.
constexpr size_t kDentsBuffer = 64 * 1024;
// Room for the longest record (header, 255-byte name, NUL, padding) and more.
constexpr size_t kLongestDirent = 1024;

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

int OpenDirectory(const std::string& host) {
    return open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// While a walk goes on, the folders on the way down to the one listed last stay
// open, so that their subfolders, which a walk lists next, are opened relative
// to them instead of by a full path that the kernel walks from the root each
// time. A pause of a fifth of a second between listings ends the walk and
// closes them all; a failed open falls back to the full path, so a folder
// deleted and made anew is read afresh. A folder renamed away and replaced by
// another of its name during a walk could still lend its subfolders, as in any
// walk that holds folders open.
class RecentFolders {
public:
    ~RecentFolders() { CloseAll(); }
    int Open(const std::string& host) {
        const uint64_t now = NowMs();
        if (now - lastMs_ > kPauseMs) CloseAll();
        lastMs_ = now;
        const size_t slash = host.rfind('/');
        if (slash != std::string::npos && slash > 0 && slash + 1 < host.size()) {
            const std::string_view parent = std::string_view(host).substr(0, slash);
            for (const Slot& s : slots_) {
                if (s.path != parent) continue;
                const int fd =
                    openat(s.fd, host.c_str() + slash + 1, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                if (fd >= 0) return fd;
                break;
            }
        }
        return OpenDirectory(host);
    }
    // Keeps `fd` (the folder `host`) open with the folders above it; the others
    // are closed.
    void Keep(const std::string& host, int fd) {
        size_t kept = 0;
        for (size_t i = 0; i < slots_.size(); ++i) {
            if (IsAncestor(slots_[i].path, host)) {
                if (kept != i) slots_[kept] = std::move(slots_[i]);
                ++kept;
            } else {
                close(slots_[i].fd);
            }
        }
        slots_.resize(kept);
        if (slots_.size() < kMaxDepth) {
            slots_.push_back({host, fd});
        } else {
            close(fd);
        }
    }

private:
    static constexpr size_t kMaxDepth = 64;
    static constexpr uint64_t kPauseMs = 200;
    struct Slot {
        std::string path;
        int fd;
    };
    static bool IsAncestor(std::string_view dir, std::string_view path) {
        return path.size() > dir.size() && path.substr(0, dir.size()) == dir &&
               (path[dir.size()] == '/' || dir == "/");
    }
    static uint64_t NowMs() {
        struct timespec ts;
        clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
        return static_cast<uint64_t>(ts.tv_sec) * 1000 +
               static_cast<uint64_t>(ts.tv_nsec) / 1000000;
    }
    void CloseAll() {
        for (Slot& s : slots_) close(s.fd);
        slots_.clear();
    }
    std::vector<Slot> slots_;
    uint64_t lastMs_ = 0;
};

thread_local RecentFolders g_recent;

}  // namespace

struct FindState {
    struct Item {
        uint32_t offset;
        uint32_t length;
        uint8_t attrib;
        uint64_t size;
    };
    std::string names;  // every admitted name, back to back
    std::vector<Item> items;
    size_t next = 0;

    std::string_view Name(const Item& it) const {
        return std::string_view(names).substr(it.offset, it.length);
    }
};

namespace {

void Serve(FindRecord& rec) {
    const FindState& s = *rec.state;
    const FindState::Item& it = s.items[s.next];
    rec.attrib = it.attrib;
    rec.size = it.size;
    rec.name.assign(s.Name(it));
}

// The DOS attributes of an entry of the open directory `dirFd` (host path
// `dirHost`), or false when the entry is never listed (a symbolic link to a
// directory, or an entry gone since the directory was read).
bool Classify(int dirFd, const std::string& dirHost, bool checkSystemDir, const char* name,
              unsigned char type, uint8_t& attrib) {
    attrib = name[0] == '.' ? kAttrHidden : 0;
    if (type == DT_UNKNOWN || type == DT_LNK) {
        struct stat st;
        if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
        if (S_ISLNK(st.st_mode)) {
            // A link to a directory would let the walk loop or leave the drive.
            if (fstatat(dirFd, name, &st, 0) == 0 && S_ISDIR(st.st_mode)) return false;
            return true;  // a link to a file, a device or nothing: an ordinary file
        }
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_FIFO;
    }
    if (type == DT_DIR) {
        attrib |= kAttrSubdir;
        if (checkSystemDir &&
            internal::State().systemDirs.count(internal::JoinHost(dirHost, name)) != 0) {
            attrib |= kAttrSystem;
        }
    } else if (type != DT_REG) {
        attrib |= kAttrSystem;  // device, FIFO, socket
    }
    return true;
}

}  // namespace

unsigned FindFirst(std::string_view pattern, unsigned mask, FindRecord& rec) {
    rec.state.reset();

    // The directory part is a DOS path; the last part is the wildcard.
    size_t cut = pattern.find_last_of("\\/");
    if (cut == std::string_view::npos) {
        cut = (pattern.size() >= 2 && pattern[1] == ':') ? 2 : 0;
    } else {
        ++cut;
    }
    const std::string_view wild = pattern.substr(cut);
    if (wild.empty()) return kNoMoreFiles;

    internal::DosPath dir;
    if (!internal::ParseDosPath(pattern.substr(0, cut), dir)) return kPathNotFound;
    std::string host = internal::State().map.host[dir.drive];
    for (const std::string& p : dir.parts) host = internal::JoinHost(host, p);
    int fd = g_recent.Open(host);
    if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) {
        host = internal::ResolveHost(dir.drive, dir.parts);
        fd = OpenDirectory(host);
    }
    if (fd < 0) return kPathNotFound;
    Fd guard(fd);

    const Wildcard matcher(wild);
    const bool checkSystemDir = internal::State().systemDirParents.count(host) != 0;
    auto state = std::make_shared<FindState>();

    // Where the file system fills each read as far as it can, a read that left
    // room for the longest entry was the last: that saves one call per folder.
    const bool shortReadIsEnd = internal::ShortReadIsEnd(host);
    thread_local std::vector<char> buffer(kDentsBuffer);
    for (bool more = true; more;) {
        const ssize_t got = getdents64(fd, buffer.data(), buffer.size());
        if (got < 0) return kPathNotFound;  // an unreadable directory lists nothing
        if (got == 0) break;
        more = !shortReadIsEnd || static_cast<size_t>(got) + kLongestDirent > buffer.size();
        for (ssize_t off = 0; off < got;) {
            const auto* e = reinterpret_cast<const dirent64*>(buffer.data() + off);
            off += e->d_reclen;
            const char* name = e->d_name;
            // "." and ".." are not listed: nothing here needs them, and a walk
            // that forgot to skip them would never end.
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
                continue;
            }
            // Cheapest tests first: the name, then what the entry is.
            if (name[0] == '.' && !(mask & kAttrHidden)) continue;
            const std::string_view nameView(name);
            if (!matcher.Match(nameView)) continue;
            uint8_t attrib = 0;
            if (!Classify(fd, host, checkSystemDir, name, e->d_type, attrib)) continue;
            if ((attrib & kSpecialBits & ~mask) != 0) continue;
            uint64_t size = 0;
            if (mask & kFindSize) {
                struct stat st;
                if (fstatat(fd, name, &st, 0) == 0) {
                    if (!(attrib & kAttrSubdir)) size = static_cast<uint64_t>(st.st_size);
                    if ((st.st_mode & 0222) == 0) attrib |= kAttrReadOnly;
                }
            }
            state->items.push_back({static_cast<uint32_t>(state->names.size()),
                                    static_cast<uint32_t>(nameView.size()), attrib, size});
            state->names.append(nameView);
        }
    }
    g_recent.Keep(host, guard.release());
    if (state->items.empty()) return kNoMoreFiles;

    const FindState& s = *state;
    std::sort(state->items.begin(), state->items.end(),
              [&s](const FindState::Item& a, const FindState::Item& b) {
                  return CompareNames(s.Name(a), s.Name(b)) < 0;
              });
    rec.state = std::move(state);
    Serve(rec);
    return 0;
}

unsigned FindNext(FindRecord& rec) {
    if (!rec.state) return kNoMoreFiles;
    if (++rec.state->next >= rec.state->items.size()) {
        rec.state.reset();  // the listing is done; give its memory back
        return kNoMoreFiles;
    }
    Serve(rec);
    return 0;
}

}  // namespace dos
