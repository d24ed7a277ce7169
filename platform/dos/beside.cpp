// Files written beside their target under a temporary name and renamed into
// place once complete: a failed write never leaves a cut-short file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dos/internal.h"

namespace dos {

namespace {

// The temporary files being written, by host path, for RemoveUnfinishedFiles:
// a fixed table of names formatted in advance, so that a signal handler can
// remove them without allocating or locking.
constexpr int kUnfinishedSlots = 32;
enum SlotState : int { kSlotFree, kSlotFilling, kSlotNamed };
struct UnfinishedSlot {
    std::atomic<int> state{kSlotFree};
    char path[PATH_MAX];
};
static_assert(std::atomic<int>::is_always_lock_free);
UnfinishedSlot g_unfinished[kUnfinishedSlots];

// Records `path` (absolute) before the file is made; -1 when the table is full
// or the name does not fit.
int RegisterUnfinished(const std::string& path) {
    if (path.size() >= PATH_MAX) return -1;
    for (int i = 0; i < kUnfinishedSlots; ++i) {
        int expected = kSlotFree;
        if (g_unfinished[i].state.compare_exchange_strong(expected, kSlotFilling)) {
            std::memcpy(g_unfinished[i].path, path.c_str(), path.size() + 1);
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

}  // namespace

void RemoveUnfinishedFiles() noexcept {
    for (UnfinishedSlot& slot : g_unfinished) {
        if (slot.state.load(std::memory_order_acquire) == kSlotNamed) unlink(slot.path);
    }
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
    // The name itself is replaced: a symbolic link there is never followed,
    // so a file elsewhere that it names is never written.
    struct stat st;
    if (lstat(hostTarget.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
        error = "not a file";
        return false;
    }
    const size_t slash = hostTarget.rfind('/');
    // The folder as an absolute path: the name of the temporary file stays
    // right when the working directory changes while it is written.
    std::string dir;
    if (slash != std::string::npos) {
        dir = hostTarget.substr(0, slash + 1);
    } else if (char* cwd = getcwd(nullptr, 0)) {
        dir = JoinHost(cwd, "");
        free(cwd);
    }
    const std::string base = slash == std::string::npos ? hostTarget : hostTarget.substr(slash + 1);

    // A dot-name: the half-written file is hidden from DOS listings.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temp = dir + "." + base + "." + std::to_string(getpid()) + "." +
                           std::to_string(counter++) + ".tmp";
        // Named before it exists, so that an ending by a signal at any moment
        // finds it.
        int slot = RegisterUnfinished(temp);
        if (slot < 0) {
            error = "too many files being written";
            return false;
        }
        // Made exclusively: a name planted in advance, a link included, is
        // never opened. The creation mode goes through the umask, as for any
        // new file.
        const int fd =
            open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0) {
            const int err = errno;
            ClearUnfinished(slot);
            if (err == EEXIST) continue;
            error = ErrorText(err);
            return false;
        }
        file.fd = fd;
        file.slot = slot;
        file.temp = std::move(temp);
        file.target = hostTarget;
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

bool CommitBeside(BesideFile& file, std::string& error) {
    if (file.fd < 0) {
        error = "not open";
        return false;
    }
    bool ok = fsync(file.fd) == 0;
    if (!ok) error = ErrorText(errno);
    if (close(file.fd) != 0 && ok) {
        ok = false;
        error = ErrorText(errno);
    }
    file.fd = -1;
    if (ok && rename(file.temp.c_str(), file.target.c_str()) != 0) {
        ok = false;
        error = ErrorText(errno);
    }
    if (!ok) unlink(file.temp.c_str());
    ClearUnfinished(file.slot);
    file.temp.clear();
    return ok;
}

void AbandonBeside(BesideFile& file) {
    if (file.fd >= 0) close(file.fd);
    if (!file.temp.empty()) unlink(file.temp.c_str());
    ClearUnfinished(file.slot);
    file = BesideFile{};
}

}  // namespace dos::internal
