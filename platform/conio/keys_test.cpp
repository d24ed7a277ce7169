/*
 * Checks the key decoder by feeding it scripted terminal bytes and comparing the key codes that
 * come out. Decode wraps a script in a ScriptSource and calls Next until the input ends, so
 * timeouts are simulated and the tests wait for nothing. A second test sets ESCDELAY and checks
 * the delay read from it; it changes the environment of the whole process and clears the variable
 * when done.
 */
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
    // A '|' reached under a finite timeout is used up and reported as kTimeout; under an unlimited
    // wait it is passed over, as a user's pause between keys would be.
    int Read(int timeoutMs) override {
        while (pos_ < script_.size()) {
            const char ch = script_[pos_++];
            // The cast keeps bytes from 0x80 up positive where char is signed: "\xc3" must arrive
            // as 195, not as a negative value that looks like a timeout.
            if (ch != '|') return static_cast<uint8_t>(ch);
            if (timeoutMs >= 0) return kTimeout;
        }
        // After the last byte a finite wait still times out, so a trailing Esc comes out as a key;
        // the next unlimited wait then gets kEnd.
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

constexpr int Ext(int scan) { return kExtended + scan; }
constexpr int kUp = Ext(kScanUp), kDown = Ext(kScanDown), kLeft = Ext(kScanLeft),
              kRight = Ext(kScanRight), kHome = Ext(kScanHome), kEnd = Ext(kScanEnd),
              kIns = Ext(kScanIns), kDel = Ext(kScanDel), kPgUp = Ext(kScanPgUp),
              kPgDn = Ext(kScanPgDn), kShiftTab = Ext(kScanShiftTab);
// Function key k (1 to 10).
constexpr int F(int k) { return Ext(kScanF1 + k - 1); }

TEST(KeyDecoderTest, TurnsTerminalBytesIntoDosKeys) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<int> keys;
    };
    // Literals are split where a hex digit follows an escape, since "\x1ba" would be read as one
    // longer escape. 4294967298 is 2^32 + 2, which would pass for Ins (2) if the number wrapped at
    // 32 bits. Alt+X gives 45: the row "zxcvbnm" starts at scan code 44 and x is at index 1.
    const Case cases[] = {
        {"plain text", "aZ9 ", {'a', 'Z', '9', ' '}},
        {"CR is Enter", "\r", {kKeyEnter}},
        {"DEL and BS are Backspace", std::string("\x7f\x08"), {kKeyBackspace, kKeyBackspace}},
        {"Tab", "\t", {kKeyTab}},
        {"CSI arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {kUp, kDown, kRight, kLeft}},
        {"SS3 arrows", "\x1bOA\x1bOB\x1bOC\x1bOD", {kUp, kDown, kRight, kLeft}},
        {"Home and End, both forms", "\x1b[H\x1b[F\x1bOH\x1bOF", {kHome, kEnd, kHome, kEnd}},
        {"tilde Home/End", "\x1b[1~\x1b[7~\x1b[4~\x1b[8~", {kHome, kHome, kEnd, kEnd}},
        {"tilde Ins Del PgUp PgDn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {kIns, kDel, kPgUp, kPgDn}},
        {"F1-F4 SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {F(1), F(2), F(3), F(4)}},
        {"F1-F5 tilde", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~", {F(1), F(2), F(3), F(4), F(5)}},
        {"F6-F10 tilde",
         "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
         {F(6), F(7), F(8), F(9), F(10)}},
        {"Linux console F1-F5", "\x1b[[A\x1b[[E", {F(1), F(5)}},
        {"Shift+Tab", "\x1b[Z", {kShiftTab}},
        {"modifiers ignored", "\x1b[1;5A\x1b[3;2~\x1bO2P", {kUp, kDel, F(1)}},
        {"F11, F12 and unknown sequences skipped", "\x1b[23~\x1b[24~\x1b[?1;2cq", {'q'}},
        {"numbers beyond every key's name no key",
         "\x1b[4294967298~\x1b[99999999999999999999999999999999~\x1b[0000000002~",
         {kIns}},
        {"lone Esc after a pause", "\x1b|x", {kKeyEsc, 'x'}},
        {"lone Esc at the end", "\x1b", {kKeyEsc}},
        {"Esc Esc", "\x1b\x1b[A", {kKeyEsc, kUp}},
        {"Esc then a control key", "\x1b\r", {kKeyEsc, kKeyEnter}},
        {"Alt+X, either case", "\x1bx\x1bX", {Ext(45), Ext(45)}},
        {"Alt+Q, Alt+A, Alt+M",
         "\x1bq\x1b"
         "a\x1bm",
         {Ext(16), Ext(30), Ext(50)}},
        {"Alt+=, Alt+-, Alt+!", "\x1b=\x1b-\x1b!", {Ext(131), Ext(130), Ext(120)}},
        {"Esc and a digit is a function key, Esc 0 F10",
         "\x1b"
         "1\x1b"
         "9\x1b"
         "0",
         {F(1), F(9), F(10)}},
        {"Esc, a pause, then a digit is Esc and the digit", "\x1b|0", {kKeyEsc, '0'}},
        {"Alt+punctuation", "\x1b;\x1b/\x1b`\x1b ", {Ext(39), Ext(53), Ext(41), Ext(57)}},
        {"Alt+[ (Esc [ cut short)", "\x1b[|x", {Ext(26), 'x'}},
        {"Alt+O (Esc O cut short)", "\x1bO|x", {Ext(24), 'x'}},
        {"Alt with a character beyond ASCII makes no key", "\x1b\xc3\xa9z", {'z'}},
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
        // The label names the failing row, and EXPECT_EQ lets the remaining rows run.
        EXPECT_EQ(Decode(c.bytes), c.keys) << c.what;
    }
}

TEST(KeyDecoderTest, EscdelayOverridesTheEscWait) {
    struct Case {
        const char* value;
        int delay;
    };
    // Both ends of the range, 0 and 10000, are accepted; "7ms" falls back to 25 because text is
    // left after the number.
    const Case cases[] = {{nullptr, 25}, {"100", 100},     {"0", 0},      {"abc", 25},
                          {"-5", 25},    {"10000", 10000}, {"10001", 25}, {"99999999999", 25},
                          {"", 25},      {"7ms", 25}};
    for (const Case& c : cases) {
        // A null value stands for the variable being unset, which is a different case from being
        // set to "".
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
