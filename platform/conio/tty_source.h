// The key decoder's bytes from the terminal.
#pragma once

#include <cstddef>

#include "conio/keys.h"

namespace conio {

/// Bytes read from the terminal `fd`. While it waits, a request to draw the
/// screen again (RedrawWakeFd) runs `onRedraw`, when given, and the wait goes
/// on.
class TtySource : public ByteSource {
public:
    TtySource(int fd, void (*onRedraw)(void*), void* context)
        : fd_(fd), onRedraw_(onRedraw), context_(context) {}

    int Read(int timeoutMs) override;

private:
    int fd_;
    void (*onRedraw_)(void*);
    void* context_;
    char buffer_[64];
    size_t len_ = 0, pos_ = 0;
};

}  // namespace conio
