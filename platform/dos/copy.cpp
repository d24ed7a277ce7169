// COPY of one file, in-process: the target is written beside itself and
// renamed into place, with the source's permission bits as the umask lets
// them through (a program made executable), and the source's times. The data is copied as the
// system's own copy does it: cloned where the file system can share it, else copied by the kernel,
// else through a buffer; the holes of a sparse file stay holes.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <vector>

#include "dos/internal.h"

namespace dos {
namespace {

// At most this much is given to the kernel at a time, so that a signal ends
// a copy of a large file promptly.
constexpr off_t kKernelChunk = off_t{64} << 20;
constexpr size_t kBufferSize = 256 * 1024;

// Copies `length` bytes at `offset` (or up to the end of the data when the
// source shrinks) through a buffer. False on an error, with errno set and
// `readFailed` saying which side failed.
bool CopyThroughBuffer(int in, int out, off_t offset, off_t length, std::vector<char>& buffer,
                       bool& readFailed) {
    if (buffer.empty()) buffer.resize(kBufferSize);
    while (length > 0) {
        const size_t want = static_cast<size_t>(std::min<off_t>(length, kBufferSize));
        const ssize_t n = pread(in, buffer.data(), want, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            readFailed = true;
            return false;
        }
        if (n == 0) return true;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w =
                pwrite(out, buffer.data() + done, static_cast<size_t>(n - done), offset + done);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                if (w == 0) errno = EIO;
                return false;
            }
            done += w;
        }
        offset += n;
        length -= n;
    }
    return true;
}

// Copies one stretch of data. The kernel copies it while it can; from the
// first refusal on (another file system, a file system that cannot) the
// buffer does the rest, and tells a real error apart.
bool CopyStretch(int in, int out, off_t offset, off_t length, bool& kernel,
                 std::vector<char>& buffer, bool& readFailed) {
    while (kernel && length > 0) {
        loff_t from = offset, to = offset;
        const ssize_t n = copy_file_range(in, &from, out, &to,
                                          static_cast<size_t>(std::min(length, kKernelChunk)), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            kernel = false;
            break;
        }
        if (n == 0) return true;  // the source ended early
        offset += n;
        length -= n;
    }
    return CopyThroughBuffer(in, out, offset, length, buffer, readFailed);
}

// Copies the whole of `in` (of `size` bytes when opened) to the new file
// `out`. False on an error, with errno set and `readFailed` saying which side
// failed.
bool CopyContents(int in, int out, off_t size, bool& readFailed) {
    readFailed = false;
    // A clone shares the data (and the holes): nothing is copied at all.
    if (size > 0 && ioctl(out, FICLONE, in) == 0) return true;
    constexpr off_t kToTheEnd = std::numeric_limits<off_t>::max();
    bool kernel = true;
    std::vector<char> buffer;
    for (off_t offset = 0;;) {
        // The next stretch of data, up to the next hole; the holes between
        // stretches are left unwritten and stay holes.
        off_t data = lseek(in, offset, SEEK_DATA);
        off_t hole = kToTheEnd;
        if (data < 0) {
            if (errno == ENXIO) break;  // nothing but a hole up to the end
            data = offset;              // holes unknown here: all of it is data
        } else {
            hole = lseek(in, data, SEEK_HOLE);
            if (hole <= data) hole = kToTheEnd;
        }
        if (!CopyStretch(in, out, data, hole - data, kernel, buffer, readFailed)) return false;
        if (hole == kToTheEnd) break;
        offset = hole;
    }
    // The new file ends where the source does: after a last hole, or where a
    // file that shrank meanwhile now ends. Only a size that differs is set:
    // some file systems (FAT through FUSE) refuse a truncate to the size the
    // file already has.
    struct stat now, written;
    if (fstat(in, &now) != 0) {
        readFailed = true;
        return false;
    }
    if (fstat(out, &written) != 0) return false;
    return written.st_size == now.st_size || ftruncate(out, now.st_size) == 0;
}

// True when the file's content is a program: an ELF executable or a script
// that names its interpreter ("#!").
bool IsProgram(int in) {
    char head[4];
    ssize_t n;
    do {
        n = pread(in, head, sizeof head, 0);
    } while (n < 0 && errno == EINTR);
    if (n >= 4 && head[0] == '\x7f' && head[1] == 'E' && head[2] == 'L' && head[3] == 'F') {
        return true;
    }
    return n >= 2 && head[0] == '#' && head[1] == '!';
}

// The permission bits the copy is made with (the umask applies after). A
// program is executable wherever it is readable, whatever the source says:
// media without Unix modes (a plain ISO 9660 CD, FAT) give every file the
// same bits, and DOS had no execute bit to keep.
int TargetMode(int in, mode_t sourceMode) {
    int mode = static_cast<int>(sourceMode & 0777);
    if (IsProgram(in)) mode |= (mode & 0444) >> 2;
    return mode;
}

}  // namespace

bool CopyFile(std::string_view fromDos, std::string_view toDos, std::string& error) {
    std::string from, to;
    if (!ToHostPath(fromDos, from)) {
        error = std::string(fromDos) + ": no such drive";
        return false;
    }
    if (!ToHostPath(toDos, to)) {
        error = std::string(toDos) + ": no such drive";
        return false;
    }
    // Only a regular file is copied; a FIFO or device (or a link to one) is
    // refused without waiting on it.
    struct stat src;
    internal::Descriptor source(internal::OpenRegularForReading(from, src));
    const int in = source.get();
    if (!source) {
        error = std::string(fromDos) + ": " +
                (errno == EINVAL ? std::string("not a file") : internal::ErrorText(errno));
        return false;
    }
    struct stat dst;
    if (stat(to.c_str(), &dst) == 0 && dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) {
        // COPY refuses this too; copying would empty the file.
        error = "File cannot be copied onto itself";
        return false;
    }
    // The new file takes the source's permission bits through the umask, as
    // any program's new file does, so programs stay executable without a
    // disk's loose bits making them writable for everyone.
    internal::BesideFile out;
    if (!internal::CreateBeside(to, TargetMode(in, src.st_mode), out, error)) {
        error = std::string(toDos) + ": " + error;
        return false;
    }
    bool readFailed = false;
    const bool ok = CopyContents(in, out.fd.get(), src.st_size, readFailed);
    if (!ok) error = std::string(readFailed ? fromDos : toDos) + ": " + internal::ErrorText(errno);
    source.reset();  // read-only: nothing of the copy depends on its close
    if (!ok) {
        internal::AbandonBeside(out);
        return false;
    }
    // COPY keeps the file's date and time. A time that cannot be set leaves
    // the copy whole and correct (only its date differs), so it does not fail
    // the copy; a disk that cannot write the inode fails the sync below.
    const struct timespec times[2] = {src.st_atim, src.st_mtim};
    (void)futimens(out.fd.get(), times);
    if (!internal::CommitBeside(out, error)) {
        error = std::string(toDos) + ": " + error;
        return false;
    }
    return true;
}

}  // namespace dos
