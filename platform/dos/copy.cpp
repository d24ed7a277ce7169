// COPY of one file, in-process: the target is written beside itself and
// renamed into place, with the source's permission bits as the umask lets
// them through, and the source's times.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "dos/internal.h"

namespace dos {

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
    const int in = internal::OpenRegularForReading(from, src);
    if (in < 0) {
        error = std::string(fromDos) + ": " +
                (errno == EINVAL ? std::string("not a file") : internal::ErrorText(errno));
        return false;
    }
    struct stat dst;
    if (stat(to.c_str(), &dst) == 0 && dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) {
        // COPY refuses this too; copying would empty the file.
        error = "File cannot be copied onto itself";
        close(in);
        return false;
    }
    // The new file takes the source's permission bits through the umask, as
    // any program's new file does, so programs stay executable without a
    // disk's loose bits making them writable for everyone.
    internal::BesideFile out;
    if (!internal::CreateBeside(to, static_cast<int>(src.st_mode & 0777), out, error)) {
        error = std::string(toDos) + ": " + error;
        close(in);
        return false;
    }
    bool readFailed = false;
    const bool ok = internal::CopyData(in, out.fd, readFailed);
    if (!ok) error = std::string(readFailed ? fromDos : toDos) + ": " + internal::ErrorText(errno);
    close(in);  // read-only: nothing of the copy depends on its result
    if (!ok) {
        internal::AbandonBeside(out);
        return false;
    }
    // COPY keeps the file's date and time. A time that cannot be set leaves
    // the copy whole and correct (only its date differs), so it does not fail
    // the copy; a disk that cannot write the inode fails the sync below.
    const struct timespec times[2] = {src.st_atim, src.st_mtim};
    (void)futimens(out.fd, times);
    if (!internal::CommitBeside(out, error)) {
        error = std::string(toDos) + ": " + error;
        return false;
    }
    return true;
}

}  // namespace dos
