// DOS wildcards with the rules Windows applies to long names: on 8.3 names they
// give the old DOS results, on long names the natural ones.
#include <algorithm>
#include <array>

#include "dos/dos.h"

namespace dos {

namespace {

// The pattern's special tokens after rewriting.
constexpr char kStar = '*';     // any run
constexpr char kDosStar = '<';  // any run up to the name's last dot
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

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameChar(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    if (a.size() == 1) return Upper(a[0]) == Upper(b[0]);
    return a == b;
}

}  // namespace

Wildcard::Wildcard(std::string_view pattern) {
    bool droppedDot = false;
    while (!pattern.empty() && pattern.back() == '.') {
        pattern.remove_suffix(1);
        droppedDot = true;
    }
    if (pattern == "*.*") pattern = "*";
    for (size_t i = 0; i < pattern.size();) {
        const size_t len = CharLength(pattern, i);
        const char c = pattern[i];
        const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
        if (c == '*') {
            tokens_.push_back({next == '.' ? kDosStar : kStar, {}});
        } else if (c == '?') {
            tokens_.push_back({kDosQm, {}});
        } else if (c == '.' && (next == '?' || next == '*')) {
            tokens_.push_back({kDosDot, {}});
        } else {
            tokens_.push_back({kChar, std::string(pattern.substr(i, len))});
        }
        i += len;
    }
    if (droppedDot && !tokens_.empty() && tokens_.back().kind == kStar) {
        tokens_.back().kind = kDosStar;
    }
}

bool Wildcard::Match(std::string_view name) const {
    // A set of live positions in the pattern, advanced one name character at a
    // time (no backtracking, so no pattern can make it slow).
    // "*" (and "*.*") matches every name: the directory walk asks this of
    // every entry, so answer it without stepping through the name.
    if (tokens_.size() == 1 && tokens_[0].kind == kStar) return true;
    const size_t n = tokens_.size() + 1;
    // Only the first n cells are used, and each is set before it is read.
    std::array<char, 128> smallA, smallB;
    std::vector<char> bigA, bigB;
    char* cur = smallA.data();
    char* nxt = smallB.data();
    if (n > smallA.size()) {
        bigA.assign(n, 0);
        bigB.assign(n, 0);
        cur = bigA.data();
        nxt = bigB.data();
    }
    std::fill(cur, cur + n, 0);
    cur[0] = 1;
    const size_t lastDot = name.rfind('.');

    for (size_t i = 0;;) {
        const bool atEnd = i == name.size();
        const bool atDot = !atEnd && name[i] == '.';
        // Tokens that may match nothing here.
        for (size_t p = 0; p + 1 < n; ++p) {
            if (!cur[p]) continue;
            const char k = tokens_[p].kind;
            if (k == kStar || k == kDosStar || (k == kDosQm && (atDot || atEnd)) ||
                (k == kDosDot && atEnd)) {
                cur[p + 1] = 1;
            }
        }
        if (atEnd) return cur[n - 1] != 0;

        const size_t len = CharLength(name, i);
        const std::string_view ch = name.substr(i, len);
        std::fill(nxt, nxt + n, 0);
        bool any = false;
        for (size_t p = 0; p + 1 < n; ++p) {
            if (!cur[p]) continue;
            const Token& t = tokens_[p];
            switch (t.kind) {
                case kStar:
                    nxt[p] = 1;
                    break;
                case kDosStar:
                    // The run may not take in the name's last dot.
                    if (lastDot == std::string_view::npos || i != lastDot) nxt[p] = 1;
                    break;
                case kDosQm:
                    if (!atDot) nxt[p + 1] = 1;
                    break;
                case kDosDot:
                    if (atDot) nxt[p + 1] = 1;
                    break;
                default:
                    if (SameChar(t.text, ch)) nxt[p + 1] = 1;
                    break;
            }
        }
        for (size_t p = 0; p < n; ++p) any = any || nxt[p];
        if (!any) return false;
        std::swap(cur, nxt);
        i += len;
    }
}

bool WildcardMatch(std::string_view pattern, std::string_view name) {
    return Wildcard(pattern).Match(name);
}

int CompareNames(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const auto ua = static_cast<unsigned char>(Upper(a[i]));
        const auto ub = static_cast<unsigned char>(Upper(b[i]));
        if (ua != ub) return ua < ub ? -1 : 1;
    }
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace dos
