#include "conio/keys.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "conio/conio.h"

namespace conio {
namespace {

// Bytes as a terminal sends them; '|' in a script stands for a pause longer
// than any key sequence takes.
class ScriptSource : public ByteSource {
public:
    explicit ScriptSource(const std::string& script) : script_(script) {}
    int Read(int timeoutMs) override {
        while (pos_ < script_.size()) {
            const char ch = script_[pos_++];
            if (ch != '|') return static_cast<uint8_t>(ch);
            if (timeoutMs >= 0) return kTimeout;
        }
        return timeoutMs >= 0 ? kTimeout : kEnd;
    }

private:
    std::string script_;
    size_t pos_ = 0;
};

std::vector<int> Decode(const std::string& script) {
    ScriptSource source(script);
    KeyDecoder decoder(source, 25);
    std::vector<int> keys;
    for (int key; (key = decoder.Next()) != -1;) keys.push_back(key);
    return keys;
}

constexpr int X = kExtended;

TEST(KeyDecoderTest, TurnsTerminalBytesIntoDosKeys) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<int> keys;
    };
    const Case cases[] = {
        {"plain text", "aZ9 ", {'a', 'Z', '9', ' '}},
        {"CR is Enter", "\r", {13}},
        {"DEL and BS are Backspace", std::string("\x7f\x08"), {8, 8}},
        {"Tab", "\t", {9}},
        {"CSI arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {X + 72, X + 80, X + 77, X + 75}},
        {"SS3 arrows", "\x1bOA\x1bOB\x1bOC\x1bOD", {X + 72, X + 80, X + 77, X + 75}},
        {"Home and End, both forms", "\x1b[H\x1b[F\x1bOH\x1bOF", {X + 71, X + 79, X + 71, X + 79}},
        {"tilde Home/End", "\x1b[1~\x1b[7~\x1b[4~\x1b[8~", {X + 71, X + 71, X + 79, X + 79}},
        {"tilde Ins Del PgUp PgDn",
         "\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
         {X + 82, X + 83, X + 73, X + 81}},
        {"F1-F4 SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {X + 59, X + 60, X + 61, X + 62}},
        {"F1-F5 tilde",
         "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~",
         {X + 59, X + 60, X + 61, X + 62, X + 63}},
        {"F6-F10 tilde",
         "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
         {X + 64, X + 65, X + 66, X + 67, X + 68}},
        {"Linux console F1-F5", "\x1b[[A\x1b[[E", {X + 59, X + 63}},
        {"Shift+Tab", "\x1b[Z", {X + 15}},
        {"modifiers ignored", "\x1b[1;5A\x1b[3;2~\x1bO2P", {X + 72, X + 83, X + 59}},
        {"F11, F12 and unknown sequences skipped", "\x1b[23~\x1b[24~\x1b[?1;2cq", {'q'}},
        {"lone Esc after a pause", "\x1b|x", {27, 'x'}},
        {"lone Esc at the end", "\x1b", {27}},
        {"Esc followed by a key", "\x1bx", {27, 'x'}},
        {"Esc Esc", "\x1b\x1b[A", {27, X + 72}},
        {"Esc [ cut short", "\x1b[|", {27, '['}},
        {"Esc O cut short", "\x1bO|", {27, 'O'}},
        {"UTF-8 in code page 437", "\xc3\xa9\xe2\x96\x92\xc3\x87", {130, 177, 128}},
        {"UTF-8 outside code page 437 ignored",
         "\xe2\x82\xac"
         "a\xf0\x9f\x98\x80"
         "b",
         {'a', 'b'}},
        {"broken UTF-8 ignored", "\xc3z\xa9\xff", {'z'}},
        {"NUL ignored", std::string("a\0b", 3), {'a', 'b'}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Decode(c.bytes), c.keys) << c.what;
    }
}

TEST(KeyDecoderTest, EscdelayOverridesTheEscWait) {
    struct Case {
        const char* value;
        int delay;
    };
    const Case cases[] = {{nullptr, 25}, {"100", 100}, {"0", 0}, {"abc", 25}, {"-5", 25}};
    for (const Case& c : cases) {
        if (c.value) {
            setenv("ESCDELAY", c.value, 1);
        } else {
            unsetenv("ESCDELAY");
        }
        EXPECT_EQ(EscDelayFromEnvironment(), c.delay) << (c.value ? c.value : "unset");
    }
    unsetenv("ESCDELAY");
}

}  // namespace
}  // namespace conio
