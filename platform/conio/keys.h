// The key decoder: turns the bytes a terminal sends into DOS key codes.
#pragma once

#include <deque>

#include "conio/charset.h"

namespace conio {

/// Where the key decoder reads its bytes.
class ByteSource {
public:
    static constexpr int kTimeout = -1;  // no byte came in time
    static constexpr int kEnd = -2;      // the input has ended
    virtual ~ByteSource() = default;
    /// The next byte (0..255), waiting at most `timeoutMs` (negative: no limit);
    /// kTimeout or kEnd otherwise.
    virtual int Read(int timeoutMs) = 0;
};

/// How long a lone Esc waits for the rest of a key sequence: ESCDELAY
/// (milliseconds) when set to a number from 0 to 10000, else 25.
int EscDelayFromEnvironment();

/// Reads keys from a byte source: a plain key gives its code (1..255, code
/// page 437), an extended key kExtended + its scan code. Both the "ESC [" and
/// "ESC O" forms of the cursor and function keys are understood; sequences it
/// does not know, and characters code page 437 lacks, are skipped. Typed
/// characters are read in `charset` (UTF-8 unless told otherwise).
class KeyDecoder {
public:
    KeyDecoder(ByteSource& source, int escDelayMs, Charset charset = Charset());
    /// The next key, or -1 when the input has ended.
    int Next();

private:
    int Byte(int timeoutMs);
    int AfterEscape();
    int ControlSequence();
    int Ss3Sequence();
    int Utf8(int lead);

    ByteSource& source_;
    int escDelayMs_;
    int sequenceDelayMs_;
    Charset charset_;
    std::deque<int> pushedBack_;
};

}  // namespace conio
