#include "finder/windowtext.h"

#include <wx/strconv.h>

#include <cstdint>
#include <cstring>

namespace {

// UTF-8 with every byte that is not part of a UTF-8 sequence taken as a
// private-use character of its own, and given back as that byte: a name that
// is not UTF-8 shows its other characters as they are, and leaves the names
// beside it untouched.
const wxMBConvUTF8& BytesConv() {
    static const wxMBConvUTF8 conv(wxMBConvUTF8::MAP_INVALID_UTF8_TO_PUA);
    return conv;
}

}  // namespace

wxString ToWx(std::string_view text) {
    if (text.empty()) return wxString();
    return wxString(text.data(), BytesConv(), text.size());
}

std::string FromWx(const wxString& text) {
    if (text.empty()) return std::string();
    const wxScopedCharBuffer bytes = text.mb_str(BytesConv());
    return std::string(bytes.data(), bytes.length());
}

namespace {

// The length of the well-formed UTF-8 sequence at `p` that a window shows as
// the character it encodes, or 0 when the byte at `p` stands for itself: not
// part of such a sequence (overlong forms, surrogates and anything above
// U+10FFFF included), a zero byte, or part of a character from U+100000 to
// U+1000FF, which stand for single bytes in window text.
size_t SequenceAt(const unsigned char* p, const unsigned char* end) {
    const unsigned c = *p;
    if (c < 0x80) return c != 0 ? 1 : 0;
    size_t n;
    unsigned lo = 0x80, hi = 0xBF;  // the range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) lo = 0xA0;  // overlong
        if (c == 0xED) hi = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) lo = 0x90;  // overlong
        if (c == 0xF4) hi = 0x8F;  // above U+10FFFF
    } else {
        return 0;
    }
    if (static_cast<size_t>(end - p) < n || p[1] < lo || p[1] > hi) return 0;
    for (size_t i = 2; i < n; ++i)
        if ((p[i] & 0xC0) != 0x80) return 0;
    if (c == 0xF4 && p[1] == 0x80 && p[2] <= 0x83) return 0;  // U+100000 to U+1000FF
    return n;
}

// True when a run of eight bytes is plain ASCII without a zero byte.
bool PlainAscii8(const unsigned char* p) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    const uint64_t zeroByte = (word - 0x0101010101010101ULL) & ~word;
    return ((word | zeroByte) & 0x8080808080808080ULL) == 0;
}

}  // namespace

std::string_view WindowUtf8(std::string_view text, std::string& scratch) {
    const auto* const begin = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = begin + text.size();
    const auto* p = begin;
    // The text as it stands up to its first byte that stands for itself
    // (result lines are mostly plain ASCII: eight bytes at a time).
    size_t n = 1;
    while (p < end) {
        while (end - p >= 8 && PlainAscii8(p)) p += 8;
        if (p == end || (n = SequenceAt(p, end)) == 0) break;
        p += n;
    }
    if (p == end) return text;
    scratch.assign(text.data(), static_cast<size_t>(p - begin));
    while (p < end) {
        n = SequenceAt(p, end);
        if (n > 0) {
            scratch.append(reinterpret_cast<const char*>(p), n);
            p += n;
            continue;
        }
        // The byte as the private-use character U+100000 + byte, which
        // FromWx turns back into the byte.
        const unsigned b = *p++;
        const char pua[4] = {'\xF4', '\x80', static_cast<char>(0x80 | (b >> 6)),
                             static_cast<char>(0x80 | (b & 0x3F))};
        scratch.append(pua, sizeof pua);
    }
    return scratch;
}

std::vector<std::string> ItemTexts(const wxItemContainerImmutable* list) {
    std::vector<std::string> items;
    if (!list) return items;
    const unsigned count = list->GetCount();
    items.reserve(count);
    for (unsigned i = 0; i < count; ++i) items.push_back(FromWx(list->GetString(i)));
    return items;
}
