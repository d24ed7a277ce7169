// Find-first / find-next: one directory is read whole, filtered by the
// wildcard and the attribute mask, sorted, and then served entry by entry. The
// directory is closed before find-first returns.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "dos/descriptor.h"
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

}  // namespace

struct FindState {
    struct Item {
        uint32_t offset;
        uint32_t length;
        uint8_t attrib;
        int version;  // of an ISO 9660 name ("X;1"), 0 for none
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
    rec.name.assign(s.Name(it));
}

}  // namespace

namespace internal {

EntryReader::EntryReader(int fd, std::string_view hostDir)
    : EntryReader(fd, ShortReadIsEnd(hostDir)) {}

EntryReader::EntryReader(int fd, bool shortReadIsEnd)
    : fd_(fd), shortReadIsEnd_(shortReadIsEnd), buffer_([]() -> std::span<char> {
          // One buffer a thread, trivially destructible: a thread-local with a
          // destructor must register it, and where memory runs out that
          // registration ends the whole program, which no handler can catch.
          alignas(dirent64) thread_local char buffer[kDentsBuffer];
          return {buffer, kDentsBuffer};
      }()) {}

int EntryReader::Next(const char*& name, unsigned char& type) {
    for (;;) {
        while (offset_ < got_) {
            const auto* e = reinterpret_cast<const dirent64*>(buffer_.data() + offset_);
            offset_ += e->d_reclen;
            const char* n = e->d_name;
            // "." and ".." are not listed: nothing here needs them, and a walk
            // that forgot to skip them would never end.
            if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
            name = n;
            type = e->d_type;
            return 1;
        }
        if (!more_) return 0;
        const ssize_t got = getdents64(fd_, buffer_.data(), buffer_.size());
        if (got < 0) return -1;
        if (got == 0) return 0;
        got_ = static_cast<size_t>(got);
        offset_ = 0;
        // Where the file system fills each read as far as it can, a read that
        // left room for the longest entry was the last: that saves one call
        // per folder.
        more_ = !shortReadIsEnd_ || got_ + kLongestDirent > buffer_.size();
    }
}

bool Classify(int dirFd, std::string_view dirHost, bool checkSystemDir, const char* name,
              unsigned char type, uint8_t& attrib) {
    attrib = name[0] == '.' ? kAttrHidden : 0;
    struct stat st;
    if (type == DT_UNKNOWN) {
        if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
        type = S_ISLNK(st.st_mode)   ? DT_LNK
               : S_ISDIR(st.st_mode) ? DT_DIR
               : S_ISREG(st.st_mode) ? DT_REG
                                     : DT_FIFO;
    }
    if (type == DT_LNK) {
        // A link to a directory would let the walk loop or leave the drive. A
        // link to a device, FIFO or socket is a system entry, as the device
        // itself is; a link to a file or to nothing is an ordinary file.
        if (fstatat(dirFd, name, &st, 0) != 0) return true;
        if (S_ISDIR(st.st_mode)) return false;
        if (!S_ISREG(st.st_mode)) attrib |= kAttrSystem;
        return true;
    }
    if (type == DT_DIR) {
        attrib |= kAttrSubdir;
        if (checkSystemDir && State().systemDirs.count(JoinHost(dirHost, name)) != 0) {
            attrib |= kAttrSystem;
        }
    } else if (type != DT_REG) {
        attrib |= kAttrSystem;  // device, FIFO, socket
    }
    return true;
}

}  // namespace internal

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
    int fd = open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) {
        host = internal::ResolveHost(dir.drive, dir.parts);
        fd = open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (fd < 0) return kPathNotFound;
    const internal::Descriptor guard(fd);

    const Wildcard matcher(wild);
    const bool checkSystemDir = internal::State().systemDirParents.count(host) != 0;
    auto state = std::make_shared<FindState>();
    internal::EntryReader reader(fd, host);
    const char* name = nullptr;
    unsigned char type = 0;
    for (int rc; (rc = reader.Next(name, type)) != 0;) {
        if (rc < 0) return kPathNotFound;  // an unreadable directory lists nothing
        // Cheapest tests first: the name, then what the entry is.
        if (name[0] == '.' && !(mask & kAttrHidden)) continue;
        // The DOS name has no ISO 9660 version suffix.
        int version = 0;
        const std::string_view nameView = WithoutVersion(name, &version);
        // No DOS path can name an entry whose name holds a backslash.
        if (nameView.find('\\') != std::string_view::npos) continue;
        if (!matcher.Match(nameView)) continue;
        uint8_t attrib = 0;
        if (!internal::Classify(fd, host, checkSystemDir, name, type, attrib)) continue;
        if ((attrib & kSpecialBits & ~mask) != 0) continue;
        state->items.push_back({static_cast<uint32_t>(state->names.size()),
                                static_cast<uint32_t>(nameView.size()), attrib, version});
        state->names.append(nameView);
    }
    if (state->items.empty()) return kNoMoreFiles;

    const FindState& s = *state;
    // Entries of one DOS name ("X" beside "X;1", or versions of it) are
    // listed once: the one a look-up of the name finds, which is the entry
    // without a suffix, else the highest version.
    const auto preferred = [](const FindState::Item& a, const FindState::Item& b) {
        return (a.version == 0) != (b.version == 0) ? a.version == 0 : a.version > b.version;
    };
    std::sort(state->items.begin(), state->items.end(),
              [&](const FindState::Item& a, const FindState::Item& b) {
                  const int order = CompareNames(s.Name(a), s.Name(b));
                  if (order != 0) return order < 0;
                  return preferred(a, b);
              });
    state->items.erase(std::unique(state->items.begin(), state->items.end(),
                                   [&s](const FindState::Item& a, const FindState::Item& b) {
                                       return s.Name(a) == s.Name(b);
                                   }),
                       state->items.end());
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
