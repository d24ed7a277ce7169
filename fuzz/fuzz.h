// What the fuzz targets share: a reader that takes typed values from the
// input bytes, a check that stops the run with a message, and a scratch
// folder mapped as a drive.
//
// Each target defines LLVMFuzzerTestOneInput. Built with clang's libFuzzer it
// is fuzzed (make fuzz); built with the usual compiler beside replay_main.cpp
// it replays its seed corpus as an ordinary test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

/// Stops the run when `cond` is false: libFuzzer keeps the input as a crash,
/// the replay test fails.
#define FUZZ_CHECK(cond, ...)                                                             \
    do {                                                                                  \
        if (!(cond)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            std::fprintf(stderr, __VA_ARGS__);                                            \
            std::fputc('\n', stderr);                                                     \
            std::abort();                                                                 \
        }                                                                                 \
    } while (0)

namespace fuzz {

/// Takes values from the front of the input; past its end every value is 0
/// or empty.
class Input {
public:
    Input(const uint8_t* data, size_t size) : bytes_(reinterpret_cast<const char*>(data), size) {}

    bool Empty() const { return bytes_.empty(); }
    size_t Left() const { return bytes_.size(); }

    uint8_t Byte() {
        if (bytes_.empty()) return 0;
        const auto b = static_cast<uint8_t>(bytes_.front());
        bytes_.remove_prefix(1);
        return b;
    }
    bool Bool() { return Byte() & 1; }
    /// A number from `lo` to `hi` (inclusive, hi - lo below 256).
    int Range(int lo, int hi) { return lo + Byte() % (hi - lo + 1); }

    /// Up to `max` bytes, up to (and without) the next `stop` byte, which is
    /// taken from the input too.
    std::string Until(char stop, size_t max = static_cast<size_t>(-1)) {
        size_t end = bytes_.find(stop);
        const bool found = end != std::string_view::npos && end <= max;
        if (!found) end = std::min(max, bytes_.size());
        std::string out(bytes_.substr(0, end));
        bytes_.remove_prefix(found ? end + 1 : end);
        return out;
    }
    /// Everything that is left.
    std::string Rest() {
        std::string out(bytes_);
        bytes_ = {};
        return out;
    }

private:
    std::string_view bytes_;
};

/// A folder of its own for this process, removed at exit; its host path.
const std::string& ScratchFolder();

/// Writes `bytes` to the file `name` inside the scratch folder (replacing it);
/// its host path.
std::string WriteScratchFile(const std::string& name, std::string_view bytes);

/// The bytes of a host file ("" when it cannot be read).
std::string ReadHostFile(const std::string& path);

/// Maps C: to the scratch folder and makes its root the current directory.
void MapScratchDrive();

}  // namespace fuzz
