// The DOS wildcard matcher against a reference matcher written here from the
// long-name rules: the pattern is rewritten into tokens, then matched against
// the whole name by plain recursion with a memo. The two must agree on every
// pattern and name.
//
// Input: pattern bytes, a NUL, name bytes.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "fuzz/fuzz.h"

namespace {

// Token kinds after the rewriting: any run, any run up to the last dot,
// one character or nothing at a dot or the end, a dot or nothing at the end,
// one literal character.
enum class Kind { kStar, kDosStar, kDosQm, kDosDot, kChar };

struct Token {
    Kind kind;
    std::string text;  // the character, for kChar
};

unsigned char At(const std::string& s, size_t i) { return static_cast<unsigned char>(s[i]); }

bool Continuation(const std::string& s, size_t i) {
    return i < s.size() && (At(s, i) & 0xC0) == 0x80;
}

// Length of the character at s[i]: a well-formed UTF-8 sequence is one
// character; any other byte is a character of its own.
size_t CharLen(const std::string& s, size_t i) {
    const unsigned char b = At(s, i);
    size_t len = 1;
    if (b >= 0xC2 && b <= 0xDF) len = 2;
    if (b >= 0xE0 && b <= 0xEF) len = 3;
    if (b >= 0xF0 && b <= 0xF4) len = 4;
    for (size_t k = 1; k < len; ++k) {
        if (!Continuation(s, i + k)) return 1;
    }
    return len;
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

std::vector<std::string> Chars(const std::string& s) {
    std::vector<std::string> out;
    for (size_t i = 0; i < s.size();) {
        const size_t n = CharLen(s, i);
        out.push_back(s.substr(i, n));
        i += n;
    }
    return out;
}

std::vector<Token> Rewrite(std::string p) {
    bool dropped = false;
    while (!p.empty() && p.back() == '.') {
        p.pop_back();
        dropped = true;
    }
    if (p == "*.*") {
        p = "*";
        dropped = false;
    }
    const std::vector<std::string> cs = Chars(p);
    std::vector<Token> out;
    for (size_t i = 0; i < cs.size(); ++i) {
        const std::string next = i + 1 < cs.size() ? cs[i + 1] : "";
        if (cs[i] == "*") {
            out.push_back({next == "." ? Kind::kDosStar : Kind::kStar, ""});
        } else if (cs[i] == "?") {
            out.push_back({Kind::kDosQm, ""});
        } else if (cs[i] == "." && (next == "?" || next == "*")) {
            out.push_back({Kind::kDosDot, ""});
        } else {
            out.push_back({Kind::kChar, cs[i]});
        }
    }
    if (dropped && !out.empty() && out.back().kind == Kind::kStar) out.back().kind = Kind::kDosStar;
    return out;
}

bool SameChar(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    if (a.size() == 1) return Upper(a[0]) == Upper(b[0]);
    return a == b;
}

class Reference {
public:
    Reference(const std::string& pattern, const std::string& name)
        : tokens_(Rewrite(pattern)), name_(Chars(name)) {
        for (size_t i = 0; i < name_.size(); ++i) {
            if (name_[i] == ".") lastDot_ = i;
        }
        memo_.assign((tokens_.size() + 1) * (name_.size() + 1), -1);
    }
    bool Match() { return From(0, 0); }

private:
    // Whether tokens from t on match the name's characters from i on.
    bool From(size_t t, size_t i) {
        signed char& m = memo_[t * (name_.size() + 1) + i];
        if (m < 0) m = Compute(t, i);
        return m != 0;
    }
    bool Compute(size_t t, size_t i) {
        const bool atEnd = i == name_.size();
        if (t == tokens_.size()) return atEnd;
        const Token& tok = tokens_[t];
        switch (tok.kind) {
            case Kind::kStar:
                for (size_t j = i; j <= name_.size(); ++j) {
                    if (From(t + 1, j)) return true;
                }
                return false;
            case Kind::kDosStar: {
                // From before the name's last dot: any run that ends at that
                // dot or before it, the dot included. From after it (no dot
                // left): any run.
                const size_t last = lastDot_ && i <= *lastDot_ ? *lastDot_ + 1 : name_.size();
                for (size_t j = i; j <= last; ++j) {
                    if (From(t + 1, j)) return true;
                }
                return false;
            }
            case Kind::kDosQm:
                if (atEnd || name_[i] == ".") return From(t + 1, i);
                return From(t + 1, i + 1);
            case Kind::kDosDot:
                if (atEnd) return From(t + 1, i);
                return name_[i] == "." && From(t + 1, i + 1);
            case Kind::kChar:
                return !atEnd && SameChar(tok.text, name_[i]) && From(t + 1, i + 1);
        }
        return false;
    }

    std::vector<Token> tokens_;
    std::vector<std::string> name_;
    std::optional<size_t> lastDot_;
    std::vector<signed char> memo_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 512) return 0;  // long enough for the long-pattern matcher
    fuzz::Input in(data, size);
    const std::string pattern = in.Until('\0');
    const std::string name = in.Rest();
    const bool got = dos::Wildcard(pattern).Match(name);
    const bool want = Reference(pattern, name).Match();
    FUZZ_CHECK(got == want, "pattern \"%s\" name \"%s\": matcher says %d, reference %d",
               pattern.c_str(), name.c_str(), got, want);
    return 0;
}
