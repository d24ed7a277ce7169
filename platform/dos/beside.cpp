// Files written beside their target under a temporary name and renamed into
// place once complete: a failed write never leaves a cut-short file.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dos/internal.h"

namespace dos {

namespace {

// The temporary files being written, for RemoveUnfinishedFiles: a fixed
// table of folder handles and short names, so that a signal handler can
// remove them without allocating or locking.
constexpr int kUnfinishedSlots = 32;
constexpr size_t kTempNameMax = 64;
enum SlotState : int { kSlotFree, kSlotFilling, kSlotNamed };
struct UnfinishedSlot {
    std::atomic<int> state{kSlotFree};
    int dirFd = -1;
    char name[kTempNameMax];
};
static_assert(std::atomic<int>::is_always_lock_free);
UnfinishedSlot g_unfinished[kUnfinishedSlots];

// Records `name` in the folder `dirFd` before the file is made; -1 when the
// table is full.
int RegisterUnfinished(int dirFd, const std::string& name) {
    if (name.size() >= kTempNameMax) return -1;
    for (int i = 0; i < kUnfinishedSlots; ++i) {
        int expected = kSlotFree;
        if (g_unfinished[i].state.compare_exchange_strong(expected, kSlotFilling)) {
            g_unfinished[i].dirFd = dirFd;
            std::memcpy(g_unfinished[i].name, name.c_str(), name.size() + 1);
            g_unfinished[i].state.store(kSlotNamed, std::memory_order_release);
            return i;
        }
    }
    return -1;
}

void ClearUnfinished(int& slot) {
    if (slot >= 0) g_unfinished[slot].state.store(kSlotFree, std::memory_order_release);
    slot = -1;
}

// Temporary files are named ".KIND~PID-N.tmp": short, whatever the length of
// the name they stand in for, so that any file whose own name and path fit
// can be written; hidden from DOS listings; and telling which program (KIND)
// and which process made them, so that a later run can clear what a killed
// one left.
constexpr size_t kKindMax = 16;

std::string& Kind() {
    static std::string kind = [] {
        std::string k;
        for (const char* p = program_invocation_short_name; *p && k.size() < kKindMax; ++p) {
            const char c = *p;
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                c == '_') {
                k += c;
            }
        }
        return k.empty() ? std::string("dos") : k;
    }();
    return kind;
}

std::string TemporaryName(unsigned counter) {
    return "." + Kind() + "~" + std::to_string(getpid()) + "-" + std::to_string(counter) + ".tmp";
}

// The process that made a temporary name of this program's kind; 0 for any
// other name.
pid_t OwnerOfTemporary(std::string_view name) {
    const std::string& kind = Kind();
    if (name.size() < kind.size() + 8 || name[0] != '.' || name.substr(1, kind.size()) != kind ||
        name[kind.size() + 1] != '~' || !name.ends_with(".tmp")) {
        return 0;
    }
    std::string_view rest = name.substr(kind.size() + 2, name.size() - kind.size() - 6);
    const size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash + 1 == rest.size() || dash > 9)
        return 0;
    const auto digits = [](std::string_view d) {
        return d.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (!digits(rest.substr(0, dash)) || !digits(rest.substr(dash + 1))) return 0;
    return static_cast<pid_t>(std::stol(std::string(rest.substr(0, dash))));
}

// Removes from the folder the temporary files of this program's kind that a
// process which no longer exists left behind (killed while it wrote): regular
// files of this user only, nothing else. Each folder is looked at once per run.
std::mutex g_clearedMutex;
std::set<std::pair<dev_t, ino_t>> g_cleared;  // folders already looked at

void RemoveLitter(int dirFd, const std::string& dirHost) {
    struct stat dir;
    if (fstat(dirFd, &dir) != 0) return;
    {
        std::lock_guard lock(g_clearedMutex);
        if (!g_cleared.emplace(dir.st_dev, dir.st_ino).second) return;
    }
    const internal::Descriptor folder(openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return;  // a folder that cannot be listed keeps what it holds
    const int fd = folder.get();
    internal::EntryReader entries(fd, dirHost);
    const char* name = nullptr;
    unsigned char type = 0;
    while (entries.Next(name, type) == 1) {
        if (name[0] != '.' || (type != DT_REG && type != DT_UNKNOWN)) continue;
        const pid_t owner = OwnerOfTemporary(name);
        if (owner <= 0 || owner == getpid()) continue;
        if (kill(owner, 0) == 0 || errno != ESRCH) continue;  // still running, or not ours to ask
        struct stat st;
        if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != geteuid()) {
            continue;
        }
        unlinkat(fd, name, 0);
    }
}

// Writes the text of the finished temporary file `temp` over the file
// `target` in the folder `dirFd`, for a file system that refuses to rename
// over an existing name. The target stays the same file (a link there is
// refused, never followed). Room is taken first: the part beyond the
// target's present end is written before any of its bytes is touched, so a
// full disk leaves it as it was. The target is cut only when the new text is
// shorter. False, with the reason, when it could not be written; the caller
// then removes the temporary file as for any failed commit.
bool RewriteInPlace(int dirFd, const std::string& temp, const std::string& target,
                    std::string& error) {
    const internal::Descriptor in(openat(dirFd, temp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!in) {
        error = internal::ErrorText(errno);
        return false;
    }
    internal::Descriptor out(
        openat(dirFd, target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    bool ok = static_cast<bool>(out);
    struct stat from;
    struct stat to;
    if (ok && (fstat(in.get(), &from) != 0 || fstat(out.get(), &to) != 0)) ok = false;
    if (!ok) {
        error = internal::ErrorText(errno);
    } else if (!S_ISREG(to.st_mode)) {
        ok = false;
        error = "not a file";
    }
    std::vector<char> buf;
    // Copies [begin, end) of the new text to the same place in the target.
    const auto copyRange = [&](off_t begin, off_t end) {
        buf.resize(256 * 1024);
        while (begin < end) {
            const size_t want = static_cast<size_t>(std::min<off_t>(end - begin, buf.size()));
            const ssize_t n = pread(in.get(), buf.data(), want, begin);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                if (n == 0) errno = EIO;  // the finished text is shorter than it was
                return false;
            }
            for (size_t done = 0; done < static_cast<size_t>(n);) {
                const ssize_t w =
                    pwrite(out.get(), buf.data() + done, static_cast<size_t>(n) - done,
                           begin + static_cast<off_t>(done));
                if (w < 0 && errno == EINTR) continue;
                if (w <= 0) {
                    if (w == 0) errno = ENOSPC;
                    return false;
                }
                done += static_cast<size_t>(w);
            }
            begin += n;
        }
        return true;
    };
    if (ok) {
        const off_t keep = std::min(from.st_size, to.st_size);
        ok = copyRange(keep, from.st_size) && copyRange(0, keep) &&
             (from.st_size >= to.st_size || ftruncate(out.get(), from.st_size) == 0) &&
             fsync(out.get()) == 0;
        if (!ok) error = internal::ErrorText(errno);
    }
    if (out.close() != 0 && ok) {
        ok = false;
        error = internal::ErrorText(errno);
    }
    if (ok) unlinkat(dirFd, temp.c_str(), 0);
    return ok;
}

}  // namespace

void RemoveUnfinishedFiles() noexcept {
    for (UnfinishedSlot& slot : g_unfinished) {
        if (slot.state.load(std::memory_order_acquire) == kSlotNamed) {
            unlinkat(slot.dirFd, slot.name, 0);
        }
    }
}

void SetTemporaryKind(std::string_view kind) {
    std::string k;
    for (const char c : kind) {
        if (k.size() < kKindMax && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                    (c >= '0' && c <= '9') || c == '_')) {
            k += c;
        }
    }
    Kind() = k.empty() ? std::string("dos") : k;
    // Another kind has other litter: every folder is looked at again.
    std::lock_guard lock(g_clearedMutex);
    g_cleared.clear();
}

}  // namespace dos

namespace dos::internal {

std::string ErrorText(int err) { return std::strerror(err); }

int OpenRegularForReading(const std::string& hostPath, struct stat& st) {
    // Without blocking: opening a FIFO waits for a writer, a device may never
    // end. A link is followed to what it names.
    Descriptor fd(open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return -1;
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        fd.reset();
        errno = EINVAL;
        return -1;
    }
    return fd.release();
}

bool CreateBeside(const std::string& hostTarget, int mode, BesideFile& file, std::string& error) {
    file = BesideFile{};
    const size_t slash = hostTarget.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : hostTarget.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? hostTarget : hostTarget.substr(slash + 1);
    // The folder is held open while the file is written: the temporary file
    // is made, renamed and removed relative to it, so its name never has to
    // fit beside the folder's path, and the working directory may change.
    Descriptor folder(open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder) {
        error = ErrorText(errno);
        return false;
    }
    const int dirFd = folder.get();
    // The name itself is replaced: a symbolic link there is never followed,
    // so a file elsewhere that it names is never written.
    struct stat st;
    if (fstatat(dirFd, base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode) &&
        !S_ISLNK(st.st_mode)) {
        error = "not a file";
        return false;
    }
    RemoveLitter(dirFd, dir);

    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temp = TemporaryName(counter++);
        // Named before it exists, so that an ending by a signal at any moment
        // finds it.
        int slot = RegisterUnfinished(dirFd, temp);
        if (slot < 0) {
            error = "too many files being written";
            return false;
        }
        // Made exclusively: a name planted in advance, a link included, is
        // never opened. The creation mode goes through the umask, as for any
        // new file.
        Descriptor fd(openat(dirFd, temp.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (!fd) {
            const int err = errno;
            ClearUnfinished(slot);
            if (err == EEXIST) continue;
            error = ErrorText(err);
            return false;
        }
        file.fd = std::move(fd);
        file.dirFd = std::move(folder);
        file.slot = slot;
        file.temp = std::move(temp);
        file.target = base;
        return true;
    }
    error = "no free temporary name";
    return false;
}

bool CopyData(int in, int out, bool& readFailed) {
    readFailed = false;
    std::vector<char> buf(256 * 1024);
    for (;;) {
        const ssize_t n = read(in, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            readFailed = true;
            return false;
        }
        if (n == 0) return true;
        if (!WriteAll(out, buf.data(), static_cast<size_t>(n))) return false;
    }
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool CommitBeside(BesideFile& file, std::string& error, bool sync) {
    if (!file.fd) {
        error = "not open";
        return false;
    }
    bool ok = !sync || fsync(file.fd.get()) == 0;
    if (!ok) error = ErrorText(errno);
    if (file.fd.close() != 0 && ok) {
        ok = false;
        error = ErrorText(errno);
    }
    const int dirFd = file.dirFd.get();
    if (ok && renameat(dirFd, file.temp.c_str(), dirFd, file.target.c_str()) != 0) {
        // A rename never refuses to replace a file with EEXIST, save on file
        // systems that cannot replace at all (some FAT drivers in user
        // space): there the finished text is written into the target itself.
        const int err = errno;
        if (err != EEXIST || !RewriteInPlace(dirFd, file.temp, file.target, error)) {
            ok = false;
            if (err != EEXIST) error = ErrorText(err);
        }
    }
    if (!ok) unlinkat(dirFd, file.temp.c_str(), 0);
    // Out of the table of unfinished files before its folder is let go.
    ClearUnfinished(file.slot);
    file = BesideFile{};
    return ok;
}

void AbandonBeside(BesideFile& file) {
    file.fd.reset();
    if (!file.temp.empty()) unlinkat(file.dirFd.get(), file.temp.c_str(), 0);
    // Out of the table of unfinished files before its folder is let go.
    ClearUnfinished(file.slot);
    file = BesideFile{};
}

}  // namespace dos::internal
