// Key decoding: the escape sequences of ANSI and xterm terminals, UTF-8
// characters and the odd control bytes become the codes a DOS program reads
// from the keyboard.
#include "conio/keys.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "conio/conio.h"
#include "conio/cp437.h"

namespace conio {
namespace {

constexpr int kSkip = 0;  // a sub-decoder consumed bytes that make no key
constexpr int kEndOfInput = -1;
// Bytes of a sequence already begun arrive together; a longer wait for them
// only matters on a slow line.
constexpr int kSequenceDelayMs = 100;

int Ext(int scan) { return kExtended + scan; }

// The final letter of "ESC [ ..." or "ESC O ..." for the cursor keys and F1-F4.
int LetterKey(int final) {
    switch (final) {
        case 'A':
            return Ext(kScanUp);
        case 'B':
            return Ext(kScanDown);
        case 'C':
            return Ext(kScanRight);
        case 'D':
            return Ext(kScanLeft);
        case 'H':
            return Ext(kScanHome);
        case 'F':
            return Ext(kScanEnd);
        case 'P':
        case 'Q':
        case 'R':
        case 'S':
            return Ext(kScanF1 + final - 'P');
        default:
            return kSkip;
    }
}

// "ESC [ n ~" keys.
int TildeKey(int n) {
    switch (n) {
        case 1:
        case 7:
            return Ext(kScanHome);
        case 2:
            return Ext(kScanIns);
        case 3:
            return Ext(kScanDel);
        case 4:
        case 8:
            return Ext(kScanEnd);
        case 5:
            return Ext(kScanPgUp);
        case 6:
            return Ext(kScanPgDn);
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            return Ext(kScanF1 + n - 11);
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
            return Ext(kScanF1 + 5 + n - 17);
        default:  // F11, F12 and the rest name no key of the console
            return kSkip;
    }
}

// The DOS scan code of Alt with a printable character, as the PC keyboard
// gives it: the scan code of the key that carries the character (US layout),
// Alt with a digit, "-" or "=" the codes 120 to 131.
int AltKey(int ch) {
    static constexpr std::string_view kRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    static constexpr int kRowStart[] = {16, 30, 44};
    static constexpr std::string_view kDigits = "1234567890-=", kShiftedDigits = "!@#$%^&*()_+";
    static constexpr std::string_view kOthers = "`[];',./\\ ", kShiftedOthers = "~{}:\"<>?| ";
    static constexpr int kOtherScans[] = {41, 26, 27, 39, 40, 51, 52, 53, 43, 57};
    const char c = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
    for (int row = 0; row < 3; ++row) {
        if (const size_t at = kRows[row].find(c); at != std::string_view::npos) {
            return Ext(kRowStart[row] + static_cast<int>(at));
        }
    }
    for (std::string_view digits : {kDigits, kShiftedDigits}) {
        if (const size_t at = digits.find(c); at != std::string_view::npos) {
            return Ext(120 + static_cast<int>(at));
        }
    }
    for (std::string_view others : {kOthers, kShiftedOthers}) {
        if (const size_t at = others.find(c); at != std::string_view::npos) {
            return Ext(kOtherScans[at]);
        }
    }
    return kSkip;
}

// The number that begins a sequence's parameters (0 when there is none), or
// -1 when it has more digits than any key's number: never a number that wraps.
int FirstParameter(const std::string& params) {
    int number = 0;
    for (const char c : params) {
        if (c < '0' || c > '9') break;
        number = number * 10 + (c - '0');
        if (number > 9999) return -1;
    }
    return number;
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

KeyDecoder::KeyDecoder(ByteSource& source, int escDelayMs, Charset charset)
    : source_(source),
      escDelayMs_(escDelayMs),
      sequenceDelayMs_(std::max(escDelayMs, kSequenceDelayMs)),
      charset_(std::move(charset)) {}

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
        if (byte == kKeyEsc) {
            key = AfterEscape();
        } else if (byte == 127 || byte == 8) {
            key = kKeyBackspace;  // either Backspace convention
        } else if (byte >= 0x80 && !charset_.Utf8()) {
            // A character of the terminal's own set: one byte each.
            const int code = charset_.DecodeByte(static_cast<uint8_t>(byte));
            key = code >= 0 ? code : kSkip;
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
    // Esc followed at once by a digit is a function key (Esc 1 = F1 ... Esc 9 =
    // F9, Esc 0 = F10): the way through terminals that keep F10 (or F1) for
    // their own menu, and what Alt with a digit sends.
    if (next >= '1' && next <= '9') return Ext(kScanF1 + next - '1');
    if (next == '0') return Ext(kScanF1 + 9);
    // A terminal sends Alt with a character as Esc followed at once by it.
    if (next >= 0x20 && next <= 0x7E) return AltKey(next);
    if (next >= (charset_.Utf8() ? 0xC0 : 0x80)) {
        // Alt with a character beyond ASCII: the PC keyboard has no such key.
        if (charset_.Utf8()) Utf8(next);
        return kSkip;
    }
    // A lone Esc, or Esc followed by a control key: the Esc first, the key next time.
    if (next >= 0) pushedBack_.push_back(next);
    return kKeyEsc;
}

int KeyDecoder::ControlSequence() {
    int first = Byte(sequenceDelayMs_);
    if (first < 0) return AltKey('[');  // "Esc [" and nothing more
    if (first == '[') {
        // The Linux console's F1-F5: ESC [ [ A..E.
        const int final = Byte(sequenceDelayMs_);
        if (final >= 'A' && final <= 'E') return Ext(kScanF1 + final - 'A');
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
    const int number = FirstParameter(params);
    if (byte == '~') return TildeKey(number);
    if (byte == 'Z') return Ext(kScanShiftTab);
    return LetterKey(byte);
}

int KeyDecoder::Ss3Sequence() {
    int byte = Byte(sequenceDelayMs_);
    if (byte < 0) return AltKey('O');                                  // "Esc O" and nothing more
    while (byte >= '0' && byte <= '9') byte = Byte(sequenceDelayMs_);  // modifiers
    if (byte == 'M') return kKeyEnter;                                 // Enter on the keypad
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
