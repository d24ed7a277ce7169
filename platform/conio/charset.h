// The terminal's character set: how each code page 437 glyph is sent to the
// terminal, and how the bytes it sends for typed characters are read.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "conio/terminfo.h"

namespace conio {

class Charset {
public:
    /// UTF-8: every glyph as its Unicode character.
    Charset();

    /// The character set named `codeset` (as nl_langinfo(CODESET) names it).
    /// UTF-8 as above; any other set sends frame, shadow and arrow glyphs
    /// through the terminal's alternate character set (`info`'s acsc, smacs,
    /// rmacs) where it has them, as ASCII ("+ - | #", "^ v < >") where not,
    /// and every other glyph as its character in `codeset`, "?" where the set
    /// has none. No byte 0x80-0x9F is ever sent in such a set.
    static Charset ForCodeset(const std::string& codeset, const TermInfo& info);

    /// The character set of the locale the environment names (LC_ALL,
    /// LC_CTYPE, LANG), for the terminal `info` describes. Sets and restores
    /// the program's LC_CTYPE: called while no other thread runs.
    static Charset FromLocale(const TermInfo& info);

    bool Utf8() const { return utf8_; }

    /// Appends the bytes that show `glyph` (a code page 437 byte) to `out`,
    /// entering or leaving the alternate character set as needed; `inAcs`
    /// tracks whether the terminal is in it.
    void Append(std::string& out, uint8_t glyph, bool& inAcs) const;
    /// Appends what leaves the alternate character set when `inAcs`.
    void LeaveAcs(std::string& out, bool& inAcs) const;
    /// Whether `glyph` is shown through the alternate character set.
    bool InAcs(uint8_t glyph) const { return acs_[glyph]; }
    /// What makes the alternate character set available (terminfo's enacs),
    /// sent once before it is first entered; empty when the terminal needs none.
    const std::string& EnableAcs() const { return enacs_; }

    /// The code page 437 byte (128..255) of a byte 128..255 typed in a set
    /// that is not UTF-8, -1 when code page 437 lacks its character.
    int DecodeByte(uint8_t byte) const { return decode_[byte]; }

private:
    bool utf8_ = true;
    std::string smacs_, rmacs_, enacs_;
    std::array<std::string, 256> bytes_;  // what shows each glyph
    std::array<bool, 256> acs_{};         // shown in the alternate set
    std::array<int16_t, 256> decode_{};
};

}  // namespace conio
