#include "conio/charset.h"

#include <gtest/gtest.h>

#include <string>

namespace conio {
namespace {

TermInfo Xterm() {
    TermInfo info;
    info.found = true;
    info.smacs = "\x1b(0";
    info.rmacs = "\x1b(B";
    info.acsc = "``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
    return info;
}

std::string Shown(const Charset& set, const std::string& glyphs) {
    std::string out;
    bool inAcs = false;
    for (const char g : glyphs) set.Append(out, static_cast<uint8_t>(g), inAcs);
    set.LeaveAcs(out, inAcs);
    return out;
}

TEST(CharsetTest, SendsEachGlyphInTheTerminalsSet) {
    struct Case {
        const char* codeset;
        bool acs;
        std::string glyphs;  // code page 437
        std::string shown;
    };
    const Case cases[] = {
        {"UTF-8", true, "\xC9\xCD\xBB", "╔═╗"},
        {"utf8", true, "\x82\x01", "é☺"},
        // Frames: the line-drawing set, single lines for double ones; what
        // the terminal lacks there (xterm: blocks and arrows) in ASCII.
        {"ISO-8859-1", true, "\xC9\xCD\xBB", "\x1b(0lqk\x1b(B"},
        {"ISO-8859-1", true, "\xCD T \xCD", "\x1b(0q\x1b(B T \x1b(0q\x1b(B"},
        {"ISO-8859-1", true, "\xB1\xDB\x18\x19\x1A\x1B", "\x1b(0a\x1b(B#^v><"},
        // Without one: ASCII.
        {"ISO-8859-1", false, "\xC9\xCD\xBB\xBA\xC5", "+-+|+"},
        {"ISO-8859-1", false, "\xB0\xB1\xDB\x18\x19\x1A\x1B", "###^v><"},
        // Text in the set where it has the character, "?" where not.
        {"ISO-8859-1", true, "caf\x82 \x9B\x9C\xF8", "caf\xE9 \xA2\xA3\xB0"},
        {"ISO-8859-1", true, std::string("\x01\x07\x7F\xE0\x00", 5), "???? "},
        {"ANSI_X3.4-1968", true, "caf\x82\xC4", "caf?\x1b(0q\x1b(B"},
        // KOI8-R has the degree sign, but at 0x9C.
        {"KOI8-R", false, "\xF8\xB0", "?#"},
    };
    for (const Case& c : cases) {
        const Charset set = Charset::ForCodeset(c.codeset, c.acs ? Xterm() : TermInfo{});
        EXPECT_EQ(Shown(set, c.glyphs), c.shown) << c.codeset << " " << c.shown;
    }
}

TEST(CharsetTest, NoControlByteReachesATerminalThatIsNotUtf8) {
    // Windows-1252 has printable characters at 0x80-0x9F that many terminals
    // still take for C1 controls; acsc bytes there are refused too.
    TermInfo odd = Xterm();
    odd.acsc =
        "q\x90x\x1b"
        "0\xdb";
    for (const char* codeset : {"ISO-8859-1", "CP1252", "KOI8-R", "ANSI_X3.4-1968", "EUC-JP"}) {
        for (const TermInfo& info : {Xterm(), odd, TermInfo{}}) {
            const Charset set = Charset::ForCodeset(codeset, info);
            for (int g = 0; g < 256; ++g) {
                std::string out;
                bool inAcs = false;
                set.Append(out, static_cast<uint8_t>(g), inAcs);
                set.LeaveAcs(out, inAcs);
                for (const char c : out) {
                    const auto byte = static_cast<uint8_t>(c);
                    const bool control =
                        byte < 0x20 || byte == 0x7F || (byte >= 0x80 && byte < 0xA0);
                    // The only control bytes are the Esc of smacs and rmacs.
                    if (control && !(byte == 0x1b && out.find("\x1b(") != std::string::npos)) {
                        ADD_FAILURE() << codeset << " glyph " << g << " sends byte " << int(byte);
                    }
                }
            }
        }
    }
}

TEST(CharsetTest, DecodesTypedBytesOfTheTerminalsSet) {
    struct Case {
        const char* codeset;
        int byte, code;  // code page 437, -1 none
    };
    const Case cases[] = {
        {"ISO-8859-1", 0xE9, 0x82},  // é
        {"ISO-8859-1", 0xC9, 0x90},  // É
        {"ISO-8859-1", 0xA3, 0x9C},  // £
        {"ISO-8859-1", 0x9B, -1},    // a C1 control
        {"ISO-8859-1", 0xFE, -1},    // þ: not in code page 437
        {"ISO-8859-15", 0xA4, -1},   // €
        {"KOI8-R", 0xC1, -1},        // Cyrillic a
        {"ANSI_X3.4-1968", 0xE9, -1},
    };
    for (const Case& c : cases) {
        const Charset set = Charset::ForCodeset(c.codeset, TermInfo{});
        EXPECT_FALSE(set.Utf8());
        EXPECT_EQ(set.DecodeByte(static_cast<uint8_t>(c.byte)), c.code)
            << c.codeset << " " << c.byte;
    }
}

}  // namespace
}  // namespace conio
