// DOS text files: CR LF on disk, LF in memory, fgets-style reads in pieces of
// a given size, Ctrl-Z as the end of the data where asked.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "dos/internal.h"

namespace dos {

namespace {
constexpr size_t kBufferSize = 64 * 1024;
constexpr char kCtrlZ = 0x1A;
}  // namespace

struct TextFile::Impl {
    bool open = false;  // kept after Close so that Error() still answers
    Mode mode = Mode::kRead;
    bool ctrlZEnds = false;
    bool error = false;
    bool atEnd = false;  // end of file or Ctrl-Z: every later read finds it again
    int fd = -1;
    internal::BesideFile beside;  // kWrite
    std::string buffer;           // read: bytes not yet taken; write: bytes not yet written
    size_t pos = 0;

    // Refills the read buffer; false at the end or on an error.
    bool Fill() {
        if (atEnd) return false;
        buffer.resize(kBufferSize);
        pos = 0;
        for (;;) {
            const ssize_t n = read(fd, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                error = true;
                buffer.clear();
                return false;
            }
            buffer.resize(static_cast<size_t>(n));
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
    bool FlushOut() {
        const int out = mode == Mode::kWrite ? beside.fd : fd;
        if (!buffer.empty() && !internal::WriteAll(out, buffer.data(), buffer.size())) {
            error = true;
        }
        buffer.clear();
        return !error;
    }
};

TextFile::TextFile() = default;

TextFile::~TextFile() { Close(); }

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
    if (mode == Mode::kRead) {
        impl->fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st;
        if (impl->fd >= 0 && (fstat(impl->fd, &st) != 0 || S_ISDIR(st.st_mode))) {
            close(impl->fd);
            impl->fd = -1;
        }
        if (impl->fd < 0) return false;
    } else if (mode == Mode::kAppend) {
        impl->fd = open(host.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        if (impl->fd < 0) return false;
    } else {
        std::string error;
        if (!internal::CreateBeside(host, 0666, true, impl->beside, error)) return false;
    }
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

bool TextFile::Write(std::string_view text) {
    if (!IsOpen() || impl_->mode == Mode::kRead) return false;
    Impl& f = *impl_;
    if (f.error) return false;
    for (const char c : text) {
        if (c == '\n') f.buffer.push_back('\r');
        f.buffer.push_back(c);
    }
    if (f.buffer.size() >= kBufferSize) return f.FlushOut();
    return true;
}

bool TextFile::Close() {
    if (!IsOpen()) return false;
    Impl* f = impl_.get();
    f->open = false;
    bool ok = !f->error;
    if (f->mode == Mode::kRead) {
        if (close(f->fd) != 0) ok = false;
    } else if (f->mode == Mode::kAppend) {
        ok = f->FlushOut() && ok;
        if (fsync(f->fd) != 0 && errno != EINVAL) ok = false;
        if (close(f->fd) != 0) ok = false;
    } else {
        ok = f->FlushOut() && ok;
        std::string error;
        if (ok) {
            ok = internal::CommitBeside(f->beside, error);
        } else {
            internal::AbandonBeside(f->beside);  // the old file stays whole
        }
    }
    f->buffer.clear();
    f->buffer.shrink_to_fit();
    f->error = !ok;
    return ok;
}

bool TextFile::Error() const { return impl_ && impl_->error; }

}  // namespace dos
