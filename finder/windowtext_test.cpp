#include "finder/windowtext.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// What ToWx gives a window of some bytes, in UTF-8; empty when the window
// cannot take it.
std::string ViaWideText(std::string_view bytes) {
    const wxString wide = ToWx(bytes);
    const wxScopedCharBuffer utf8 = wide.utf8_str();
    const std::string text(utf8.data(), utf8.length());
    return wxString::FromUTF8(text.data(), text.size()).empty() ? std::string() : text;
}

// Text handed to a window in UTF-8 is what ToWx makes of the bytes, UTF-8 or
// not; the window gives every byte back through FromWx. Where ToWx's text is
// no text a window takes (surrogates, codes above U+10FFFF), each byte is a
// character of its own as any other byte that is not UTF-8.
TEST(WindowUtf8, IsWhatToWxMakesOfTheBytes) {
    struct Case {
        std::string bytes;
        bool windowTakesToWx;
    } cases[] = {
        {"C:\\DOS\\EDIT.COM\r\n", true},
        {"C:\\MIX\\caf\xC3\xA9.txt\r\nC:\\A\\\xE2\x82\xAC\xF0\x9F\x98\x80.txt\r\n", true},
        {"C:\\MIX\\b\xFF"
         "d.txt\r\n",
         true},
        {"C:\\MIX\\Latin\xE9.txt\r\n", true},              // a Latin-1 byte before ASCII
        {"C:\\X\\\xC3", true},                             // a sequence cut short at the end
        {"C:\\X\\\xE2\x82x", true},                        // one cut short before ASCII
        {"C:\\X\\\x80x", true},                            // a lone continuation byte
        {"C:\\X\\\xC0\xAFx", true},                        // an overlong slash
        {"C:\\X\\\xE0\x80\xAFx", true},                    // another overlong form
        {"C:\\X\\\xF4\x80\x83\xBFx", true},                // U+1000FF, ToWx's byte FF
        {"C:\\X\\\xEF\xBF\xBF\xF3\xB0\x80\x80x", true},    // U+FFFF and U+F0000
        {"C:\\X\\\xED\xA0\x80x\r\nC:\\Y\r\n", false},      // a surrogate
        {"C:\\X\\\xF4\x90\x80\x80x\r\nC:\\Y\r\n", false},  // above U+10FFFF
        {"C:\\X\\\xF8\x88\x80\x80\x80x\r\nC:\\Y\r\n", false},
    };
    for (const Case& c : cases) {
        std::string scratch;
        const std::string text(WindowUtf8(c.bytes, scratch));
        const wxString shown = wxString::FromUTF8(text.data(), text.size());
        EXPECT_FALSE(shown.empty()) << c.bytes;
        EXPECT_EQ(FromWx(shown), c.bytes);
        if (c.windowTakesToWx) {
            EXPECT_EQ(text, ViaWideText(c.bytes)) << c.bytes;
        }
    }
}

// Every character but those that stand for single bytes (U+100000 to
// U+1000FF) comes back as it stands, and without a copy.
TEST(WindowUtf8, KeepsEveryCharacterAsItStands) {
    std::string all;
    for (char32_t c = 1; c <= 0x10FFFF; ++c) {
        if ((c >= 0xD800 && c <= 0xDFFF) || (c >= 0x100000 && c <= 0x1000FF)) continue;
        const wxString one(static_cast<wchar_t>(c));
        const wxScopedCharBuffer utf8 = one.utf8_str();
        all.append(utf8.data(), utf8.length());
    }
    std::string scratch;
    const std::string_view kept = WindowUtf8(all, scratch);
    EXPECT_EQ(kept.data(), all.data());
    EXPECT_TRUE(std::string(kept) == ViaWideText(all));
}

}  // namespace
