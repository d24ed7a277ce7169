// The key decoder on any bytes, with waits that time out where the input
// says: every key it gives is a plain code or an extended key with a scan
// code, each key takes at least one byte, and it ends when the bytes do.
//
// Input: one byte n, then n bytes whose bits say, read after read, whether a
// read with a time limit times out (1) or gets the next byte (0); then the
// bytes the terminal sends.
#include <vector>

#include "conio/conio.h"
#include "conio/keys.h"
#include "fuzz/fuzz.h"

namespace {

class FuzzSource : public conio::ByteSource {
public:
    FuzzSource(std::string timeouts, std::string bytes)
        : timeouts_(std::move(timeouts)), bytes_(std::move(bytes)) {}

    int Read(int timeoutMs) override {
        if (timeoutMs >= 0 && TimesOut()) return kTimeout;
        if (next_ == bytes_.size()) return kEnd;
        return static_cast<unsigned char>(bytes_[next_++]);
    }
    size_t Consumed() const { return next_; }

private:
    bool TimesOut() {
        const size_t bit = bit_++;
        if (bit / 8 >= timeouts_.size()) return false;
        return (static_cast<unsigned char>(timeouts_[bit / 8]) >> (bit % 8)) & 1;
    }

    std::string timeouts_;
    std::string bytes_;
    size_t next_ = 0;
    size_t bit_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const size_t n = in.Byte();
    std::string timeouts;
    for (size_t i = 0; i < n && !in.Empty(); ++i) timeouts += static_cast<char>(in.Byte());
    const std::string bytes = in.Rest();

    FuzzSource source(timeouts, bytes);
    conio::KeyDecoder decoder(source, 25);
    size_t keys = 0;
    for (;;) {
        const int key = decoder.Next();
        if (key == -1) break;
        ++keys;
        const bool plain = key >= 1 && key <= 255;
        const bool extended = key > conio::kExtended && key < conio::kExtended + 256;
        FUZZ_CHECK(plain || extended, "key %d is neither a plain nor an extended key", key);
        FUZZ_CHECK(keys <= bytes.size(), "%zu keys from %zu bytes", keys, bytes.size());
    }
    FUZZ_CHECK(source.Consumed() == bytes.size(), "the decoder stopped after %zu of %zu bytes",
               source.Consumed(), bytes.size());
    FUZZ_CHECK(decoder.Next() == -1, "a key after the end of the input");
    return 0;
}
