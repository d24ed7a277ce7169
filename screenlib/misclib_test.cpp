/*
 * Feeds scripted keys, files and strings to the library's editing, prompting and text routines and
 * compares what comes back with expected values. The editor and prompt tests queue their key codes
 * first, because the call under test reads keys until one of them ends it, and then look at the
 * returned text, the screen cells and the cursor. The end-of-input test puts in a console of its
 * own for its duration. The string routines are checked in their string and buffer forms.
 */
#include "screenlib/misclib.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "testing/screen_fixture.h"

namespace screenlib::test {
namespace {

constexpr int kEnter = conio::kKeyEnter, kEsc = conio::kKeyEsc, kTab = conio::kKeyTab,
              kBs = conio::kKeyBackspace;
// One queued entry of this kind is read as two codes, 0 and then the scan code; kF1, for example,
// gives 0 and then 59.
constexpr int kLeft = Ext(conio::kScanLeft), kRight = Ext(conio::kScanRight),
              kUp = Ext(conio::kScanUp), kDown = Ext(conio::kScanDown), kIns = Ext(conio::kScanIns),
              kDel = Ext(conio::kScanDel), kHome = Ext(conio::kScanHome),
              kEnd = Ext(conio::kScanEnd), kF1 = Ext(conio::kScanF1), kF3 = Ext(conio::kScanF3),
              kF10 = Ext(conio::kScanF10), kShiftTab = Ext(conio::kScanShiftTab);

std::vector<int> Typed(const std::string& text) { return {text.begin(), text.end()}; }
std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The field is shown at window column 3, row 2 of the full-screen window.
class LineEditorTest : public ScreenTest {
protected:
    std::string Edit(std::string text, int len, const std::vector<int>& keys, int autonext = 0,
                     int lookup = 0, int upshift = 0) {
        Queue(keys);
        getstring(text, len, 3, 2, autonext, lookup, upshift);
        // With the text "AB", width 2, autonext and two right keys, an edit that stopped on the
        // first key would still return "AB"; the unread second key gives it away.
        EXPECT_EQ(term.KeysLeft(), 0u) << "the edit ended before its last key";
        return text;
    }
};

TEST_F(LineEditorTest, KeyTable) {
    struct Case {
        const char* what;
        std::string text;
        int len;
        std::vector<int> keys;
        std::string result;
        int autonext = 0, lookup = 0, upshift = 0;
    };
    // In a field of 3, "abcde" fills positions 1 to 3, then d and e both overwrite position 3,
    // giving "abe". Ins on the B of "ABCD" in a field of 4 moves B and C right and drops D, giving
    // "A BC".
    const Case cases[] = {
        {"enter keeps the text less its blanks", "ABC  ", 8, {kEnter}, "ABC"},
        {"tab ends", "AB", 5, {kTab}, "AB"},
        {"shift+tab ends", "AB", 5, {kShiftTab}, "AB"},
        {"up ends", "AB", 5, {kUp}, "AB"},
        {"down ends", "AB", 5, {kDown}, "AB"},
        {"F10 ends", "AB", 5, {kF10}, "AB"},
        {"typing replaces", "ABCD", 6, Typed("xy") + std::vector{kEnter}, "xyCD"},
        {"esc leaves code 27 alone", "ABCD", 6, Typed("zz") + std::vector{kEsc}, "\x1b"},
        {"F3 asks for a look-up", "ABCD", 6, {kF3}, "=", 0, 1},
        {"F3 without look-up is ignored", "AB", 6, {kF3, kEnter}, "AB"},
        {"F1, Home and the rest are ignored", "AB", 6, {kF1, kHome, kEnd, kEnter}, "AB"},
        {"upshift capitals a to z only", "", 6, Typed("a{z1") + std::vector{kEnter}, "A{Z1", 0, 0,
         1},
        {"without upshift as typed", "", 6, Typed("az") + std::vector{kEnter}, "az"},
        {"autonext ends a full field", "N", 1, Typed("y"), "y", 1},
        {"without autonext the last position is retyped", "", 3,
         Typed("abcde") + std::vector{kEnter}, "abe"},
        {"left at the start ends with autonext", "AB", 4, {kLeft}, "AB", 1},
        {"left at the start stays without it", "AB", 4, {kLeft, 'x', kEnter}, "xB"},
        {"right past the end ends with autonext", "AB", 2, {kRight, kRight}, "AB", 1},
        {"right past the end stays without it",
         "AB",
         2,
         {kRight, kRight, kRight, 'x', kEnter},
         "Ax"},
        {"backspace at the start does nothing", "AB", 4, {kBs, kEnter}, "AB"},
        {"backspace deletes left", "ABC", 4, {kRight, kRight, kBs, kEnter}, "AC"},
        {"del pulls the rest left", "ABCD", 5, {kRight, kDel, kEnter}, "ACD"},
        {"del on the last character", "ABCD", 4, {kRight, kRight, kRight, kDel, kEnter}, "ABC"},
        {"ins opens a gap and loses the last", "ABCD", 4, {kRight, kIns, kEnter}, "A BC"},
        {"ins at the last position blanks it",
         "ABCD",
         4,
         {kRight, kRight, kRight, kIns, kEnter},
         "ABC"},
        {"right over deleted text keeps later typing",
         "ABCD",
         6,
         {kDel, kDel, kDel, kDel, kRight, kRight, kRight, 'x', kEnter},
         "   x"},
        {"typing right of deleted text without crossing it",
         "AB",
         4,
         {kRight, kBs, kBs, kEnter},
         "B"},
        {"a text longer than the field is cut to it", "ABCDEFG", 4, {kEnter}, "ABCD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Edit(c.text, c.len, c.keys, c.autonext, c.lookup, c.upshift), c.result);
    }
}

TEST_F(LineEditorTest, ShowsTheFieldAsItIsEdited) {
    // Width 6 from column 3 covers columns 3 to 8, so the dots in columns 1, 2, 9 and 10 must
    // survive the edit.
    Fill('.');
    Edit("ABCD", 6, {kRight, kDel, kEnter});
    EXPECT_EQ(Cols(2, 1, 10), "..ACD   ..");
    // The right key moves from column 3 to 4, ins opens the gap there, and x fills it and moves
    // the cursor on to 5.
    Edit("ABCD", 6, {kRight, kIns, 'x', kEnter});
    EXPECT_EQ(Cols(2, 1, 10), "..AxBCD ..");
    EXPECT_EQ(Info().curx, 5);  // on the position after the typed "x"
}

// Control codes typed into a field are refused; one the field was given
// shows as its glyph. A field on the window's last row: a line feed echoed as
// output would scroll the window, a bell would sound.
TEST_F(LineEditorTest, ControlCodesAreRefusedAndShowAsGlyphs) {
    Fill('.');
    conio::window(1, 20, 80, 25);
    std::string text = "\nB";
    // Two rights lead to position 3. The six control codes must move nothing, so that x still
    // lands there.
    Queue({kRight, kRight, 7, 0x1A, 0x01, 0x1C, 0x1F, 0x7F, 'x', kEnter});
    getstring(text, 4, 3, 6, 0, 0, 0);
    EXPECT_EQ(text, "\nBx");
    EXPECT_EQ(Cols(25, 1, 8), "..\nBx ..");
    for (int row = 1; row <= 24; ++row) EXPECT_EQ(Cols(row, 1, 80), std::string(80, '.')) << row;
    EXPECT_EQ(term.Beeps(), 0);
}

TEST_F(LineEditorTest, BufferFormKeepsToItsCapacity) {
    // Four bytes leave room for three characters, although the call asks for 20. w, x and y fill
    // them and z overwrites the third, which gives "WXZ" in capitals.
    char field[4] = "ab";
    Queue(Typed("wxyz") + std::vector{kEnter});
    getstring(field, sizeof field, 20, 1, 1, 0, 0, 1);
    EXPECT_STREQ(field, "WXZ");
    // A field of one character: with autonext the single n fills it and ends the edit, so no Enter
    // is queued.
    char yn[2] = "Y";
    Queue(Typed("n"));
    getstring(yn, sizeof yn, 1, 1, 1, 1, 0, 1);
    EXPECT_STREQ(yn, "N");
}

TEST_F(LineEditorTest, PromptReturnsTheKeyAndLeavesAScanCode) {
    Fill('.');
    Queue({kF1});
    EXPECT_EQ(prompt("Press a key", 2, 3), 0);
    EXPECT_EQ(Cols(3, 1, 14), ".Press a key .");
    EXPECT_EQ(Info().curx, 14);
    EXPECT_EQ(conio::getch(), 59);
    Queue({kEsc});
    EXPECT_EQ(prompt("", 1, 1), 27);
}

TEST_F(LineEditorTest, YesOrNo) {
    struct Case {
        std::vector<int> keys;
        char answer;
        char shown;
    };
    // kF1 has to stay in the last row: its scan code is left unread, and the check after the loop
    // expects to find it.
    const Case cases[] = {
        {{'y'}, 'Y', 'Y'},    {{'Y'}, 'Y', 'Y'}, {{'n'}, 'N', 'N'},
        {{kEnter}, 'N', 'N'}, {{kF1}, 'N', 'N'},
    };
    for (const Case& c : cases) {
        Fill('.');
        Queue(c.keys);
        EXPECT_EQ(get_y_or_n(5, 4), c.answer);
        EXPECT_EQ(At(5, 4).ch, c.shown);
    }
    EXPECT_EQ(conio::getch(), 59);  // the extended key's scan code is still there
}

// A console without keys: every read reports that no key can be read.
class NoKeys : public conio::ScriptedBackend {
public:
    int ReadKey() override { return -1; }
};

// Both loops must take -1 as an end, or they would wait for a key for ever. keyhit starts at 0 so
// that -99 proves the menu set it.
TEST(EndOfInput, EditorAndMenuEndAsWithEsc) {
    NoKeys none;
    conio::SetBackend(&none);
    std::string text = "ABC";
    getstring(text, 6, 1, 1, 0, 0, 0);
    EXPECT_EQ(text, "\x1b");
    Lists list[2] = {};
    int keyhit = 0;
    EXPECT_EQ(MoveMenuPtr(box, 0, 1, 1, 5, 1, "", &keyhit, list, 1, conio::VGA), 1);
    EXPECT_EQ(keyhit, -99);
    // Takes the local backend out of use before it goes out of scope, so the console keeps no
    // pointer to a dead object.
    conio::SetBackend(nullptr);
}

TEST(GetFirst, ReadsOneAnswerLine) {
    struct Case {
        std::string input;
        int first;
        int next;  // the character read after it
    };
    // In the first row y is the answer and "es" is dropped with its newline, so the next read
    // finds the n of "no". Blanks cut short by the end of input give EOF, not a newline.
    const Case cases[] = {
        {"  \tyes\nno\n", 'y', 'n'},
        {"\nnext\n", '\n', 'n'},
        {"  \t \nnext\n", '\n', 'n'},
        {"x", 'x', EOF},  // a last line without newline
        {"", EOF, EOF},   // end of input: no answer, no endless wait
        {"   ", EOF, EOF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        std::FILE* text = std::tmpfile();
        ASSERT_NE(text, nullptr);
        std::fputs(c.input.c_str(), text);
        // C asks for a repositioning call between writing to a stream and reading from it; this
        // one also goes back to the start.
        std::rewind(text);
        EXPECT_EQ(getfirst(text), c.first);
        EXPECT_EQ(std::fgetc(text), c.next);
        std::fclose(text);
    }
}

TEST(Strings, ClipRemovesTrailingBlanksAndNewlines) {
    struct Case {
        std::string in, out;
    };
    // Tab and carriage return do not count as trailing blanks: from "cr\r\n" the newline goes, and
    // the carriage return then stops the clipping at length 3.
    const Case cases[] = {
        {"abc \n \n", "abc"}, {"   ", ""},      {"", ""},           {" a b ", " a b"},
        {"tab\t", "tab\t"},   {"cr\r", "cr\r"}, {"cr\r\n", "cr\r"},
    };
    for (const Case& c : cases) {
        std::string s = c.in;
        EXPECT_EQ(clip(s), static_cast<int>(c.out.size())) << c.in;
        EXPECT_EQ(s, c.out);
        char buf[16];
        std::snprintf(buf, sizeof buf, "%s", c.in.c_str());
        EXPECT_EQ(clip(buf), static_cast<int>(c.out.size()));
        EXPECT_EQ(std::string(buf), c.out);
    }
}

TEST(Strings, SpaceFillPadsToTheFieldAndNoFurther) {
    // The calls build on each other in one buffer. Eight bytes hold 7 characters, so the request
    // for 20 ends with "ab" and five blanks.
    char buf[8] = "ab";
    space_fill(buf, sizeof buf, 5);
    EXPECT_STREQ(buf, "ab   ");
    space_fill(buf, sizeof buf, 3);  // already longer: unchanged
    EXPECT_STREQ(buf, "ab   ");
    space_fill(buf, sizeof buf, 20);  // never past the buffer
    EXPECT_STREQ(buf, "ab     ");
    std::string s = "abcdef";
    space_fill(s, 4);
    EXPECT_EQ(s, "abcdef");
    space_fill(s, 8);
    EXPECT_EQ(s, "abcdef  ");
}

TEST(Strings, UpshiftChangesOnlyAToZ) {
    // The backquote and the brace lie directly beside a and z, so a range off by one would show.
    // Codes above 127 must pass unchanged.
    std::string s = "az AZ 09 `{ \x81\xE9";
    upshift(s);
    EXPECT_EQ(s, "AZ AZ 09 `{ \x81\xE9");
    char buf[] = "c:\\one";
    upshift(buf);
    EXPECT_STREQ(buf, "C:\\ONE");
    EXPECT_EQ(upshiftc('q'), 'Q');
    EXPECT_EQ(upshiftc('\xE4'), '\xE4');
}

TEST(TextSubst, ReplacesEveryMarker) {
    struct Case {
        std::string text, marker, subst, result;
        int count;
    };
    // In "%X%X%" the match uses up the first three characters, and the "X%" left over holds no
    // complete marker.
    const Case cases[] = {
        {"%DRIVE%%DIRECT%", "%DRIVE%", "C:", "C:%DIRECT%", 1},
        {"C:%DIRECT%", "%DIRECT%", "\\DIR", "C:\\DIR", 1},
        {"SET A=%X%;%X%;%X%", "%X%", "1", "SET A=1;1;1", 3},
        {"path %drive%", "%DRIVE%", "C:", "path %drive%", 0},
        {"a%X%b%X%", "%X%", "", "ab", 2},
        {"%X%", "%X%", "<%X%>", "<%X%>", 1},  // never rescanned
        {"%X%X%", "%X%", "Y", "YX%", 1},      // occurrences never overlap
        {"ends with %X", "%X%", "Y", "ends with %X", 0},
        {"no marker", "", "Y", "no marker", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " / " + c.marker);
        std::string s = c.text;
        EXPECT_EQ(text_subst(s, c.marker, c.subst), c.count);
        EXPECT_EQ(s, c.result);
    }
}

TEST(TextSubst, LongResultsAreNeverCut) {
    // An AUTOEXEC line of 60 characters with a long destination directory.
    const std::string dir = "\\" + std::string(40, 'D');
    std::string line = "SET PATH=%DRIVE%%DIRECT%;C:\\DOS;C:\\WINDOWS;C:\\UTILS;C:\\BIN";
    EXPECT_EQ(text_subst(line, "%DRIVE%", "C:"), 1);
    EXPECT_EQ(text_subst(line, "%DIRECT%", dir), 1);
    EXPECT_EQ(line, "SET PATH=C:" + dir + ";C:\\DOS;C:\\WINDOWS;C:\\UTILS;C:\\BIN");
    EXPECT_GT(line.size(), 80u);
    const std::string longer(200, 'x');
    std::string big = "%X%";
    EXPECT_EQ(text_subst(big, "%X%", longer), 1);
    EXPECT_EQ(big, longer);

    // A buffer that cannot hold the result keeps its text and says so.
    char slot[16] = "at %X% end";
    // "at " and " end" take 7 characters and "long text" adds 9, so with the terminator the result
    // needs 17 bytes, one more than the buffer has. "fifteen" gives 14 characters, 15 bytes, and
    // fits.
    EXPECT_EQ(text_subst(slot, sizeof slot, "%X%", "long text"), -1);
    EXPECT_STREQ(slot, "at %X% end");
    EXPECT_EQ(text_subst(slot, sizeof slot, "%X%", "fifteen"), 1);
    EXPECT_STREQ(slot, "at fifteen end");
    EXPECT_EQ(text_subst(slot, sizeof slot, "", "x"), 0);
}

}  // namespace
}  // namespace screenlib::test
