// Key decoding: the escape sequences of ANSI and xterm terminals, UTF-8
// characters and the odd control bytes become the codes a DOS program read
// from the keyboard.
#include "conio/keys.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "conio/conio.h"
#include "conio/cp437.h"

namespace conio {
namespace {

constexpr int kSkip = 0;  // a sub-decoder consumed bytes that make no key
constexpr int kEndOfInput = -1;
constexpr int kEsc = 27;
// Bytes of a sequence already begun arrive together; a longer wait for them
// only matters on a slow line.
constexpr int kSequenceDelayMs = 100;

// Scan codes of the keys the terminal sends as sequences.
enum Scan {
    kShiftTab = 15,
    kF1 = 59,
    kHome = 71,
    kUp = 72,
    kPgUp = 73,
    kLeft = 75,
    kRight = 77,
    kEnd = 79,
    kDown = 80,
    kPgDn = 81,
    kIns = 82,
    kDel = 83,
};

int Ext(int scan) { return kExtended + scan; }

// The final letter of "ESC [ ..." or "ESC O ..." for the cursor keys and F1-F4.
int LetterKey(int final) {
    switch (final) {
        case 'A':
            return Ext(kUp);
        case 'B':
            return Ext(kDown);
        case 'C':
            return Ext(kRight);
        case 'D':
            return Ext(kLeft);
        case 'H':
            return Ext(kHome);
        case 'F':
            return Ext(kEnd);
        case 'P':
        case 'Q':
        case 'R':
        case 'S':
            return Ext(kF1 + final - 'P');
        default:
            return kSkip;
    }
}

// "ESC [ n ~" keys.
int TildeKey(int n) {
    switch (n) {
        case 1:
        case 7:
            return Ext(kHome);
        case 2:
            return Ext(kIns);
        case 3:
            return Ext(kDel);
        case 4:
        case 8:
            return Ext(kEnd);
        case 5:
            return Ext(kPgUp);
        case 6:
            return Ext(kPgDn);
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            return Ext(kF1 + n - 11);
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
            return Ext(kF1 + 5 + n - 17);
        default:  // F11, F12 and the rest: the old keyboard had no such keys
            return kSkip;
    }
}

}  // namespace

int EscDelayFromEnvironment() {
    const char* text = std::getenv("ESCDELAY");
    if (text == nullptr || *text == '\0') return 25;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (*end != '\0' || value < 0 || value > 10000) return 25;
    return static_cast<int>(value);
}

KeyDecoder::KeyDecoder(ByteSource& source, int escDelayMs)
    : source_(source),
      escDelayMs_(escDelayMs),
      sequenceDelayMs_(std::max(escDelayMs, kSequenceDelayMs)) {}

int KeyDecoder::Byte(int timeoutMs) {
    if (!pushedBack_.empty()) {
        const int byte = pushedBack_.front();
        pushedBack_.pop_front();
        return byte;
    }
    return source_.Read(timeoutMs);
}

int KeyDecoder::Next() {
    for (;;) {
        const int byte = Byte(-1);
        if (byte < 0) return kEndOfInput;
        int key = kSkip;
        if (byte == kEsc) {
            key = AfterEscape();
        } else if (byte == 127 || byte == 8) {
            key = 8;  // either Backspace convention
        } else if (byte >= 0xC0) {
            key = Utf8(byte);
        } else if (byte >= 1 && byte < 0x80) {
            key = byte;
        }
        // NUL and stray UTF-8 continuation bytes make no key.
        if (key != kSkip) return key;
    }
}

int KeyDecoder::AfterEscape() {
    const int next = Byte(escDelayMs_);
    if (next == '[') return ControlSequence();
    if (next == 'O') return Ss3Sequence();
    // A lone Esc, or Esc followed by a key: the Esc first, the key next time.
    if (next >= 0) pushedBack_.push_back(next);
    return kEsc;
}

int KeyDecoder::ControlSequence() {
    int first = Byte(sequenceDelayMs_);
    if (first < 0) {
        // "Esc [" and nothing more: the keys Esc and [.
        pushedBack_.push_back('[');
        return kEsc;
    }
    if (first == '[') {
        // The Linux console's F1-F5: ESC [ [ A..E.
        const int final = Byte(sequenceDelayMs_);
        if (final >= 'A' && final <= 'E') return Ext(kF1 + final - 'A');
        return kSkip;
    }
    // Parameters, intermediates, then the final byte; anything else ends the
    // sequence unrecognised and is read again as a key.
    std::string params;
    int byte = first;
    while (byte >= 0x20 && byte <= 0x3F) {
        if (params.size() < 32) params += static_cast<char>(byte);
        byte = Byte(sequenceDelayMs_);
    }
    if (byte < 0x40 || byte > 0x7E) {
        if (byte >= 0) pushedBack_.push_back(byte);
        return kSkip;
    }
    // The first parameter; modifiers after ';' (Shift, Ctrl, Alt) are ignored.
    const int number = std::atoi(params.c_str());
    if (byte == '~') return TildeKey(number);
    if (byte == 'Z') return Ext(kShiftTab);
    return LetterKey(byte);
}

int KeyDecoder::Ss3Sequence() {
    int byte = Byte(sequenceDelayMs_);
    if (byte < 0) {
        pushedBack_.push_back('O');
        return kEsc;
    }
    while (byte >= '0' && byte <= '9') byte = Byte(sequenceDelayMs_);  // modifiers
    if (byte == 'M') return 13;                                        // Enter on the keypad
    if (byte < 0) return kSkip;
    return LetterKey(byte);
}

int KeyDecoder::Utf8(int lead) {
    int count;
    char32_t ch;
    if (lead >= 0xF0 && lead <= 0xF4) {
        count = 3;
        ch = lead & 0x07;
    } else if (lead >= 0xE0 && lead < 0xF0) {
        count = 2;
        ch = lead & 0x0F;
    } else if (lead >= 0xC2 && lead < 0xE0) {
        count = 1;
        ch = lead & 0x1F;
    } else {
        return kSkip;
    }
    for (int i = 0; i < count; ++i) {
        const int byte = Byte(sequenceDelayMs_);
        if (byte < 0x80 || byte > 0xBF) {
            if (byte >= 0) pushedBack_.push_back(byte);
            return kSkip;
        }
        ch = (ch << 6) | (byte & 0x3F);
    }
    const int code = UnicodeToCp437(ch);
    // Characters outside code page 437 (and the ASCII ones sent the long way)
    // cannot be typed on the PC keyboard: ignored.
    return code >= 0x80 ? code : kSkip;
}

}  // namespace conio
