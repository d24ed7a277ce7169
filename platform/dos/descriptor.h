// The one owner of a host file descriptor in the DOS layer: closes it once,
// when the owner goes, whatever path the code takes out.
#pragma once

#include <unistd.h>

#include <utility>

namespace dos::internal {

class Descriptor {
public:
    Descriptor() = default;
    /// Takes `fd` (may be -1: then it holds nothing).
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    /// Gives the descriptor up without closing it.
    int release() { return std::exchange(fd_, -1); }
    /// Closes what it holds and takes `fd` in its place.
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    /// Closes now and returns close's result (0, or -1 with errno), for a
    /// writer that must know its data reached the file.
    int close() { return fd_ >= 0 ? ::close(std::exchange(fd_, -1)) : 0; }

private:
    int fd_ = -1;
};

}  // namespace dos::internal
