// DOS wildcards with the rules Windows applies to long names: on 8.3 names they
// give the old DOS results, on long names the natural ones.
#include <algorithm>
#include <array>

#include "dos/internal.h"

namespace dos {

namespace {

// The pattern's special tokens after rewriting.
constexpr char kStar = '*';     // any run
constexpr char kDosStar = '<';  // any run up to and including the name's last dot
constexpr char kDosQm = '>';    // one character, or nothing at a dot or the end
constexpr char kDosDot = '"';   // a dot, or nothing at the end
constexpr char kChar = 'c';     // one literal character

// Length of the UTF-8 sequence at s[i]; a byte that starts no valid sequence
// counts as one character of its own.
size_t CharLength(std::string_view s, size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    size_t len = 1;
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
    }
    if (i + len > s.size()) return 1;
    for (size_t k = 1; k < len; ++k) {
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
    }
    return len;
}

using internal::EqualIgnoringAsciiCase;

bool SameChar(const Wildcard::Token& t, std::string_view name, size_t i, size_t len) {
    if (t.length != len) return false;
    if (len == 1) return internal::UpperAscii(t.bytes[0]) == internal::UpperAscii(name[i]);
    return std::string_view(t.bytes, len) == name.substr(i, len);
}

bool CanMatchNothing(char kind, bool atDot, bool atEnd) {
    return kind == kStar || kind == kDosStar || (kind == kDosQm && (atDot || atEnd)) ||
           (kind == kDosDot && atEnd);
}

// Whether the token at a live position moves on (to the next token) or stays
// (a star taking one more character) over the name character at i. `pinned`:
// a DOS_STAR there has taken in the name's last dot and may take no more.
void Step(const Wildcard::Token& t, std::string_view name, size_t i, size_t len, size_t lastDot,
          bool pinned, bool& stay, bool& advance) {
    const bool atDot = name[i] == '.';
    stay = advance = false;
    switch (t.kind) {
        case kStar:
            stay = true;
            break;
        case kDosStar:
            // A run that begins before the name's last dot may take that dot
            // in, but nothing after it; one that begins after it (the rest of
            // the name has no dot) is any run, as "*" is: so "*.*.*" matches
            // "a.a".
            stay = lastDot == std::string_view::npos || i <= lastDot || !pinned;
            break;
        case kDosQm:
            advance = !atDot;
            break;
        case kDosDot:
            advance = atDot;
            break;
        default:
            advance = SameChar(t, name, i, len);
            break;
    }
}

}  // namespace

Wildcard::Wildcard(std::string_view pattern) {
    bool droppedDot = false;
    while (!pattern.empty() && pattern.back() == '.') {
        pattern.remove_suffix(1);
        droppedDot = true;
    }
    // "*.*" (with or without trailing dots) is every name: no further rewriting.
    if (pattern == "*.*") {
        pattern = "*";
        droppedDot = false;
    }
    for (size_t i = 0; i < pattern.size();) {
        const size_t len = CharLength(pattern, i);
        const char c = pattern[i];
        const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
        Token t{kChar, static_cast<uint8_t>(len), {}};
        if (c == '*') {
            t.kind = next == '.' ? kDosStar : kStar;
        } else if (c == '?') {
            t.kind = kDosQm;
        } else if (c == '.' && (next == '?' || next == '*')) {
            t.kind = kDosDot;
        } else {
            std::copy_n(pattern.data() + i, len, t.bytes);
        }
        tokens_.push_back(t);
        i += len;
    }
    if (droppedDot && !tokens_.empty() && tokens_.back().kind == kStar) {
        tokens_.back().kind = kDosStar;
    }
    if (tokens_.size() == 1 && tokens_[0].kind == kStar) {
        shape_ = Shape::kEverything;
        return;
    }
    const bool extension = tokens_.size() >= 2 && tokens_[0].kind == kDosStar &&
                           tokens_[1].kind == kChar && tokens_[1].bytes[0] == '.';
    for (size_t i = extension ? 2 : 0; i < tokens_.size(); ++i) {
        const Token& t = tokens_[i];
        if (t.kind != kChar || (extension && t.bytes[0] == '.')) {
            literal_.clear();
            return;
        }
        literal_.append(t.bytes, t.length);
    }
    shape_ = extension ? Shape::kExtension : Shape::kExact;
}

// Both matchers keep the set of live positions in the pattern and advance it
// one name character at a time: no backtracking, so no pattern can be slow.

bool Wildcard::Match(std::string_view name) const {
    switch (shape_) {
        case Shape::kEverything:
            return true;
        case Shape::kExact:
            return EqualIgnoringAsciiCase(literal_, name);
        case Shape::kExtension: {
            const size_t dot = name.rfind('.');
            return dot != std::string_view::npos &&
                   EqualIgnoringAsciiCase(literal_, name.substr(dot + 1));
        }
        case Shape::kGeneral:
            break;
    }
    return tokens_.size() < 64 ? MatchShort(name) : MatchLong(name);
}

// Positions as the bits of one word.
bool Wildcard::MatchShort(std::string_view name) const {
    const size_t n = tokens_.size();
    const size_t lastDot = name.rfind('.');
    uint64_t cur = 1;
    // DOS_STAR positions live only for having taken in the name's last dot.
    uint64_t pinned = 0;
    for (size_t i = 0;;) {
        const bool atEnd = i == name.size();
        const bool atDot = !atEnd && name[i] == '.';
        for (size_t p = 0; p < n; ++p) {
            if ((cur >> p & 1) && CanMatchNothing(tokens_[p].kind, atDot, atEnd)) {
                cur |= uint64_t{2} << p;
                pinned &= ~(uint64_t{2} << p);  // entered afresh here
            }
        }
        if (atEnd) return (cur >> n & 1) != 0;
        const size_t len = CharLength(name, i);
        uint64_t stayed = 0;
        uint64_t advanced = 0;
        // Every live position but the end one holds a token that can step.
        for (uint64_t live = cur & ((uint64_t{1} << n) - 1); live != 0; live &= live - 1) {
            const auto p = static_cast<size_t>(__builtin_ctzll(live));
            bool stay, advance;
            Step(tokens_[p], name, i, len, lastDot, (pinned >> p & 1) != 0, stay, advance);
            if (stay) stayed |= uint64_t{1} << p;
            if (advance) advanced |= uint64_t{2} << p;
        }
        const uint64_t next = stayed | advanced;
        if (next == 0) return false;
        pinned = i == lastDot ? stayed & ~advanced : 0;
        cur = next;
        i += len;
    }
}

// Positions as one byte each, for patterns of 64 tokens or more.
bool Wildcard::MatchLong(std::string_view name) const {
    const size_t n = tokens_.size() + 1;
    std::vector<char> cur(n, 0), next(n, 0), pinned(n, 0), advanced(n, 0);
    cur[0] = 1;
    const size_t lastDot = name.rfind('.');
    for (size_t i = 0;;) {
        const bool atEnd = i == name.size();
        const bool atDot = !atEnd && name[i] == '.';
        for (size_t p = 0; p + 1 < n; ++p) {
            if (cur[p] && CanMatchNothing(tokens_[p].kind, atDot, atEnd)) {
                cur[p + 1] = 1;
                pinned[p + 1] = 0;
            }
        }
        if (atEnd) return cur[n - 1] != 0;
        const size_t len = CharLength(name, i);
        std::fill(next.begin(), next.end(), 0);
        std::fill(advanced.begin(), advanced.end(), 0);
        bool any = false;
        for (size_t p = 0; p + 1 < n; ++p) {
            if (!cur[p]) continue;
            bool stay, advance;
            Step(tokens_[p], name, i, len, lastDot, pinned[p] != 0, stay, advance);
            if (stay) next[p] = 1;
            if (advance) next[p + 1] = advanced[p + 1] = 1;
            any = any || stay || advance;
        }
        if (!any) return false;
        for (size_t p = 0; p < n; ++p) pinned[p] = i == lastDot && next[p] && !advanced[p];
        cur.swap(next);
        i += len;
    }
}

int CompareNames(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const auto ua = static_cast<unsigned char>(internal::UpperAscii(a[i]));
        const auto ub = static_cast<unsigned char>(internal::UpperAscii(b[i]));
        if (ua != ub) return ua < ub ? -1 : 1;
    }
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace dos
