// DOS text files: CR LF on disk, LF in memory, fgets-style reads in pieces of
// a given size, Ctrl-Z as the end of the data where asked. Writing and
// appending go beside the file and rename into place on Close, so the file is
// whole, old or new, whatever happens before.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "dos/internal.h"

namespace dos {

namespace {
constexpr size_t kBufferSize = 64 * 1024;
constexpr char kCtrlZ = 0x1A;

// Writes all of `data` at `offset`. False on any error.
bool WriteAllAt(int fd, std::string_view data, off_t offset) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n =
            pwrite(fd, data.data() + done, data.size() - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Makes sure that the file can hold `end` bytes without the disk running out
// while they are written: the blocks past its present end are allocated (or,
// where the file system cannot allocate ahead, written as zeros) before any
// byte of it changes. A text no longer than the file goes into blocks it
// already has. False, with the file as it was, when the room is not there.
bool Reserve(int fd, off_t end) {
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    const off_t size = st.st_size;
    if (end <= size) return true;
    int rc;
    while ((rc = fallocate(fd, 0, size, end - size)) != 0 && errno == EINTR) {
    }
    if (rc == 0) return true;
    bool ok = false;
    if (errno == EOPNOTSUPP || errno == ENOSYS) {
        const std::string zeros(static_cast<size_t>(std::min<off_t>(end - size, kBufferSize)),
                                '\0');
        ok = true;
        for (off_t at = size; ok && at < end; at += static_cast<off_t>(zeros.size())) {
            const auto n = static_cast<size_t>(std::min<off_t>(end - at, kBufferSize));
            ok = WriteAllAt(fd, std::string_view(zeros).substr(0, n), at);
        }
    }
    // Whatever was added is taken back: the file keeps its old length.
    if (!ok && ftruncate(fd, size) != 0) return false;
    return ok;
}

// How many of the `size` bytes at `data` come before the first CR, LF or (when
// it ends the data) Ctrl-Z: the bytes a read takes as they stand.
size_t PlainBytes(const char* data, size_t size, bool ctrlZEnds) {
    const auto before = [data](const void* hit, size_t none) {
        return hit ? static_cast<size_t>(static_cast<const char*>(hit) - data) : none;
    };
    size_t n = before(std::memchr(data, '\n', size), size);
    n = before(std::memchr(data, '\r', n), n);
    if (ctrlZEnds) n = before(std::memchr(data, kCtrlZ, n), n);
    return n;
}

// Finds the first Ctrl-Z of the open file `fd`: `at` is its offset (-1 when
// there is none) and `rest` the bytes from it to the end. False on a read
// error.
bool FromFirstCtrlZ(int fd, off_t& at, std::string& rest) {
    at = -1;
    rest.clear();
    std::string buffer(kBufferSize, '\0');
    for (off_t offset = 0;;) {
        const ssize_t n = pread(fd, buffer.data(), buffer.size(), offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        const std::string_view piece(buffer.data(), static_cast<size_t>(n));
        if (at < 0) {
            const size_t z = piece.find(kCtrlZ);
            if (z != std::string_view::npos) {
                at = offset + static_cast<off_t>(z);
                rest.append(piece.substr(z));
            }
        } else {
            rest.append(piece);
        }
        offset += n;
    }
}

}  // namespace

struct TextFile::Impl {
    bool open = false;  // kept after Close so that Error() still answers
    Mode mode = Mode::kRead;
    bool ctrlZEnds = false;
    bool error = false;
    bool atEnd = false;       // end of file or Ctrl-Z: every later read finds it again
    internal::Descriptor fd;  // kRead; kWrite and kAppend in place
    // kWrite and kAppend: beside the file, or through the file's own name when
    // its folder takes no new file (then `fd` is the file and `base` where the
    // new bytes go).
    bool inPlace = false;
    off_t base = 0;
    // kAppend to a text with a Ctrl-Z: DOS reads no further, so the new text
    // goes before the first one, and the Ctrl-Z with whatever follows it is
    // written again after the new text.
    std::string afterCtrlZ;
    internal::BesideFile beside;
    std::string buffer;  // read: bytes not yet taken; write: bytes not yet written
    size_t pos = 0;
    uint64_t hostRead = 0;  // read: bytes read from the file since the open

    bool OpenRead(const std::string& host);
    bool OpenWrite(const std::string& host);

    // Refills the read buffer; false at the end or on an error.
    bool Fill() {
        if (atEnd) return false;
        buffer.resize(kBufferSize);
        pos = 0;
        for (;;) {
            const ssize_t n = read(fd.get(), buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                error = true;
                buffer.clear();
                return false;
            }
            buffer.resize(static_cast<size_t>(n));
            hostRead += static_cast<uint64_t>(n);
            if (n == 0) atEnd = true;
            return n > 0;
        }
    }
    // The next byte, or -1 at the end of the data.
    int Peek() {
        if (pos >= buffer.size() && !Fill()) return -1;
        const char c = buffer[pos];
        if (ctrlZEnds && c == kCtrlZ) {
            atEnd = true;
            buffer.clear();
            pos = 0;
            return -1;
        }
        return static_cast<unsigned char>(c);
    }
    // Writes the buffer beside the file. In place everything waits for Close,
    // so that an abandoned write leaves the file as it was.
    bool FlushOut() {
        if (!buffer.empty() && !internal::WriteAll(beside.fd.get(), buffer.data(), buffer.size())) {
            error = true;
        }
        buffer.clear();
        return !error;
    }
    // Writes everything through the file's own name and makes it durable.
    // Nothing is written before the disk has room for the whole new text, so
    // a full disk leaves the old file as it was; a failed append cuts the file
    // back to its old end.
    bool CommitInPlace() {
        const int out = fd.get();
        bool ok =
            Reserve(out, base + static_cast<off_t>(buffer.size())) && WriteAllAt(out, buffer, base);
        if (ok && mode == Mode::kWrite) {
            ok = ftruncate(out, base + static_cast<off_t>(buffer.size())) == 0;
        }
        if (ok) ok = fsync(out) == 0;
        if (!ok && mode == Mode::kAppend && ftruncate(out, base) == 0) {
            if (!afterCtrlZ.empty()) (void)WriteAllAt(out, afterCtrlZ, base);
            (void)fsync(out);
        }
        if (fd.close() != 0) ok = false;
        return ok;
    }
    void Release() {
        fd.reset();
        internal::AbandonBeside(beside);
        buffer.clear();
        buffer.shrink_to_fit();
    }
};

bool TextFile::Impl::OpenRead(const std::string& host) {
    struct stat st;
    fd.reset(internal::OpenRegularForReading(host, st));
    return static_cast<bool>(fd);
}

bool TextFile::Impl::OpenWrite(const std::string& host) {
    struct stat st;
    bool exists = lstat(host.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return false;
    const bool regular = exists && S_ISREG(st.st_mode);
    // A folder, device, FIFO or socket is never written.
    if (exists && !regular && !S_ISLNK(st.st_mode)) return false;

    // The file's own permission decides, as opening it for writing does: a
    // file that cannot be opened for writing stays untouched.
    internal::Descriptor own;
    if (regular) {
        own.reset(::open(host.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!own) return false;
        if (fstat(own.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    }
    // Appending starts from the old text. A link is read through (and then
    // replaced by the extended file); one that names no file counts as a
    // missing file.
    internal::Descriptor old;
    off_t ctrlZAt = -1;
    if (mode == Mode::kAppend && exists) {
        struct stat named;
        old.reset(regular ? ::open(host.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)
                          : internal::OpenRegularForReading(host, named));
        if (!old && !regular && errno != ENOENT) return false;
        if (old && !FromFirstCtrlZ(old.get(), ctrlZAt, afterCtrlZ)) return false;
    }

    std::string reason;
    if ((!regular || mode == Mode::kWrite || old) &&
        internal::CreateBeside(host, regular ? static_cast<int>(st.st_mode & 07777) : 0666, beside,
                               reason)) {
        // The new file is the old one's heir: the same permission bits, owner
        // and group. A file system that refuses to change modes (FAT through
        // FUSE) may keep the bits it made the file with, as long as they
        // grant nothing the old file did not. When they cannot be kept it is
        // written in place instead.
        bool ok = true;
        if (regular) {
            struct stat made;
            const bool modeSet = fchmod(beside.fd.get(), st.st_mode & 07777) == 0;
            ok = fstat(beside.fd.get(), &made) == 0 &&
                 (modeSet || (made.st_mode & 07777 & ~st.st_mode) == 0) &&
                 ((made.st_uid == st.st_uid && made.st_gid == st.st_gid) ||
                  fchown(beside.fd.get(), st.st_uid, st.st_gid) == 0);
        }
        bool readFailed = false;
        if (ok && old) ok = internal::CopyData(old.get(), beside.fd.get(), readFailed);
        if (ok && ctrlZAt >= 0) {
            // What the copy holds from the first Ctrl-Z on is taken off; the
            // new text is written in its place, and it after the new text.
            ok = ftruncate(beside.fd.get(), ctrlZAt) == 0 &&
                 lseek(beside.fd.get(), ctrlZAt, SEEK_SET) == ctrlZAt;
        }
        old.reset();
        if (ok) return true;
        internal::AbandonBeside(beside);
    }
    old.reset();
    if (!own) return false;
    // The folder takes no new file: the file is written through its own name,
    // all of it at Close.
    inPlace = true;
    fd = std::move(own);
    base = mode != Mode::kAppend ? 0 : ctrlZAt >= 0 ? ctrlZAt : st.st_size;
    return true;
}

TextFile::TextFile() = default;

TextFile::~TextFile() { Abandon(); }

bool TextFile::Open(std::string_view dosPath, Mode mode, bool ctrlZEnds) {
    // One file at a time: opening an open TextFile is refused and the open
    // file stays as it is.
    if (IsOpen()) return false;
    impl_.reset();
    std::string host;
    if (!ToHostPath(dosPath, host)) return false;
    auto impl = std::make_unique<Impl>();
    impl->mode = mode;
    impl->ctrlZEnds = ctrlZEnds;
    if (!(mode == Mode::kRead ? impl->OpenRead(host) : impl->OpenWrite(host))) return false;
    impl->open = true;
    impl_ = std::move(impl);
    return true;
}

bool TextFile::IsOpen() const { return impl_ && impl_->open; }

bool TextFile::ReadLine(std::string& line, size_t max) {
    line.clear();
    // A piece of one byte holds no character (fgets would return an empty
    // text forever); it reads nothing.
    if (!IsOpen() || impl_->mode != Mode::kRead || max <= 1) return false;
    Impl& f = *impl_;
    while (line.size() < max - 1) {
        if (f.pos >= f.buffer.size() && !f.Fill()) break;
        // Ordinary bytes are taken in one piece, up to the next byte that
        // needs a look of its own (a line end, or a Ctrl-Z that ends the
        // data), so a long line costs a copy, not a step per byte.
        const char* from = f.buffer.data() + f.pos;
        const size_t scan = std::min(f.buffer.size() - f.pos, max - 1 - line.size());
        const size_t plain = PlainBytes(from, scan, f.ctrlZEnds);
        line.append(from, plain);
        f.pos += plain;
        if (plain == scan) continue;
        int c = f.Peek();
        if (c < 0) break;
        ++f.pos;
        if (c == '\r' && f.Peek() == '\n') {
            // CR LF is one line feed, counted once against the piece size.
            ++f.pos;
            c = '\n';
        }
        line.push_back(static_cast<char>(c));
        if (c == '\n') break;
    }
    if (f.error) return false;
    return !line.empty();
}

uint64_t TextFile::BytesRead() const { return impl_ ? impl_->hostRead : 0; }

bool TextFile::Write(std::string_view text) {
    if (!IsOpen() || impl_->mode == Mode::kRead) return false;
    Impl& f = *impl_;
    if (f.error) return false;
    for (const char c : text) {
        if (c == '\n') f.buffer.push_back('\r');
        f.buffer.push_back(c);
    }
    if (!f.inPlace && f.buffer.size() >= kBufferSize) return f.FlushOut();
    return true;
}

bool TextFile::Close() {
    if (!IsOpen()) return false;
    Impl* f = impl_.get();
    f->open = false;
    bool ok = !f->error;
    if (f->mode == Mode::kRead) {
        if (f->fd.close() != 0) ok = false;
    } else if (!ok) {
        // A write that failed changes nothing: the old file stays whole.
    } else {
        f->buffer += f->afterCtrlZ;
        if (f->inPlace) {
            ok = f->CommitInPlace();
        } else {
            std::string error;
            ok = f->FlushOut() && internal::CommitBeside(f->beside, error);
        }
    }
    f->Release();
    f->error = !ok;
    return ok;
}

void TextFile::Abandon() {
    if (!IsOpen()) return;
    impl_->open = false;
    impl_->Release();
}

bool TextFile::Error() const { return impl_ && impl_->error; }

}  // namespace dos
