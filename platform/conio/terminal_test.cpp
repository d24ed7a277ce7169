// The terminal back end, end to end: conio_demo on a pseudo-terminal (through
// the screen dumps and what it writes to the terminal) and inside tmux (what
// a real terminal shows).
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/pty_driver.h"
#include "testing/temp_tree.h"

namespace conio {
namespace {

// Private mode 1049: "h" enters the alternate screen, "l" on the next line leaves it. The tests
// use the pair as markers in the recorded output for taking the terminal and giving it back.
const char kTakeOver[] = "\x1b[?1049h";
const char kGiveBack[] = "\x1b[?1049l";

// An entry without "=" asks for the variable to be absent: the case {"TERM"} further down expects
// "TERM is not set". NO_COLOR is pushed last, and callers that replace or pop env.back() depend on
// that position.
PtyDriver::Options Demo(std::vector<std::string> env = {}) {
    PtyDriver::Options options;
    options.argv = {CONIO_DEMO_PATH};
    options.env = std::move(env);
    options.env.push_back("NO_COLOR");
    return options;
}

// The terminal is given back: the alternate screen left after it was last
// entered, line wrap on again, and the line discipline cooked and echoing.
void ExpectGivenBack(const PtyDriver& driver) {
    // Call this after Wait(), when the demo has ended and its last bytes and terminal modes are
    // settled.
    const std::string& out = driver.Output();
    // The last take-over counts, not the first: after a stop and continue the terminal is taken
    // twice, and leaving it once before the second take-over must not pass.
    const size_t taken = out.rfind(kTakeOver);
    ASSERT_NE(taken, std::string::npos);
    const size_t back = out.rfind(kGiveBack);
    ASSERT_NE(back, std::string::npos) << "alternate screen never left";
    EXPECT_GT(back, taken);
    EXPECT_NE(out.find("\x1b[?7h", taken), std::string::npos) << "line wrap not restored";
    EXPECT_NE(out.find("\x1b[?25h", back - 20), std::string::npos) << "cursor not shown";
    // On Linux both ends of a pseudo-terminal share one set of modes, so asking at the master
    // tells what the demo left on its own side.
    termios modes{};
    ASSERT_EQ(tcgetattr(driver.Master(), &modes), 0);
    EXPECT_TRUE(modes.c_lflag & ICANON);
    EXPECT_TRUE(modes.c_lflag & ECHO);
    EXPECT_TRUE(modes.c_iflag & ICRNL);
}

TEST(TerminalTest, ShowsTheBoxAndDecodesRealKeys) {
    PtyDriver driver;
    std::string error;
    ASSERT_TRUE(driver.Start(Demo(), error)) << error;
    ScreenDump screen;
    // The demo dumps its screen each time it waits for a key, so a received dump also means that
    // it is ready for input. The tests use NextScreen as their synchronisation point before typing
    // or sending a signal.
    ASSERT_TRUE(driver.NextScreen(screen));
    EXPECT_EQ(screen.Row(8).substr(0, 19), std::string(19, ' '));
    // find() counts bytes, which equal columns here because the 19 cells before the corner are
    // one-byte spaces: offset 19 is column 20.
    EXPECT_EQ(screen.Row(8).find("╔═"), 19u) << screen.Row(8);
    EXPECT_NE(screen.Row(8).find("═ Console demo ═"), std::string::npos) << screen.Row(8);
    EXPECT_NE(screen.Row(17).find("▒▒▒▒"), std::string::npos);
    // The high four bits are the background and the low four the foreground: 0x3E is background 3
    // (cyan) with foreground 14 (yellow), 0x17 below is background 1 (blue) with foreground 7
    // (light grey).
    EXPECT_EQ(screen.Attr(20, 8), 0x3E);   // yellow on cyan
    EXPECT_EQ(screen.Attr(60, 10), 0x08);  // shadow: dark grey on black
    EXPECT_EQ(screen.Attr(1, 1), 0x17);
    EXPECT_EQ(screen.curx, 42);
    EXPECT_EQ(screen.cury, 9);

    struct Case {
        std::string typed;
        const char* shown;
    };
    // Keys without a character show as 0 and a second code. A sequence must come out as one key:
    // Esc followed at once by "x" is Alt+X, although Esc alone ends the demo, and the two UTF-8
    // bytes of é give the single key 130.
    const Case cases[] = {
        {keys::kF1, "key 0 59"},  {keys::kShiftTab, "key 0 15"},
        {"\x1b[21~", "key 0 68"}, {keys::kBackspace, "key 8"},
        {"\r", "key 13"},         {"\xc3\xa9", "key 130"},
        {keys::kDel, "key 0 83"}, {"\x1bx", "key 0 45"},  // Alt+X
    };
    for (const Case& c : cases) {
        // One key, one dump: the next screen must already show this key's code in row 11. A
        // sequence split into several keys would put another code there first.
        driver.Type(c.typed);
        ASSERT_TRUE(driver.NextScreen(screen)) << c.shown;
        EXPECT_NE(screen.Row(11).find(c.shown), std::string::npos) << screen.Row(11);
    }
    driver.Type(keys::kEsc);
    EXPECT_EQ(driver.Wait(), 0);
    ExpectGivenBack(driver);
    EXPECT_NE(driver.Output().find("demo ended"), std::string::npos);
}

// A way out is triggered by typed keys or by a signal sent from outside. Each case needs a demo of
// its own, since it ends the process.
TEST(TerminalTest, GivesTheTerminalBackOnEveryWayOut) {
    struct Case {
        const char* what;
        std::string keys;
        int signal;
        int status;  // -1: any failure
    };
    // Death by a signal is expected as 128 plus its number, so SIGTERM (15) gives 143. The "x" key
    // makes the demo throw; the uncaught exception ends in abort, hence SIGABRT. For SIGSEGV the
    // exact status is left open and a positive one is enough.
    const Case cases[] = {
        {"Esc, normal end", keys::kEsc, 0, 0},         {"Ctrl-C", "\x03", 0, 128 + SIGINT},
        {"SIGTERM", "", SIGTERM, 128 + SIGTERM},       {"SIGHUP", "", SIGHUP, 128 + SIGHUP},
        {"uncaught exception", "x", 0, 128 + SIGABRT}, {"SIGSEGV", "", SIGSEGV, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PtyDriver driver;
        std::string error;
        ASSERT_TRUE(driver.Start(Demo(), error)) << error;
        ScreenDump screen;
        // Without this wait the signal could arrive before the terminal was taken, and
        // ExpectGivenBack would find no take-over to check.
        ASSERT_TRUE(driver.NextScreen(screen));
        if (!c.keys.empty()) driver.Type(c.keys);
        if (c.signal) driver.Signal(c.signal);
        const int status = driver.Wait();
        if (c.status >= 0) {
            EXPECT_EQ(status, c.status);
        } else {
            EXPECT_GT(status, 0);
        }
        ExpectGivenBack(driver);
    }
}

TEST(TerminalTest, RefusesATerminalItCannotUse) {
    struct Case {
        std::vector<std::string> env;
        int cols, rows;
        const char* reason;
    };
    // The sizes 79x25 and 80x23 each miss the minimum of 80x24 by one in a single direction, so
    // the two limits are tested separately; 60x20 misses both.
    const Case cases[] = {
        {{"TERM=dumb"}, 80, 25, "terminal type dumb cannot place the cursor"},
        {{"TERM"}, 80, 25, "TERM is not set"},
        {{}, 60, 20, "terminal is 60x20; at least 80x24 is needed"},
        {{}, 79, 25, "terminal is 79x25; at least 80x24 is needed"},
        {{}, 80, 23, "terminal is 80x23; at least 80x24 is needed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        PtyDriver::Options options = Demo(c.env);
        options.cols = c.cols;
        options.rows = c.rows;
        PtyDriver driver;
        std::string error;
        // Start() succeeds here too: it reports whether the process was launched, not whether the
        // demo accepted its terminal. No screen is shown in these cases, so the test waits for
        // text instead of calling NextScreen.
        ASSERT_TRUE(driver.Start(options, error)) << error;
        // The demo, like the installer, prints both messages and waits for a key.
        EXPECT_TRUE(driver.WaitForOutput("Press any key to halt: ")) << driver.Output();
        driver.Type("k");
        EXPECT_EQ(driver.Wait(), 1);
        const std::string& out = driver.Output();
        // rfind with position 0 can match only at the very start, so this is a "starts with" test:
        // nothing may be written before the message.
        EXPECT_EQ(out.rfind("Graphics error: ", 0), 0u) << out;
        EXPECT_NE(out.find(c.reason), out.find('\n')) << out;
        // A refusal must come before the alternate screen is entered; otherwise the message would
        // vanish with that screen.
        EXPECT_EQ(driver.Output().find(kTakeOver), std::string::npos) << "never a garbled screen";
        // The key may be echoed when typed before the terminal is in raw mode.
        EXPECT_TRUE(out.ends_with("\r\n")) << "the line ends after the key: " << out;
    }
}

TEST(TerminalTest, MonochromeTerminalGetsReverseAndBoldOnly) {
    PtyDriver::Options options = Demo();
    // Replaces the entry that Demo() put last, so NO_COLOR is now set instead of absent.
    options.env.back() = "NO_COLOR=1";
    PtyDriver driver;
    std::string error;
    ASSERT_TRUE(driver.Start(options, error)) << error;
    ScreenDump screen;
    ASSERT_TRUE(driver.NextScreen(screen));
    const std::string& out = driver.Output();
    // The sequence is reset (0), reverse (7) and bold (1): the cyan background becomes reverse and
    // the bright foreground becomes bold.
    EXPECT_NE(out.find("\x1b[0;7;1m"), std::string::npos);  // yellow on cyan
    // These prefixes catch the colour forms of the next test: "0;93;46" begins with "0;9", while
    // "0;38;5;227" and "0;38;2;255" begin with "0;3".
    EXPECT_EQ(out.find("\x1b[0;9"), std::string::npos) << "no colours";
    EXPECT_EQ(out.find("\x1b[0;3"), std::string::npos) << "no colours";
    driver.Type(keys::kEsc);
    EXPECT_EQ(driver.Wait(), 0);
}

// Colours as the terminal can show them, and xterm-like terminals asked to
// send Esc before Alt keys while the program runs, their setting restored.
TEST(TerminalTest, ColoursAndAltKeysFollowTheTerminal) {
    struct Case {
        std::vector<std::string> env;
        const char* frame;  // yellow on cyan
        bool metaEscape;
    };
    // The same yellow on cyan in falling order of ability: palette entries 227 and 37, direct RGB,
    // the ANSI codes 93 and 46, and for vt220, which has no colours, reverse and bold. COLORTERM
    // is removed where it is not the point of the case, because a value inherited from the
    // tester's own terminal could change the result.
    const Case cases[] = {
        {{"TERM=xterm-256color", "COLORTERM"}, "\x1b[0;38;5;227;48;5;37m", true},
        {{"TERM=xterm", "COLORTERM=truecolor"}, "\x1b[0;38;2;255;255;85;48;2;0;170;170m", true},
        {{"TERM=xterm", "COLORTERM"}, "\x1b[0;93;46m", true},
        {{"TERM=linux", "COLORTERM"}, "\x1b[0;93;46m", false},
        {{"TERM=vt220", "COLORTERM"}, "\x1b[0;7;1m", false},
    };
    for (const Case& c : cases) {
        // The trace names the case by its first entry, so TERM has to stay first in each env list.
        SCOPED_TRACE(c.env[0]);
        PtyDriver::Options options = Demo(c.env);
        options.env.pop_back();  // colours, not NO_COLOR
        options.env.push_back("NO_COLOR");
        PtyDriver driver;
        std::string error;
        ASSERT_TRUE(driver.Start(options, error)) << error;
        ScreenDump screen;
        ASSERT_TRUE(driver.NextScreen(screen));
        driver.Type(keys::kEsc);
        EXPECT_EQ(driver.Wait(), 0);
        // Read after Wait(), because the sequence that restores the Alt setting is sent only as
        // the demo gives the terminal back.
        const std::string& out = driver.Output();
        EXPECT_NE(out.find(c.frame), std::string::npos);
        // Mode 1036 makes xterm send Esc before a key typed with Alt. "s" saves the user's
        // setting, "h" switches the mode on and "r" brings the saved setting back; the save has to
        // come first, or the restore would bring back the demo's own value.
        const size_t on = out.find("\x1b[?1036s\x1b[?1036h");
        const size_t back = out.find("\x1b[?1036r");
        if (c.metaEscape) {
            ASSERT_NE(on, std::string::npos);
            ASSERT_NE(back, std::string::npos);
            // The mode must be on before the first text appears, so that an Alt key typed as soon
            // as the screen shows is already sent with Esc.
            EXPECT_LT(on, out.find("Console demo"));
            EXPECT_GT(back, out.rfind("\x1b[?1049l") - 1);
        } else {
            EXPECT_EQ(on, std::string::npos);
            EXPECT_EQ(back, std::string::npos);
        }
    }
}

// While the program pauses, no cursor blinks on the screen.
TEST(TerminalTest, CursorIsHiddenDuringAPause) {
    PtyDriver driver;
    std::string error;
    ASSERT_TRUE(driver.Start(Demo(), error)) << error;
    ScreenDump screen;
    ASSERT_TRUE(driver.NextScreen(screen));
    // Marks a point in the recorded output: searches from here on ignore what the first drawing
    // wrote.
    const size_t mark = driver.Output().size();
    driver.Type("w");  // shows "working", pauses, works
    ASSERT_TRUE(driver.WaitForOutput("working", 2000, mark));
    // Used as a delay: the text never comes, so this keeps collecting output for 300 ms while the
    // demo pauses. The result is ignored on purpose.
    driver.WaitForOutput("never written", 300, mark);
    std::string during = driver.Output().substr(mark);
    // The last switch decides what the user sees, so the positions of the last hide and the last
    // show are compared, not merely their presence.
    const size_t hidden = during.rfind("\x1b[?25l");
    ASSERT_NE(hidden, std::string::npos);
    EXPECT_GT(hidden, during.rfind("\x1b[?25h")) << "the cursor is shown while working";
    // The longer limit of 5000 ms leaves room for the rest of the pause and the work before the
    // demo waits for a key again.
    ASSERT_TRUE(driver.NextScreen(screen, 5000));
    during = driver.Output().substr(mark);
    EXPECT_GT(during.rfind("\x1b[?25h"), during.rfind("\x1b[?25l"))
        << "shown again at the key wait";
    driver.Type(keys::kEsc);
    EXPECT_EQ(driver.Wait(), 0);
}

// Checks both sides of the drawing rule: a key press sends just the cells that differ, while a
// change of size clears the terminal and sends the whole screen.
TEST(TerminalTest, ResizeRedrawsEverythingAndUpdatesSendOnlyChanges) {
    PtyDriver driver;
    std::string error;
    ASSERT_TRUE(driver.Start(Demo(), error)) << error;
    ScreenDump screen;
    ASSERT_TRUE(driver.NextScreen(screen));
    size_t mark = driver.Output().size();
    driver.Type("a");
    ASSERT_TRUE(driver.NextScreen(screen));
    std::string update = driver.Output().substr(mark);
    // "a" is key 97. The word and the number are looked for separately, because an unchanged blank
    // between them need not be sent.
    EXPECT_NE(update.find("key"), std::string::npos) << update;
    EXPECT_NE(update.find("97"), std::string::npos) << update;
    EXPECT_EQ(update.find("Console demo"), std::string::npos) << "unchanged cells not resent";
    // A full screen has at least 80 x 24 = 1920 cells, so a redraw cannot fit in 200 bytes, while
    // the new text with its cursor moves can.
    EXPECT_LT(update.size(), 200u);

    mark = driver.Output().size();
    driver.Resize(100, 30);
    driver.Type("b");
    ASSERT_TRUE(driver.NextScreen(screen));
    update = driver.Output().substr(mark);
    // After a resize what the terminal still shows cannot be relied on, so it must be cleared (2J)
    // and even the unchanged title sent again.
    EXPECT_NE(update.find("\x1b[2J"), std::string::npos);
    EXPECT_NE(update.find("Console demo"), std::string::npos) << "everything drawn again";
    driver.Type(keys::kEsc);
    EXPECT_EQ(driver.Wait(), 0);
}

TEST(TerminalTest, EveryContinueRetakesTheTerminalAndRedrawsAtOnce) {
    PtyDriver driver;
    std::string error;
    ASSERT_TRUE(driver.Start(Demo(), error)) << error;
    ScreenDump screen;
    ASSERT_TRUE(driver.NextScreen(screen));

    // Stopped where it cannot see it coming; meanwhile the shell takes the
    // terminal back into its own modes and writes over the screen.
    driver.Signal(SIGSTOP);
    // Plays the part of the shell: through the master the terminal is put back into line mode with
    // echo, which the demo has to undo when it continues.
    termios cooked{};
    ASSERT_EQ(tcgetattr(driver.Master(), &cooked), 0);
    cooked.c_lflag |= ICANON | ECHO;
    cooked.c_iflag |= ICRNL;
    ASSERT_EQ(tcsetattr(driver.Master(), TCSANOW, &cooked), 0);
    // Taken while the demo is stopped, so a title found after this point can only come from the
    // redraw on SIGCONT.
    size_t mark = driver.Output().size();
    driver.Signal(SIGCONT);
    EXPECT_TRUE(driver.WaitForOutput("Console demo", 2000, mark)) << "redrawn without a key";
    termios modes{};
    ASSERT_EQ(tcgetattr(driver.Master(), &modes), 0);
    EXPECT_FALSE(modes.c_lflag & ICANON) << "raw again";
    EXPECT_FALSE(modes.c_lflag & ECHO);
    // In line mode the key would be held back until Enter; that it arrives now as "key 0 80" shows
    // raw input working, not just the mode bits.
    driver.Type(keys::kDown);  // arrives at once, as a key
    ASSERT_TRUE(driver.NextScreen(screen));
    EXPECT_NE(screen.Row(11).find("key 0 80"), std::string::npos) << screen.Row(11);

    // While the program works without waiting for a key, a resize and a
    // continue redraw at once, not when the work is done.
    mark = driver.Output().size();
    driver.Type("w");
    // Makes sure that the pause has begun before the resize; otherwise the redraw could come from
    // the ordinary key wait and prove nothing.
    ASSERT_TRUE(driver.WaitForOutput("working", 2000, mark)) << "work begun";
    // Moved past the first "working", so that the next match must be a second drawing of it. The
    // same is done again before the stop and continue.
    mark = driver.Output().size();
    driver.Resize(90, 30);
    EXPECT_TRUE(driver.WaitForOutput("working", 1000, mark)) << "resize during work";
    mark = driver.Output().size();
    driver.Signal(SIGSTOP);
    driver.Signal(SIGCONT);
    EXPECT_TRUE(driver.WaitForOutput("working", 1000, mark)) << "continue during work";
    ASSERT_TRUE(driver.NextScreen(screen));
    driver.Type(keys::kEsc);
    EXPECT_EQ(driver.Wait(), 0);
    ExpectGivenBack(driver);
}

// A Latin-1 locale of our own (LOCPATH), as a user's terminal would have it.
// Made once for the test process and removed at its end.
std::string Latin1Locale() {
    // Declared before `dir`, whose initialiser needs it. Statics are destroyed in reverse order,
    // so the folder outlives the path that names it.
    static const dos::testing::TempTree folder;
    static const std::string dir = [] {
        // The locale goes into a subfolder named after it, and the parent folder is returned:
        // LOCPATH names the folder in which locales are looked up by name.
        const std::string command = "localedef -i en_US -f ISO-8859-1 " +
                                    folder.Host("en_US.ISO-8859-1") + " >/dev/null 2>&1";
        // Failure is passed on as an empty path, and it is remembered: later calls return the same
        // result without running localedef again. Callers must check for empty before using it.
        if (std::system(command.c_str()) != 0) return std::string();
        return folder.Host();
    }();
    return dir;
}

// One locale with three terminal types: xterm selects line drawing with an escape sequence, vt100
// shifts to it with the byte 0x0E, and an unknown type falls back to plain "+" and "-".
TEST(TerminalTest, NonUtf8TerminalGetsItsOwnSetAndNoControlBytes) {
    const std::string locpath = Latin1Locale();
    ASSERT_FALSE(locpath.empty()) << "localedef could not make en_US.ISO-8859-1";
    struct Case {
        const char* term;
        const char* topLeft;  // "╔═" as the terminal gets it
    };
    for (const Case& c : {Case{"xterm", "\x1b(0lqqq"}, Case{"vt100", "\x0elqqq"},
                          Case{"no-such-terminal", "+---"}}) {
        SCOPED_TRACE(c.term);
        PtyDriver driver;
        std::string error;
        ASSERT_TRUE(driver.Start(
            Demo({"LOCPATH=" + locpath, "LC_ALL=en_US.ISO-8859-1", std::string("TERM=") + c.term}),
            error))
            << error;
        ScreenDump screen;
        ASSERT_TRUE(driver.NextScreen(screen));
        // The single byte 0xE9 must give the same key 130 as the two UTF-8 bytes of é do in the
        // first test: input is decoded by the locale's character set.
        driver.Type("\xe9");  // é in Latin-1
        ASSERT_TRUE(driver.NextScreen(screen));
        EXPECT_NE(screen.Row(11).find("key 130"), std::string::npos) << screen.Row(11);
        driver.Type(keys::kEsc);
        EXPECT_EQ(driver.Wait(), 0);
        const std::string& out = driver.Output();
        EXPECT_NE(out.find(c.topLeft), std::string::npos);
        EXPECT_NE(out.find("\xA2"), std::string::npos) << "the cent sign in Latin-1";
        // Bytes 0x80 to 0x9F are control codes in ISO 8859-1 terminals. The cent sign shows the
        // danger: it is 0x9B in code page 437, which such a terminal would take as the start of a
        // control sequence, so it must go out as 0xA2.
        for (size_t i = 0; i < out.size(); ++i) {
            // Plain char may be signed; without the cast 0x9B would be negative and the range
            // check below would never match.
            const auto byte = static_cast<uint8_t>(out[i]);
            ASSERT_FALSE(byte >= 0x80 && byte < 0xA0) << "byte " << int(byte) << " at " << i;
        }
    }
}

// Line drawing by the terminal's own description, on the terminals people
// run: in UTF-8 the box characters, never the alternate set; in Latin-1 the
// alternate set, made available first (enacs) where the terminal has it, and
// no padding ("$<2>" in vt220's smacs) ever sent as text.
TEST(TerminalTest, LineDrawingFollowsTheTerminalsDescription) {
    const std::string locpath = Latin1Locale();
    ASSERT_FALSE(locpath.empty()) << "localedef could not make en_US.ISO-8859-1";
    struct Case {
        const char* term;
        const char* enacs;  // "" for none
        const char* frame;  // "╔══" as the terminal gets it in Latin-1
    };
    // In the line-drawing set "l" is the top-left corner and "q" the horizontal line, so "lqq" is
    // the frame's start. Terminals differ in the switch before it: the byte 0x0E, or the sequence
    // Esc ( 0.
    const Case cases[] = {
        {"screen", "\x1b(B\x1b)0", "\x0elqq"}, {"screen-256color", "\x1b(B\x1b)0", "\x0elqq"},
        {"linux", "\x1b)0", "\x0elqq"},        {"vt100", "\x1b(B\x1b)0", "\x0elqq"},
        {"vt220", "\x1b)0", "\x1b(0lqq"},      {"xterm", "", "\x1b(0lqq"},
    };
    for (const Case& c : cases) {
        for (const bool latin1 : {false, true}) {
            SCOPED_TRACE(std::string(c.term) + (latin1 ? " in Latin-1" : " in UTF-8"));
            PtyDriver driver;
            std::string error;
            ASSERT_TRUE(driver.Start(
                Demo({"LOCPATH=" + locpath, latin1 ? "LC_ALL=en_US.ISO-8859-1" : "LC_ALL=C.UTF-8",
                      std::string("TERM=") + c.term}),
                error))
                << error;
            ScreenDump screen;
            ASSERT_TRUE(driver.NextScreen(screen));
            driver.Type(keys::kEsc);
            EXPECT_EQ(driver.Wait(), 0);
            const std::string& out = driver.Output();
            EXPECT_EQ(out.find("$<"), std::string::npos) << "padding sent as text";
            if (!latin1) {
                EXPECT_NE(out.find("╔══"), std::string::npos);
                // 0x0E would switch the terminal to line drawing, and ordinary letters after it
                // would show as frame pieces.
                EXPECT_EQ(out.find('\x0e'), std::string::npos) << "no alternate set in UTF-8";
                continue;
            }
            const size_t frame = out.find(c.frame);
            ASSERT_NE(frame, std::string::npos);
            if (*c.enacs == '\0') continue;
            const size_t enabled = out.find(c.enacs);
            ASSERT_NE(enabled, std::string::npos) << "the alternate set never made available";
            // The set has to be assigned before the first switch to it; otherwise 0x0E would
            // select whatever set the terminal had there, and the frame could show as letters.
            EXPECT_LT(enabled, frame);
            EXPECT_EQ(out.find(c.enacs, enabled + 1), std::string::npos) << "sent once";
        }
    }
}

// ---------------------------------------------------------------------------
// tmux: what a terminal really shows.

std::string Shell(const std::string& command) {
    // Returns what the command writes to standard output, reading until end of file. The exit
    // status is dropped and a pipe that cannot be opened gives an empty string, so callers judge
    // by the text alone.
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

// The defaults also stand for a cell that the capture does not contain, which lets a test expect
// "nothing drawn here" as -1.
struct ShownCell {
    std::string glyph;
    int fg = -1, bg = -1;  // SGR colour numbers, -1 the terminal's default
};

// Reads `capture-pane -e` output: tmux writes only the changes of colour, and
// carries them over from line to line.
std::vector<std::vector<ShownCell>> ParseCapture(const std::string& text) {
    // Starts with one row so that there is always a row to append to; a newline opens the next
    // one, so text ending in a newline leaves an empty last row. The colours live outside the rows
    // because a newline does not reset them.
    std::vector<std::vector<ShownCell>> grid(1);
    int fg = -1, bg = -1;
    for (size_t i = 0; i < text.size();) {
        const auto byte = static_cast<uint8_t>(text[i]);
        if (byte == '\n') {
            grid.emplace_back();
            ++i;
        } else if (byte == 0x1b && i + 1 < text.size() && text[i + 1] == '[') {
            // Skips ahead to the closing "m"; the text between is the list of codes, as "93;46" in
            // Esc [93;46m.
            size_t end = i + 2;
            while (end < text.size() && text[end] != 'm') ++end;
            std::stringstream params(text.substr(i + 2, end - i - 2));
            std::vector<int> codes;
            for (std::string p; std::getline(params, p, ';');)
                codes.push_back(std::atoi(p.c_str()));
            // Esc [m without numbers means the same as code 0, a reset.
            if (codes.empty()) codes.push_back(0);
            for (size_t k = 0; k < codes.size(); ++k) {
                const int c = codes[k];
                if (c == 0) {
                    fg = bg = -1;
                } else if ((c >= 30 && c <= 37) || (c >= 90 && c <= 97)) {
                    fg = c;
                } else if (c == 39) {
                    fg = -1;
                } else if (c >= 40 && c <= 47) {
                    bg = c;
                } else if (c == 49) {
                    bg = -1;
                } else if ((c == 38 || c == 48) && k + 2 < codes.size() && codes[k + 1] == 5) {
                    const int n = codes[k + 2];
                    // Brings palette colours to the numbers of the ANSI codes: entry 6 becomes 36
                    // and entry 11 becomes 93. Entries from 16 up become 1000 and more, so they
                    // cannot be mistaken for an ANSI colour. A background adds 10, so entry 6
                    // there is 46.
                    const int sgr = n < 8 ? 30 + n : n < 16 ? 90 + n - 8 : 1000 + n;
                    c == 38 ? fg = sgr : bg = sgr + 10;
                    // Steps over the "5" and the entry number, which would otherwise be read as
                    // codes of their own.
                    k += 2;
                }
            }
            i = end + 1;
        } else {
            // The first byte of a UTF-8 character tells its length: "╔" begins with 0xE2 and takes
            // 3 bytes. One character becomes one cell, so an index in the row is a column as long
            // as the characters are one column wide.
            size_t length = byte >= 0xf0 ? 4 : byte >= 0xe0 ? 3 : byte >= 0xc0 ? 2 : 1;
            grid.back().push_back(ShownCell{text.substr(i, length), fg, bg});
            i += length;
        }
    }
    return grid;
}

// Runs the demo under a tmux server private to the test and looks at the pane from outside.
// StartDemo leaves the demo waiting for a key; once it ends, the pane's shell writes its status
// and the terminal modes to files that the checks read.
class TmuxTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping returns from here with tmux_ still empty; TearDown runs even then and uses that
        // to see that there is no server to stop.
        if (Shell("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
        dir_ = tree_.Host();
        // The server's socket lives in the test's folder and goes with it:
        // tmux leaves its socket behind when the server is killed.
        tmux_ = "tmux -S '" + dir_ + "/tmux' -f /dev/null ";
    }
    void TearDown() override {
        if (tmux_.empty()) return;
        Shell(tmux_ + "kill-server 2>/dev/null");
    }

    // Runs the demo in a pane of the given size; afterwards the pane records
    // the demo's status and the terminal's modes.
    void StartDemo(int cols = 100, int rows = 30) {
        // An eight-colour terminal type: the table below has the ANSI colours.
        const std::string script =
            "env -u NO_COLOR -u CONIO_DUMP_FD -u COLORTERM TERM=screen " CONIO_DEMO_PATH
            "; echo \\$? > " +
            dir_ + "/status; stty -a > " + dir_ + "/stty; sleep 60";
        // The script sits in double quotes for the outer shell, so its "\$?" stays unexpanded
        // until the pane's shell has run the demo. The final sleep keeps the pane open, so that
        // its flags can still be asked for after the demo ends.
        Shell(tmux_ + "new-session -d -x " + std::to_string(cols) + " -y " + std::to_string(rows) +
              " \"" + script + "\"");
        ASSERT_TRUE(WaitFor([&] {
            return Capture(false).find("Console demo") != std::string::npos;
        })) << Capture(false);
    }

    std::string Capture(bool escapes) {
        // -e keeps the colour sequences and -N the trailing spaces; without the latter a row's
        // blank cells on the right would be missing and their background could not be checked.
        return Shell(tmux_ + "capture-pane -p " + (escapes ? "-e -N " : "") + "-t 0");
    }
    std::string Flags() {
        return Shell(tmux_ + "display-message -p -t 0 '#{alternate_on} #{wrap_flag}'");
    }
    template <typename F>
    bool WaitFor(F done) {
        // Tries up to 500 times, 20 ms apart, about 10 seconds in all, and returns as soon as the
        // condition holds.
        for (int i = 0; i < 500; ++i) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    std::string ReadFile(const std::string& name) {
        // A file that does not exist yet reads as empty, which lets callers poll for it.
        std::ifstream in(dir_ + "/" + name);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    pid_t DemoPid() {
        // The pane's own process is the shell running the script. env replaces itself with the
        // demo, so the shell's direct child is the process to signal.
        const pid_t shell =
            std::atoi(Shell(tmux_ + "display-message -p -t 0 '#{pane_pid}'").c_str());
        DIR* proc = opendir("/proc");
        pid_t found = -1;
        while (dirent* entry = readdir(proc)) {
            std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
            std::string line;
            if (!std::getline(stat, line)) continue;
            // The process name stands in parentheses and may itself contain spaces or ")", so the
            // fields are counted from the last one. Two characters on comes the state letter,
            // which is skipped, then the parent's id: "12 (demo) S 7" gives 7.
            const size_t close = line.rfind(')');
            int ppid = 0;
            if (close != std::string::npos &&
                std::sscanf(line.c_str() + close + 2, "%*c %d", &ppid) == 1 && ppid == shell) {
                found = std::atoi(entry->d_name);
            }
        }
        closedir(proc);
        return found;
    }
    void ExpectTerminalRestored() {
        // The modes are written after the status file, so once they are there the demo has ended
        // and its status can be read as well.
        ASSERT_TRUE(WaitFor([&] { return !ReadFile("stty").empty(); }));
        EXPECT_EQ(Flags(), "0 1\n") << "alternate screen off, line wrap on";
        const std::string stty = ReadFile("stty");
        // stty writes "-icanon" for a mode that is off, so the leading space makes sure it is on.
        // The space after "echo" keeps "echoe" and "echok" from matching.
        EXPECT_NE(stty.find(" icanon"), std::string::npos) << stty;
        EXPECT_NE(stty.find(" echo "), std::string::npos) << stty;
        EXPECT_NE(stty.find(" icrnl"), std::string::npos) << stty;
    }

    // The cell at column `col`, row `row` (1-based) of what the pane shows.
    ShownCell At(int col, int row) {
        // Takes a fresh capture on each call, so it can be polled with WaitFor while the screen
        // changes.
        const auto grid = ParseCapture(Capture(true));
        if (row < 1 || static_cast<size_t>(row) > grid.size()) return ShownCell{};
        const auto& line = grid[static_cast<size_t>(row - 1)];
        return static_cast<size_t>(col) <= line.size() ? line[static_cast<size_t>(col - 1)]
                                                       : ShownCell{};
    }

    // The start of a tmux command line, with socket and empty configuration, ending in a space so
    // that a subcommand can be appended.
    std::string tmux_;
    dos::testing::TempTree tree_;
    std::string dir_;
};

TEST_F(TmuxTest, TerminalShowsTheFramedBoxInItsColours) {
    StartDemo();
    EXPECT_EQ(Flags(), "1 0\n") << "alternate screen on, line wrap off";
    const auto grid = ParseCapture(Capture(true));
    // The lookup below does not check the row, so this must stop the test before the table reads
    // rows up to 24.
    ASSERT_GE(grid.size(), 25u);
    auto at = [&](int col, int row) {
        const auto& line = grid[static_cast<size_t>(row - 1)];
        return static_cast<size_t>(col) <= line.size() ? line[static_cast<size_t>(col - 1)]
                                                       : ShownCell{};
    };
    struct Case {
        int col, row;
        const char* glyph;
        int fg, bg;
    };
    // The box covers columns 20 to 59 and rows 8 to 16. Its shadow lies in column 60 and row 17,
    // set off by one, so it starts at row 9 and column 21.
    const Case cases[] = {
        {20, 8, "╔", 93, 46},
        {59, 8, "╗", 93, 46},
        {20, 16, "╚", 93, 46},
        {59, 16, "╝", 93, 46},
        {20, 12, "║", 93, 46},
        {33, 8, " ", 97, 46},
        {34, 8, "C", 97, 46},
        {60, 9, "▒", 90, 40},
        {21, 17, "▒", 90, 40},
        {21, 9, "P", 30, 46},
        {5, 5, " ", 37, 44},
        // Control bytes shown as their glyphs, not obeyed.
        {2, 24, "☺", 97, 44},
        {3, 24, "•", 97, 44},
        {4, 24, "◘", 97, 44},
        {5, 24, "◙", 97, 44},
        {6, 24, "♪", 97, 44},
        {7, 24, "←", 97, 44},
        {8, 24, "⌂", 97, 44},
        {9, 24, "¢", 97, 44},
    };
    for (const Case& c : cases) {
        const ShownCell cell = at(c.col, c.row);
        EXPECT_EQ(cell.glyph, c.glyph) << c.col << "," << c.row;
        EXPECT_EQ(cell.fg, c.fg) << c.col << "," << c.row;
        EXPECT_EQ(cell.bg, c.bg) << c.col << "," << c.row;
    }
    EXPECT_EQ(at(19, 17).glyph, " ") << "no shadow under the bottom-left corner";
    EXPECT_EQ(at(81, 1).bg, -1) << "beyond 80 columns the terminal stays blank";

    Shell(tmux_ + "send-keys -t 0 Escape");
    ExpectTerminalRestored();
    EXPECT_EQ(ReadFile("status"), "0\n");
}

TEST_F(TmuxTest, TwentyFourRowsShowTheScreenAndASmallerTerminalIsCutCleanly) {
    StartDemo(80, 24);
    EXPECT_EQ(At(20, 8).glyph, "╔");
    EXPECT_EQ(At(2, 24).glyph, "☺") << "row 24 is not overdrawn by row 25";
    EXPECT_EQ(At(9, 24).glyph, "¢");
    EXPECT_EQ(At(80, 24).bg, 44) << "row 24 to its last column";

    // Made smaller while running: the part that fits, the rest not drawn over it.
    Shell(tmux_ + "resize-window -t 0 -x 60 -y 20");
    // The resize reaches the demo as a signal and the redraw follows in its own time, so the first
    // check has to poll; the ones after it can then look directly.
    EXPECT_TRUE(WaitFor([&] { return At(60, 9).glyph == "▒"; }))
        << "the shadow in the last column, not the screen's column 80\n"
        << Capture(false);
    EXPECT_EQ(At(59, 8).glyph, "╗");
    EXPECT_EQ(At(60, 8).bg, 44);
    EXPECT_EQ(At(60, 20).bg, 44);

    Shell(tmux_ + "send-keys -t 0 Escape");
    ExpectTerminalRestored();
    EXPECT_EQ(ReadFile("status"), "0\n");
}

// Inside tmux (TERM=screen) in a Latin-1 locale, as a Latin-1 or KOI8-R
// user of tmux runs it: the frames are line drawing, not letters.
TEST_F(TmuxTest, FramesAreLineDrawingInALatin1Locale) {
    const std::string locpath = Latin1Locale();
    ASSERT_FALSE(locpath.empty()) << "localedef could not make en_US.ISO-8859-1";
    const std::string script = "env -u NO_COLOR -u CONIO_DUMP_FD LOCPATH=" + locpath +
                               " LC_ALL=en_US.ISO-8859-1 TERM=screen " CONIO_DEMO_PATH
                               "; echo \\$? > " +
                               dir_ + "/status; stty -a > " + dir_ + "/stty; sleep 60";
    Shell(tmux_ + "new-session -d -x 100 -y 30 \"" + script + "\"");
    ASSERT_TRUE(WaitFor([&] { return Capture(false).find("Console demo") != std::string::npos; }))
        << Capture(false);
    // tmux keeps a frame's letters marked as line drawing and writes them in
    // its capture inside SO ... SI; letters not so marked show as letters.
    const std::string shown = Capture(true);
    // "l", "m" and "x" are the top-left corner, bottom-left corner and vertical line of the
    // line-drawing set. The 0x0E before them shows that tmux holds them as frame pieces.
    EXPECT_NE(shown.find("\x0elqqqqqqqqqqqq"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\x0emqqqqqqqqqqqq"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\x0ex"), std::string::npos) << shown;
    Shell(tmux_ + "send-keys -t 0 Escape");
    ExpectTerminalRestored();
    EXPECT_EQ(ReadFile("status"), "0\n");
}

TEST_F(TmuxTest, TerminalIsRestoredAfterSigterm) {
    StartDemo();
    const pid_t demo = DemoPid();
    // DemoPid returns -1 when it finds nothing, and kill(-1, ...) would signal every process the
    // user may signal, so the test must stop here.
    ASSERT_GT(demo, 0);
    // Only the demo gets the signal; the pane's shell lives on to record the status, 128 + 15 =
    // 143, and the modes.
    kill(demo, SIGTERM);
    ExpectTerminalRestored();
    EXPECT_EQ(ReadFile("status"), std::to_string(128 + SIGTERM) + "\n");
}

}  // namespace
}  // namespace conio
