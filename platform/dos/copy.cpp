// COPY of one file, in-process: the target is written beside itself and
// renamed into place, keeping the source's permission bits and times.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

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
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        error = std::string(fromDos) + ": " + internal::ErrorText(errno);
        return false;
    }
    struct stat src;
    if (fstat(in, &src) != 0 || !S_ISREG(src.st_mode)) {
        error = std::string(fromDos) + ": not a file";
        close(in);
        return false;
    }
    struct stat dst;
    if (stat(to.c_str(), &dst) == 0 && dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) {
        // DOS refused this too; copying would empty the file.
        error = "File cannot be copied onto itself";
        close(in);
        return false;
    }
    internal::BesideFile out;
    if (!internal::CreateBeside(to, static_cast<int>(src.st_mode & 0777), false, out, error)) {
        error = std::string(toDos) + ": " + error;
        close(in);
        return false;
    }
    // The permission bits are the source's exactly, whatever the umask says,
    // so programs stay executable.
    bool ok = fchmod(out.fd, src.st_mode & 0777) == 0;
    std::vector<char> buf(256 * 1024);
    while (ok) {
        const ssize_t n = read(in, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = std::string(fromDos) + ": " + internal::ErrorText(errno);
            ok = false;
            break;
        }
        if (n == 0) break;
        if (!internal::WriteAll(out.fd, buf.data(), static_cast<size_t>(n))) {
            error = std::string(toDos) + ": " + internal::ErrorText(errno);
            ok = false;
        }
    }
    close(in);
    if (ok) {
        // COPY kept the file's date and time.
        const struct timespec times[2] = {src.st_atim, src.st_mtim};
        futimens(out.fd, times);
    }
    if (!ok) {
        internal::AbandonBeside(out);
        return false;
    }
    if (!internal::CommitBeside(out, error)) {
        error = std::string(toDos) + ": " + error;
        return false;
    }
    return true;
}

}  // namespace dos
