// Reading the terminal's bytes, with a time limit, woken by redraw requests.
#include "conio/tty_source.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

#include "conio/signals.h"

namespace conio {

// Bytes left from an earlier read are handed out first, without polling, so a redraw request is
// noticed only once the buffer is empty. A negative timeout waits without limit.
int TtySource::Read(int timeoutMs) {
    if (pos_ < len_) return static_cast<uint8_t>(buffer_[pos_++]);
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        int wait = timeoutMs;
        // The time left is worked out anew on each pass, so signals and redraws don't extend the
        // wait: of 500 ms with 120 spent, poll gets 380.
        if (timeoutMs >= 0) {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            const long spent =
                (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
            wait = spent >= timeoutMs ? 0 : timeoutMs - static_cast<int>(spent);
        }
        const int wakeFd = onRedraw_ ? RedrawWakeFd() : -1;
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        const int ready = poll(fds, wakeFd >= 0 ? 2 : 1, wait);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return kEnd;
        }
        if (ready == 0) return kTimeout;
        // No return here: input may be ready from the same poll, and otherwise the loop waits on.
        if (wakeFd >= 0 && (fds[1].revents & POLLIN)) {
            if (TakeRedrawRequest() && onRedraw_) onRedraw_(context_);
        }
        // A hang-up still goes through read, so bytes sent before it are delivered first.
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = read(fd_, buffer_, sizeof buffer_);
            if (n > 0) {
                len_ = static_cast<size_t>(n);
                pos_ = 1;
                return static_cast<uint8_t>(buffer_[0]);
            }
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            return kEnd;  // hung up
        }
    }
}

}  // namespace conio
