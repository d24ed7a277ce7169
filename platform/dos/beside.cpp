// Files written beside their target under a temporary name and renamed into
// place once complete: a failed write never leaves a cut-short file.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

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
    const int fd = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;  // a folder that cannot be listed keeps what it holds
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
    close(fd);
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
    const int fd = open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

bool CreateBeside(const std::string& hostTarget, int mode, BesideFile& file, std::string& error) {
    file = BesideFile{};
    const size_t slash = hostTarget.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : hostTarget.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? hostTarget : hostTarget.substr(slash + 1);
    // The folder is held open while the file is written: the temporary file
    // is made, renamed and removed relative to it, so its name never has to
    // fit beside the folder's path, and the working directory may change.
    const int dirFd = open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        error = ErrorText(errno);
        return false;
    }
    // The name itself is replaced: a symbolic link there is never followed,
    // so a file elsewhere that it names is never written.
    struct stat st;
    if (fstatat(dirFd, base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode) &&
        !S_ISLNK(st.st_mode)) {
        close(dirFd);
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
            close(dirFd);
            error = "too many files being written";
            return false;
        }
        // Made exclusively: a name planted in advance, a link included, is
        // never opened. The creation mode goes through the umask, as for any
        // new file.
        const int fd =
            openat(dirFd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0) {
            const int err = errno;
            ClearUnfinished(slot);
            if (err == EEXIST) continue;
            close(dirFd);
            error = ErrorText(err);
            return false;
        }
        file.fd = fd;
        file.dirFd = dirFd;
        file.slot = slot;
        file.temp = std::move(temp);
        file.target = base;
        return true;
    }
    close(dirFd);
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
    if (file.fd < 0) {
        error = "not open";
        return false;
    }
    bool ok = !sync || fsync(file.fd) == 0;
    if (!ok) error = ErrorText(errno);
    if (close(file.fd) != 0 && ok) {
        ok = false;
        error = ErrorText(errno);
    }
    file.fd = -1;
    if (ok && renameat(file.dirFd, file.temp.c_str(), file.dirFd, file.target.c_str()) != 0) {
        ok = false;
        error = ErrorText(errno);
    }
    if (!ok) unlinkat(file.dirFd, file.temp.c_str(), 0);
    ClearUnfinished(file.slot);
    close(file.dirFd);
    file = BesideFile{};
    return ok;
}

void AbandonBeside(BesideFile& file) {
    if (file.fd >= 0) close(file.fd);
    if (!file.temp.empty()) unlinkat(file.dirFd, file.temp.c_str(), 0);
    ClearUnfinished(file.slot);
    if (file.dirFd >= 0) close(file.dirFd);
    file = BesideFile{};
}

}  // namespace dos::internal
