// The terminal's character set: UTF-8, or a set of the locale with the frames
// drawn in the terminal's line-drawing set.
#include "conio/charset.h"

#include <iconv.h>
#include <langinfo.h>

#include <cctype>
#include <clocale>
#include <cstdlib>

#include "conio/conio.h"
#include "conio/cp437.h"

namespace conio {
namespace {

// The arms of a box-drawing glyph (code page 437 0xB3..0xDA), single and
// double lines alike: a terminal's line-drawing set knows only single lines.
constexpr uint8_t kUp = 1, kDown = 2, kLeft = 4, kRight = 8;
constexpr uint8_t kArms[0xDA - 0xB3 + 1] = {
    kUp | kDown,                   // B3
    kUp | kDown | kLeft,           // B4
    kUp | kDown | kLeft,           // B5
    kUp | kDown | kLeft,           // B6
    kDown | kLeft,                 // B7
    kDown | kLeft,                 // B8
    kUp | kDown | kLeft,           // B9
    kUp | kDown,                   // BA
    kDown | kLeft,                 // BB
    kUp | kLeft,                   // BC
    kUp | kLeft,                   // BD
    kUp | kLeft,                   // BE
    kDown | kLeft,                 // BF
    kUp | kRight,                  // C0
    kUp | kLeft | kRight,          // C1
    kDown | kLeft | kRight,        // C2
    kUp | kDown | kRight,          // C3
    kLeft | kRight,                // C4
    kUp | kDown | kLeft | kRight,  // C5
    kUp | kDown | kRight,          // C6
    kUp | kDown | kRight,          // C7
    kUp | kRight,                  // C8
    kDown | kRight,                // C9
    kUp | kLeft | kRight,          // CA
    kDown | kLeft | kRight,        // CB
    kUp | kDown | kRight,          // CC
    kLeft | kRight,                // CD
    kUp | kDown | kLeft | kRight,  // CE
    kUp | kLeft | kRight,          // CF
    kUp | kLeft | kRight,          // D0
    kDown | kLeft | kRight,        // D1
    kDown | kLeft | kRight,        // D2
    kUp | kRight,                  // D3
    kUp | kRight,                  // D4
    kDown | kRight,                // D5
    kDown | kRight,                // D6
    kUp | kDown | kLeft | kRight,  // D7
    kUp | kDown | kLeft | kRight,  // D8
    kUp | kLeft,                   // D9
    kDown | kRight,                // DA
};

struct LineGlyph {
    char acs;    // the VT100 line-drawing letter
    char ascii;  // the plain stand-in
};

LineGlyph ForArms(uint8_t arms) {
    switch (arms) {
        case kUp | kDown:
            return {'x', '|'};
        case kLeft | kRight:
            return {'q', '-'};
        case kDown | kRight:
            return {'l', '+'};
        case kDown | kLeft:
            return {'k', '+'};
        case kUp | kRight:
            return {'m', '+'};
        case kUp | kLeft:
            return {'j', '+'};
        case kUp | kDown | kRight:
            return {'t', '+'};
        case kUp | kDown | kLeft:
            return {'u', '+'};
        case kUp | kLeft | kRight:
            return {'v', '+'};
        case kDown | kLeft | kRight:
            return {'w', '+'};
        default:
            return {'n', '+'};
    }
}

// The frame, shadow and arrow glyphs; {0, 0} for a text glyph.
LineGlyph LineDrawing(uint8_t glyph) {
    if (glyph >= 0xB3 && glyph <= 0xDA) return ForArms(kArms[glyph - 0xB3]);
    if (glyph >= 0xB0 && glyph <= 0xB2) return {'a', '#'};  // shades
    if (glyph >= 0xDB && glyph <= 0xDF) return {'0', '#'};  // blocks
    switch (glyph) {
        case 0x18:  // up arrow
        case 0x1E:  // up triangle
            return {'-', '^'};
        case 0x19:
        case 0x1F:
            return {'.', 'v'};
        case 0x1A:
        case 0x10:
            return {'+', '>'};
        case 0x1B:
        case 0x11:
            return {',', '<'};
        default:
            return {0, 0};
    }
}

// A byte that a terminal could take for part of a control sequence.
bool ControlByte(uint8_t byte) {
    return byte < 0x20 || byte == 0x7F || (byte >= 0x80 && byte < 0xA0);
}

bool IsUtf8Name(const std::string& codeset) {
    std::string plain;
    for (const char c : codeset) {
        if (c != '-' && c != '_')
            plain += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return plain == "UTF8";
}

// Converts `in` with `cd`; false when it cannot be converted whole.
bool Convert(iconv_t cd, const std::string& in, std::string& out) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char buffer[16];
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = buffer;
    size_t dstLeft = sizeof buffer;
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1) || srcLeft != 0) {
        return false;
    }
    // The shift back to the initial state, for sets that have one.
    if (iconv(cd, nullptr, nullptr, &dst, &dstLeft) == static_cast<size_t>(-1)) return false;
    out.assign(buffer, sizeof buffer - dstLeft);
    return true;
}

std::string Utf32(char32_t ch) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[static_cast<size_t>(i)] = static_cast<char>((ch >> (8 * i)) & 0xFF);
    return s;
}

}  // namespace

Charset::Charset() {
    for (int b = 0; b < 256; ++b) {
        AppendUtf8(bytes_[static_cast<size_t>(b)], Cp437ToUnicode(static_cast<uint8_t>(b)));
    }
    decode_.fill(-1);
}

Charset Charset::ForCodeset(const std::string& codeset, const TermInfo& info) {
    Charset set;
    if (IsUtf8Name(codeset)) return set;
    set.utf8_ = false;

    // The terminal's line-drawing letters: acsc pairs a VT100 letter with the
    // byte that shows it. Only a byte that is no control byte is taken.
    std::array<char, 128> acs{};
    if (!info.smacs.empty() && !info.rmacs.empty()) {
        set.smacs_ = info.smacs;
        set.rmacs_ = info.rmacs;
        set.enacs_ = info.enacs;
        for (size_t i = 0; i + 1 < info.acsc.size(); i += 2) {
            const auto letter = static_cast<uint8_t>(info.acsc[i]);
            const auto shown = static_cast<uint8_t>(info.acsc[i + 1]);
            if (letter < 128 && !ControlByte(shown)) acs[letter] = static_cast<char>(shown);
        }
    }

    const iconv_t out = iconv_open(codeset.c_str(), "UTF-32LE");
    const iconv_t in = iconv_open("UTF-32LE", codeset.c_str());
    for (int b = 0; b < 256; ++b) {
        const auto glyph = static_cast<uint8_t>(b);
        std::string& shown = set.bytes_[glyph];
        const LineGlyph line = LineDrawing(glyph);
        if (line.acs != 0) {
            const char mapped = acs[static_cast<uint8_t>(line.acs)];
            set.acs_[glyph] = mapped != 0;
            shown.assign(1, mapped != 0 ? mapped : line.ascii);
            continue;
        }
        shown = "?";
        if (glyph >= 0x20 && glyph < 0x7F) {
            shown.assign(1, static_cast<char>(glyph));
            continue;
        }
        std::string bytes;
        if (out != reinterpret_cast<iconv_t>(-1) &&
            Convert(out, Utf32(Cp437ToUnicode(glyph)), bytes) && !bytes.empty()) {
            bool safe = true;
            for (const char c : bytes) safe = safe && !ControlByte(static_cast<uint8_t>(c));
            if (safe) shown = bytes;
        }
    }
    set.decode_.fill(-1);
    for (int b = 0x80; b < 0x100 && in != reinterpret_cast<iconv_t>(-1); ++b) {
        std::string utf32;
        if (!Convert(in, std::string(1, static_cast<char>(b)), utf32) || utf32.size() != 4)
            continue;
        char32_t ch = 0;
        for (int i = 3; i >= 0; --i)
            ch = (ch << 8) | static_cast<uint8_t>(utf32[static_cast<size_t>(i)]);
        const int code = UnicodeToCp437(ch);
        if (code >= 0x80) set.decode_[static_cast<size_t>(b)] = static_cast<int16_t>(code);
    }
    if (out != reinterpret_cast<iconv_t>(-1)) iconv_close(out);
    if (in != reinterpret_cast<iconv_t>(-1)) iconv_close(in);
    return set;
}

Charset Charset::FromLocale(const TermInfo& info) {
    std::string codeset;
    // The environment's character set, asked of the C library and the
    // program's own setting put back at once (newlocale would do without
    // that, but keeps memory it never frees when LOCPATH is set).
    const std::string programs = std::setlocale(LC_CTYPE, nullptr);
    if (std::setlocale(LC_CTYPE, "") != nullptr) {
        codeset = nl_langinfo(CODESET);
        std::setlocale(LC_CTYPE, programs.c_str());
    } else {
        // A locale that is named but not installed: the terminal still speaks
        // the set its name gives ("en_US.ISO-8859-1"), else plain ASCII.
        const char* name = nullptr;
        for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
            name = std::getenv(var);
            if (name && *name) break;
        }
        const std::string text = name ? name : "";
        const size_t dot = text.find('.');
        if (dot != std::string::npos) codeset = text.substr(dot + 1, text.find('@') - dot - 1);
        const iconv_t probe = iconv_open(codeset.c_str(), "UTF-32LE");
        if (codeset.empty() || probe == reinterpret_cast<iconv_t>(-1)) {
            codeset = "ANSI_X3.4-1968";
        } else {
            iconv_close(probe);
        }
    }
    return ForCodeset(codeset, info);
}

void Charset::Append(std::string& out, uint8_t glyph, bool& inAcs) const {
    if (acs_[glyph] != inAcs) {
        out += acs_[glyph] ? smacs_ : rmacs_;
        inAcs = acs_[glyph];
    }
    out += bytes_[glyph];
}

void Charset::LeaveAcs(std::string& out, bool& inAcs) const {
    if (!inAcs) return;
    out += rmacs_;
    inAcs = false;
}

}  // namespace conio
