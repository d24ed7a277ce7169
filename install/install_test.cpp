/*
 * Runs the installer's screens, file steps and whole installations against a scripted console and
 * checks the recorded screens, the globals and the files left on the host. Keys are queued before
 * the call under test, because that call blocks on getch and returns only when its waits are
 * answered. The fixtures build on each other: one opens the main box, the next adds the results
 * box and files to copy, and a separate one starts from a data file and lets install_main open its
 * own boxes. Expected positions are screen coordinates, so a box's interior origin has to be added
 * to the window positions used in the installer. Installer state lives in globals such as
 * tmp_dest_drive, autox_lines and MenuLevel, so tests set what they depend on first.
 */
#include "install/install.h"

#include <sys/resource.h>

#include <csignal>

#include "install/instbox.h"
#include "testing/installer_fixture.h"
#include "testing/unprivileged.h"

namespace install::test {
namespace {

using Keys = std::function<void(conio::ScriptedBackend&)>;

// These arrive as a single getch value and are queued with Key.
constexpr int kEsc = conio::kKeyEsc, kEnter = conio::kKeyEnter, kTab = conio::kKeyTab,
              kBackspace = conio::kKeyBackspace;
// These are scan codes. The installer first reads 0 and then the code, so they are queued with
// Ext, or with kExtended added where plain and extended keys share one list.
constexpr int kF1 = conio::kScanF1, kF10 = conio::kScanF10, kUp = conio::kScanUp,
              kDown = conio::kScanDown, kLeft = conio::kScanLeft, kRight = conio::kScanRight;
constexpr int kShiftTab = conio::kScanShiftTab, kIns = conio::kScanIns, kDel = conio::kScanDel,
              kHome = conio::kScanHome;

// The main box stands at MenuLevel 0, so a test that finds level 0 after a call knows that the
// boxes opened by the call were closed again.
class InstallFlowTest : public InstallTest {
protected:
    void SetUp() override {
        InstallTest::SetUp();
        open_main_box('I');
    }
};

// ---------------------------------------------------------------------------
// Destination form

struct FormCase {
    const char* name;
    // Queues the key presses on the console before get_options runs.
    Keys keys;
    // What get_options returns: 0 for F10, -1 for ESC.
    int16_t result;
    // The two globals expected afterwards. They can change even on ESC, since a field is stored as
    // soon as it is left.
    std::string drive, dir;
};

std::vector<FormCase> FormCases() {
    // One backslash and 39 letters make 40 characters, exactly the width of the directory field.
    const std::string dir40 = "\\" + std::string(39, 'D');
    return {
        {"F10 at once keeps both values", [](auto& k) { k.Ext(kF10); }, 0, "C", "\\TROVEL"},
        {"a typed drive is upper-cased and moves on; F10 stores the field under edit",
         [](auto& k) {
             // One character fills the drive field, so the cursor is already on the directory when
             // the next two characters overwrite the start of \TROVEL, giving \XROVEL.
             k.Type("d");
             k.Type("\\X");
             k.Ext(kF10);
         },
         0, "D", "\\XROVEL"},
        {"ESC returns -1; a field left before is already stored",
         [](auto& k) {
             // The letter fills the drive field and leaves it, which stores E. ESC then ends the
             // form before the directory is stored, so \Q is dropped.
             k.Type("e");
             k.Type("\\Q");
             k.Key(kEsc);
         },
         -1, "E", "\\TROVEL"},
        {"Enter, Tab and Down on the directory go to the drive",
         [](auto& k) {
             // The focus goes drive, directory, drive; each letter typed there moves on to the
             // directory, and Tab, then Down, wrap round to the drive again. The last letter
             // stored, H, wins.
             k.Key(kEnter);
             k.Key(kEnter);
             k.Type("f");
             k.Key(kTab);
             k.Type("g");
             k.Ext(kDown);
             k.Type("h");
             k.Ext(kF10);
         },
         0, "H", "\\TROVEL"},
        {"Up, Shift-Tab and Left at the first position go to the previous field",
         [](auto& k) {
             // Up wraps from the drive to the directory, where 1 replaces the backslash. Shift-Tab
             // stores that and goes to the drive, and Left wraps again. The cursor restarts at the
             // first position, so 2 replaces the 1.
             k.Ext(kUp);
             k.Type("1");
             k.Ext(kShiftTab);
             k.Ext(kLeft);
             k.Type("2");
             k.Ext(kF10);
         },
         0, "C", "2TROVEL"},
        {"Right moves inside the field and from its last position to the next field",
         [](auto& k) {
             k.Ext(kRight);  // drive field: its last position
             // Two steps from the first position reach index 2, the R of \TROVEL, which x
             // replaces.
             k.Ext(kRight);
             k.Ext(kRight);
             k.Type("x");
             k.Ext(kF10);
         },
         0, "C", "\\TXOVEL"},
        {"the 40th character of the directory goes back to the drive",
         [dir40](auto& k) {
             // The last of the 40 characters leaves the full field, so z lands in the drive field.
             k.Key(kTab);
             k.Type(dir40);
             k.Type("z");
             k.Ext(kF10);
         },
         0, "Z", dir40},
        {"deleting every character stores an empty directory",
         [](auto& k) {
             k.Key(kTab);
             // \TROVEL has seven characters; the eighth Del works on a blank. The field keeps its
             // width in blanks until it is left, when clipping makes it empty.
             for (int i = 0; i < 8; ++i) k.Ext(kDel);
             k.Ext(kF10);
         },
         0, "C", ""},
        {"Backspace at the first position does nothing, later it deletes to the left",
         [](auto& k) {
             k.Key(kTab);
             k.Key(kBackspace);
             // With the cursor at index 2, Backspace steps to index 1 and removes the T.
             k.Ext(kRight);
             k.Ext(kRight);
             k.Key(kBackspace);
             k.Ext(kF10);
         },
         0, "C", "\\ROVEL"},
        {"Insert opens a blank; blanks inside are kept, trailing ones removed",
         [](auto& k) {
             k.Key(kTab);
             k.Ext(kRight);
             // The blank goes in at index 1 and pushes the rest right. Only the padding at the end
             // is clipped on storing, so this blank stays part of the name.
             k.Ext(kIns);
             k.Ext(kHome);  // ignored
             k.Ext(kF10);
         },
         0, "C", "\\ TROVEL"},
        {"Insert at the first position of a full field loses the last character",
         [dir40](auto& k) {
             k.Key(kTab);
             // Filling the field to its last position is what makes the following insert push a
             // real character out rather than a padding blank.
             k.Type(dir40);  // back on the drive field
             k.Key(kTab);
             k.Ext(kIns);
             k.Ext(kF10);
         },
         0, "C", " " + dir40.substr(0, 39)},
    };
}

TEST_F(InstallFlowTest, DestinationFormKeys) {
    for (const FormCase& c : FormCases()) {
        SCOPED_TRACE(c.name);
        // A console for each case keeps unread keys and recorded screens of one case out of the
        // next.
        RecordingBackend console;
        conio::SetBackend(&console);
        open_main_box('I');
        tmp_dest_drive = "C";
        tmp_dest_dir = "\\TROVEL";
        // Anything but Y keeps get_options from asking the AUTOEXEC question, which would wait for
        // keys that no case supplies.
        tmp_editautox = "N";
        c.keys(console);
        EXPECT_EQ(get_options(), c.result);
        EXPECT_EQ(tmp_dest_drive, c.drive);
        EXPECT_EQ(tmp_dest_dir, c.dir);
        // Checks that the form ended on the intended key: an early exit would leave part of the
        // script unread.
        EXPECT_EQ(console.KeysLeft(), 0u);
        EXPECT_EQ(screenlib::MenuLevel, 0);
    }
}

// Two keys give two recorded screens: the first with the drive under edit, the second, after Tab,
// with the directory under edit.
TEST_F(InstallFlowTest, DestinationFormLayout) {
    tmp_dest_drive = "C";
    tmp_dest_dir = "\\TROVEL";
    tmp_editautox = "N";
    console_.Key(kTab);
    console_.Ext(kF10);
    get_options();
    // Interior of "Where To Install" from screen column 9, row 8; values from column 22.
    ASSERT_EQ(console_.Screens().size(), 2u);
    const conio::ScreenCells& first = console_.Screens()[0];
    EXPECT_TRUE(console_.EverShown(" Where To Install "));
    // Window position (7, 1) becomes screen (15, 8): 9 + 7 - 1 and 8 + 1 - 1.
    EXPECT_EQ(Text(15, 8, 50, first), "Press <F10> to accept screen, press <ESC> to abort");
    // The label stands at window column 3 and row 3, one below the form's top row 2, which is
    // screen (11, 10).
    EXPECT_EQ(Text(11, 10, 20, first), "    Install drive: C");
    EXPECT_EQ(Text(11, 11, 26, first), "Install directory: \\TROVEL");
    // The field under edit is a light grey bar (blue on light grey) of its full width.
    EXPECT_EQ(Attr(30, 10, first), 0x71);
    EXPECT_EQ(Attr(30, 11, first), 0x1F);
    const conio::ScreenCells& second = console_.Screens()[1];
    // Leaving the drive field repaints its value in the box's colours, so just one bar is lit at a
    // time.
    EXPECT_EQ(Attr(30, 10, second), 0x1F);
    EXPECT_EQ(Attr(30, 11, second), 0x71);
    // The bar is 40 columns wide, from 30 to 69; column 70 shows the box's own colour again.
    EXPECT_EQ(Attr(69, 11, second), 0x71);
    EXPECT_EQ(Attr(70, 11, second), 0x1F);
}

struct AskCase {
    const char* name;
    // Pressed after the F10 that accepts the destination form.
    Keys keys;
    // The value of tmp_editautox afterwards, which decides whether install_main calls
    // update_autoexec.
    std::string answer;
};

// Whatever does not end as an accepted Y becomes N, including ESC and an emptied field. The
// one-character field ends by itself when filled, so only the cases that keep or delete the preset
// answer need Enter.
TEST_F(InstallFlowTest, AutoexecQuestion) {
    const std::vector<AskCase> cases = {
        {"y", [](auto& k) { k.Type("y"); }, "Y"},
        {"Enter keeps the Y", [](auto& k) { k.Key(kEnter); }, "Y"},
        {"N", [](auto& k) { k.Type("N"); }, "N"},
        {"another character", [](auto& k) { k.Type("x"); }, "N"},
        {"deleted answer",
         [](auto& k) {
             k.Ext(kDel);
             k.Key(kEnter);
         },
         "N"},
        {"ESC", [](auto& k) { k.Key(kEsc); }, "N"},
    };
    for (const AskCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingBackend console;
        conio::SetBackend(&console);
        open_main_box('I');
        tmp_dest_drive = "C";
        tmp_dest_dir = "\\TROVEL";
        tmp_editautox = "Y";
        console.Ext(kF10);
        c.keys(console);
        // Declining the question, even with ESC, does not abort the installation: the result
        // reports on the destination form alone.
        EXPECT_EQ(get_options(), 0);
        EXPECT_EQ(tmp_editautox, c.answer);
        EXPECT_TRUE(console.EverShown("Automatically modify your autoexec.bat file (Y/N): Y"));
        EXPECT_TRUE(console.EverShown(" Update Autoexec File "));
    }
}

TEST_F(InstallFlowTest, NoQuestionAfterEscOrWhenTheDataFileSaysN) {
    tmp_editautox = "Y";
    console_.Key(kEsc);
    EXPECT_EQ(get_options(), -1);
    // After ESC in the form the question is skipped, so the data file's value stays as it was.
    EXPECT_EQ(tmp_editautox, "Y");
    tmp_editautox = "y";  // only an upper-case Y offers the step
    console_.Ext(kF10);
    EXPECT_EQ(get_options(), 0);
    EXPECT_FALSE(console_.EverShown("Automatically modify"));
    EXPECT_EQ(console_.KeysLeft(), 0u);
}

// ---------------------------------------------------------------------------
// Result screen, error box, key waits and F1

TEST_F(InstallFlowTest, ResultScreen) {
    // The percent sign checks that the name is written as plain text and not taken as a format.
    tmp_name = "100% PRODUCT";
    open_results_box('I');  // interior from screen column 13, row 8
    console_.Key(kEnter);
    // Only the sign of the status matters: 3 is reported as success just as 0 would be.
    disp_results(3);
    // Window position (5, 2) in this box is screen (17, 9): 13 + 4 and 8 + 1.
    EXPECT_EQ(Text(17, 9, 12), "100% PRODUCT");
    EXPECT_EQ(Text(17, 10, 23), "Successfully installed.");
    EXPECT_EQ(Text(28, 15, 25), "Press <ENTER> to continue");
    EXPECT_EQ(Attr(28, 15), 0x1C) << "the prompt in the box's title colour";

    console_.Key(kEnter);
    disp_results(-1);
    EXPECT_EQ(Text(17, 9, 39), "Errors encountered during installation!");
    // The earlier success line must be gone, because disp_results clears the box's window before
    // it writes.
    EXPECT_EQ(Text(17, 10, 23), std::string(23, ' '));
}

TEST_F(InstallFlowTest, ErrorBoxShowsThePlainMessageAndRestores) {
    // A copy of the whole screen, compared at the end to show that closing the error box puts back
    // what it covered.
    const conio::ScreenCells before = conio::Screen();
    console_.Ext(kF1);  // F1 is a key like any other here: it ends the wait
    err_print("Error: 100% %s %d");
    // Both halves of the extended key must be consumed. A scan code left in the queue would answer
    // the next wait by mistake.
    EXPECT_EQ(console_.KeysLeft(), 0u);
    const conio::ScreenCells& shown = console_.Screens().back();
    EXPECT_TRUE(console_.EverShown(" Error Message "));
    EXPECT_EQ(Text(13, 13, 17, shown), "Error: 100% %s %d");
    // The message has the box's text colour, while the prompt below it takes the title colour,
    // hence 0x4F here and 0x4C there.
    EXPECT_EQ(Attr(13, 13, shown), 0x4F);
    EXPECT_EQ(Text(13, 14, 25, shown), "Press <ENTER> to continue");
    EXPECT_EQ(Attr(13, 14, shown), 0x4C);
    EXPECT_FALSE(console_.EverShown("Install Program Information"));
    EXPECT_EQ(conio::Screen(), before);
}

// Unlike the plain wait, this one reads the scan code itself and goes on looping. It calls
// show_veltech_info on F1 and returns only on a plain key.
TEST_F(InstallFlowTest, F1WaitIgnoresOtherKeysAndShowsTheInformation) {
    open_results_box('I');
    console_.Ext(kUp);  // ignored
    console_.Ext(kF1);  // the information box; any key closes it
    console_.Ext(kF1);
    console_.Key(kEnter);
    do_press_enter_or_F1(16, 8);
    EXPECT_EQ(console_.KeysLeft(), 0u);
    const auto& screens = console_.Screens();
    // Keys read: Up, F1, then inside the box F1, then Enter.
    ASSERT_EQ(screens.size(), 4u);
    // Index 2 is the screen at the wait inside the information box; index 3 is the one after it
    // closed and the outer prompt was drawn again.
    const std::string info = conio::ScreenText(screens[2]);
    EXPECT_NE(info.find(" Install Program Information "), std::string::npos);
    // Interior from screen column 6, row 4.
    EXPECT_EQ(Text(18, 5, 44, screens[2]), "This installation program was created by the");
    EXPECT_EQ(Text(18, 6, 41, screens[2]), "Velmar Technologies Installation Creator.");
    EXPECT_EQ(Text(29, 8, 19, screens[2]), "Velmar Technologies");
    EXPECT_EQ(Text(27, 18, 25, screens[2]), "Press <ENTER> to continue");
    EXPECT_EQ(conio::ScreenText(screens[3]).find("Install Program Information"), std::string::npos);
}

TEST_F(InstallFlowTest, F1ShowsTheInformationOnlyWhereAllowed) {
    struct Place {
        const char* name;
        std::function<void()> run;
        // Whether F1 opens the information box here. Where it does, one more key is needed to
        // close that box.
        bool allowed;
    };
    const std::vector<Place> places = {
        {"introduction", [] { show_intro(); }, true},
        {"result screen", [] { disp_results(0); }, true},
        {"closing remarks", [] { show_close(); }, true},
        {"destination form", [] { get_options(); }, true},
        {"error box", [] { err_print("Error: something"); }, false},
        {"one-field prompt",
         [] {
             // A local value is enough, as only the handling of F1 is of interest.
             std::string value = "X";
             get_field(value, 1, "Question", 6, "Title", 1);
         },
         false},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.name);
        RecordingBackend console;
        conio::SetBackend(&console);
        open_main_box('I');
        // disp_results writes into a box that is already open, so one is opened for every place.
        open_results_box('I');
        intro_lines[0] = close_lines[0] = "text";
        // The counts hold the index of the last line, so 0 means one line. With -1 both screens
        // would return without waiting and F1 would go unread.
        intro_count = close_count = 0;
        tmp_editautox = "N";
        // One script serves all the places. F10 accepts the form but is ignored by the F1 waits,
        // which need the Enter after it. Some places leave keys unread, so the queue is not
        // checked to be empty.
        console.Ext(kF1);
        if (p.allowed) console.Key(kEnter);  // closes the information box
        console.Ext(kF10);                   // ends the destination form ...
        console.Key(kEnter);                 // ... or any wait
        p.run();
        EXPECT_EQ(console.EverShown("Install Program Information"), p.allowed);
    }
}

// The same kind of key that do_press_enter_or_F1 ignores ends this wait, and its scan code is read
// along with it.
TEST_F(InstallFlowTest, PlainWaitEndsOnAnyKey) {
    open_results_box('I');
    console_.Ext(kDown);
    do_press_enter(16, 8);
    EXPECT_EQ(console_.KeysLeft(), 0u);
}

TEST_F(InstallFlowTest, F1FromTheDestinationForm) {
    tmp_dest_drive = "C";
    tmp_dest_dir = "\\TROVEL";
    tmp_editautox = "N";
    // The form handles F1 without leaving the field: field and cursor position stay, and the
    // editing colours are set again once the box is closed.
    console_.Ext(kF1);
    console_.Key(kEnter);  // closes the information box
    console_.Type("d");    // editing goes on in the drive field
    console_.Ext(kF10);
    EXPECT_EQ(get_options(), 0);
    EXPECT_TRUE(console_.EverShown("Install Program Information"));
    EXPECT_EQ(tmp_dest_drive, "D");
}

TEST_F(InstallFlowTest, IntroductionAndClosingScreens) {
    intro_lines[0] = "Line with 50% and %s";
    intro_lines[1] = std::string(70, 'x');
    // This is the index of the last line, so the screen has two lines.
    intro_count = 1;
    console_.Ext(kF1);
    console_.Key(kEnter);
    console_.Key(kEnter);
    show_intro();
    EXPECT_TRUE(console_.EverShown("Install Program Information"));
    // The first recorded screen is the introduction before F1 covers it with the information box.
    const conio::ScreenCells& shown = console_.Screens().front();
    EXPECT_TRUE(console_.EverShown(" Introduction "));
    // Box of two lines: top interior row 9 (the line index 1 gives (22 - 1) / 2 + 1 = 11, cut to
    // 9).
    EXPECT_EQ(Text(11, 9, 20, shown), "Line with 50% and %s");
    // Reading 62 columns takes in the two after the cut, which must be blank although the line has
    // 70 characters.
    EXPECT_EQ(Text(11, 10, 62, shown), std::string(60, 'x') + "  ") << "cut at 60 columns";
    // The prompt goes to window row count + 3 = 4, which is screen row 12.
    EXPECT_EQ(Text(28, 12, 25, shown), "Press <ENTER> to continue");
    EXPECT_EQ(screenlib::MenuLevel, 0);

    // An empty block has the count -1, and show_text_block then returns before it opens a box.
    close_count = -1;
    show_close();  // nothing to show, no key read
    EXPECT_EQ(console_.KeysLeft(), 0u);
}

// ---------------------------------------------------------------------------
// Copy, AUTOEXEC update, change of directory

class InstallStepsTest : public InstallFlowTest {
protected:
    void SetUp() override {
        InstallFlowTest::SetUp();
        // The file steps write their progress on rows of this box, so it has to be open before
        // they run.
        open_results_box('I');
        tmp_name = "TROVEL";
        tmp_dest_drive = "C";
        tmp_dest_dir = "\\TROVEL";
        // %PATH% must survive unchanged, and the two neighbouring markers must both be replaced,
        // giving C:\TROVEL.
        autox_lines[0] = "PATH %PATH%;%DRIVE%%DIRECT%";
        // The lower-case %drive% is not a marker and stays as it is. The dots bring the written
        // line to 89 characters, which shows that it is not cut.
        autox_lines[1] = "SET %drive%=%DIRECT%" + std::string(70, '.');
        autox_count = 1;
        WriteHostFile(A() / "TV", "program");
        // Permissions unlike the usual ones, so that the copy test can tell copied permissions
        // from default ones.
        fs::permissions(A() / "TV", fs::perms::owner_all | fs::perms::group_read);
        WriteHostFile(A() / "INSTALL.DAT", "data\r\n");
        // This file and the directory below are there to be skipped: copying *.* takes neither
        // hidden files nor directories.
        WriteHostFile(A() / ".hidden", "secret");
        fs::create_directories(A() / "SUBDIR");
    }
};

TEST_F(InstallStepsTest, CopiesEveryOrdinaryFileIntoTheNewDirectory) {
    EXPECT_EQ(move_prod_files(), 0);
    const fs::path dest = C() / "TROVEL";
    EXPECT_EQ(ReadHostFile(dest / "TV"), "program");
    EXPECT_EQ(fs::status(dest / "TV").permissions(), fs::perms::owner_all | fs::perms::group_read);
    EXPECT_EQ(ReadHostFile(dest / "INSTALL.DAT"), "data\r\n");
    EXPECT_FALSE(fs::exists(dest / ".hidden"));
    EXPECT_FALSE(fs::exists(dest / "SUBDIR"));
    // The listing file is removed after a successful copy, so it does not remain among the
    // installed files.
    EXPECT_FALSE(fs::exists(dest / "instjunk"));
    EXPECT_TRUE(console_.Screens().empty()) << "no key is asked for";
    // The pause of 4 seconds is recorded in milliseconds and not slept through for real.
    EXPECT_EQ(console_.Sleeps(), std::vector<unsigned>{4000});
}

// All three fail in makedir, before the scratch file is opened or a file is copied.
TEST_F(InstallStepsTest, UnusableDestinationsEndInTheirErrorBox) {
    WriteHostFile(C() / "INTHEWAY", "a file");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"C", "TROVEL"},         // no leading backslash: C:TROVEL
        {"", "\\TROVEL"},        // no drive
        {"C", "\\INTHEWAY\\X"},  // a file where a directory should be
    };
    for (const auto& [drive, dir] : cases) {
        SCOPED_TRACE(drive + ":" + dir);
        tmp_dest_drive = drive;
        tmp_dest_dir = dir;
        // Each round opens its own error box, which needs a key to close.
        console_.Key(kEnter);
        EXPECT_EQ(move_prod_files(), -1);
        EXPECT_EQ(Text(13, 13, 34, console_.Screens().back()),
                  "Error: Unable to create directory.");
    }
    EXPECT_FALSE(fs::exists(C() / "TROVEL"));
    EXPECT_EQ(ReadHostFile(C() / "INTHEWAY"), "a file");
}

TEST_F(InstallStepsTest, FailedCopyLeavesTheListingInTheDestination) {
    fs::create_directories(C() / "TROVEL" / "TV");  // a directory where the file should go
    console_.Key(kEnter);
    EXPECT_EQ(move_prod_files(), -1);
    EXPECT_TRUE(console_.EverShown("Error: Unable to copy files to working directory."));
    // The scratch file is unlinked only after a good copy, so here it still holds the listing.
    const std::string listing = ReadHostFile(C() / "TROVEL" / "instjunk");
    // One file that cannot be copied does not stop the others: INSTALL.DAT is listed and counted,
    // yet the result is -1.
    EXPECT_NE(listing.find("INSTALL.DAT\r\n"), std::string::npos);
    EXPECT_NE(listing.find("1 file(s) copied\r\n"), std::string::npos);
}

// The name is cut at its first dot, even one in a directory name, and at 11 characters at most.
// C:\MYAUTOEXEC.B has its dot at index 13, so the base shrinks to C:\MYAUTOEX before .VLM is
// added.
TEST_F(InstallStepsTest, BackupProposals) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"C:\\AUTOEXEC.BAT", "C:\\AUTOEXEC.VLM"},
        {"C:\\AUTOEXEC", "C:\\AUTOEXEC"},
        {"C:\\D.X\\AUTO.BAT", "C:\\D.VLM"},
        {"C:\\MYAUTOEXEC.B", "C:\\MYAUTOEX.VLM"},  // shortened to fit 15 characters
        {"C:\\ABCDEFGHIJ.", "C:\\ABCDEFGH.VLM"},
    };
    for (const auto& [name, proposal] : cases) {
        EXPECT_EQ(propose_backup_name(name), proposal) << name;
        // A longer proposal would not fit the entry field that shows it.
        EXPECT_LE(proposal.size(), 15u);
    }
}

TEST_F(InstallStepsTest, AutoexecBackedUpAndExtended) {
    fs::create_directories(C() / "TROVEL");  // installed: the scratch file goes there
    WriteHostFile(C() / "AUTOEXEC.BAT", "@ECHO OFF\r\n");
    console_.Key(kEnter);  // C:\AUTOEXEC.BAT
    console_.Key(kEnter);  // C:\AUTOEXEC.VLM
    // Two lines, because autox_count is the index of the last one.
    EXPECT_EQ(update_autoexec(), 2);
    // The backup holds the text from before the update, since the copy is made before the file is
    // opened for appending.
    EXPECT_EQ(ReadHostFile(C() / "AUTOEXEC.VLM"), "@ECHO OFF\r\n");
    const std::string long_line = "SET %drive%=\\TROVEL" + std::string(70, '.');
    EXPECT_EQ(ReadHostFile(C() / "AUTOEXEC.BAT"),
              "@ECHO OFF\r\nPATH %PATH%;C:\\TROVEL\r\n" + long_line + "\r\n");
    EXPECT_FALSE(fs::exists(A() / "instjunk"));
    EXPECT_FALSE(fs::exists(C() / "TROVEL" / "instjunk"));
    // The 29 columns read end just after the dot, so BAT is left out of the expected text.
    EXPECT_EQ(Text(17, 10, 29), "2 lines added to C:\\AUTOEXEC.") << "row 3 of the results box";
    EXPECT_TRUE(console_.EverShown(" Autoexec Backup "));
    EXPECT_TRUE(console_.EverShown("Save your original autoexec.bat file as: C:\\AUTOEXEC.VLM"));
    // One second after the name prompt, then four each for the saving, updating and result
    // messages.
    EXPECT_EQ(console_.Sleeps(), (std::vector<unsigned>{1000, 4000, 4000, 4000}));
}

TEST_F(InstallStepsTest, EscAtTheNamePromptLeavesEverythingAlone) {
    WriteHostFile(C() / "AUTOEXEC.BAT", "@ECHO OFF\r\n");
    console_.Key(kEsc);
    // Declining gives 0 and not -1, so install_main goes on and reports success.
    EXPECT_EQ(update_autoexec(), 0);
    EXPECT_EQ(ReadHostFile(C() / "AUTOEXEC.BAT"), "@ECHO OFF\r\n");
    EXPECT_EQ(Text(17, 10, 29), "Autoexec.bat file not updated");
    EXPECT_EQ(console_.Sleeps(), std::vector<unsigned>{3000});
}

TEST_F(InstallStepsTest, EscAtTheBackupPromptStillAppends) {
    WriteHostFile(C() / "AUTOEXEC.BAT", "@ECHO OFF");  // no line end at the end
    console_.Key(kEnter);
    // ESC skips only the backup. No scratch file is opened then, which is why the destination
    // directory need not exist here.
    console_.Key(kEsc);
    autox_count = 0;
    // The line end put in after the unfinished last line is not counted as an added line.
    EXPECT_EQ(update_autoexec(), 1);
    EXPECT_FALSE(fs::exists(C() / "AUTOEXEC.VLM"));
    EXPECT_EQ(ReadHostFile(C() / "AUTOEXEC.BAT"), "@ECHO OFF\r\nPATH %PATH%;C:\\TROVEL\r\n");
}

// An AUTOEXEC ends at its first Ctrl-Z for DOS: the lines go before it,
// after a line end where the last line before it has none; what follows the
// Ctrl-Z stays after it.
TEST_F(InstallStepsTest, LinesGoBeforeTheFirstCtrlZ) {
    // Each pair is the file before and after the update. A file that starts with Ctrl-Z counts as
    // empty, so it gets no extra line end. The text after \x1A begins with a J because a
    // hexadecimal digit there would be read as part of the escape.
    const std::pair<std::string, std::string> cases[] = {
        {"@ECHO OFF\r\n\x1A", "@ECHO OFF\r\nPATH %PATH%;C:\\TROVEL\r\n\x1A"},
        {"@ECHO OFF\x1A", "@ECHO OFF\r\nPATH %PATH%;C:\\TROVEL\r\n\x1A"},
        {"\x1A", "PATH %PATH%;C:\\TROVEL\r\n\x1A"},
        {"@ECHO OFF\r\n\x1AJUNK", "@ECHO OFF\r\nPATH %PATH%;C:\\TROVEL\r\n\x1AJUNK"},
        {"@ECHO OFF\x1AJUNK\r\n", "@ECHO OFF\r\nPATH %PATH%;C:\\TROVEL\r\n\x1AJUNK\r\n"},
    };
    for (const auto& [before, after] : cases) {
        WriteHostFile(C() / "AUTOEXEC.BAT", before);
        console_.Key(kEnter);
        console_.Key(kEsc);
        // The first round replaces the markers in autox_lines itself. Later rounds write the same
        // line again, which works because the destination does not change.
        autox_count = 0;
        EXPECT_EQ(update_autoexec(), 1);
        EXPECT_EQ(ReadHostFile(C() / "AUTOEXEC.BAT"), after);
    }
}

TEST_F(InstallStepsTest, BackupNeverOverwritesTheFileItSaves) {
    // The backup step opens its scratch file in the destination, and without that directory it
    // would end in an error box.
    fs::create_directories(C() / "TROVEL");
    WriteHostFile(C() / "AUTOEXEC", "@ECHO OFF\r\n");
    // Clears all 15 positions of the field. Typing overwrites, so the 11 characters of c:\autoexec
    // alone would leave the old .BAT behind them.
    for (int i = 0; i < 15; ++i) console_.Ext(kDel);
    console_.Type("c:\\autoexec");
    console_.Key(kEnter);
    console_.Key(kEnter);  // the proposal is the name itself
    autox_count = 0;
    // The copy of the file onto itself is refused, but its result is not looked at, so the line is
    // still added.
    EXPECT_EQ(update_autoexec(), 1);
    EXPECT_TRUE(console_.EverShown("Save your original autoexec.bat file as: C:\\AUTOEXEC "));
    EXPECT_EQ(ReadHostFile(C() / "AUTOEXEC"), "@ECHO OFF\r\nPATH %PATH%;C:\\TROVEL\r\n");
}

TEST_F(InstallStepsTest, MissingAutoexecIsCreatedAndAnUnopenableOneIsAnError) {
    fs::create_directories(C() / "TROVEL");
    // No lines at all: the loop does not run, and opening for append just creates an empty file.
    autox_count = -1;
    console_.Key(kEnter);
    console_.Key(kEnter);
    EXPECT_EQ(update_autoexec(), 0);
    EXPECT_EQ(ReadHostFile(C() / "AUTOEXEC.BAT"), "");
    // There was nothing to copy, so no backup appears, and the step carries on all the same.
    EXPECT_FALSE(fs::exists(C() / "AUTOEXEC.VLM"));

    fs::remove(C() / "AUTOEXEC.BAT");
    // A directory of that name makes the open for appending fail.
    fs::create_directories(C() / "AUTOEXEC.BAT");
    console_.Key(kEnter);
    console_.Key(kEsc);
    console_.Key(kEnter);  // the error box
    EXPECT_EQ(update_autoexec(), -1);
    EXPECT_TRUE(console_.EverShown("Error: Unable to open C:\\AUTOEXEC.BAT file."));
}

TEST_F(InstallStepsTest, AFailedWriteIsNoSuccess) {
    WriteHostFile(C() / "FULL.BAT", "@ECHO OFF\r\n");
    // The field is emptied first so that nothing of the proposed name follows the typed one.
    for (int i = 0; i < 15; ++i) console_.Ext(kDel);
    console_.Type("c:\\full.bat");
    console_.Key(kEnter);
    console_.Key(kEsc);    // no backup
    console_.Key(kEnter);  // the error box
    // The size limit and the ignored signal hold for a whole process, so they are set in a child
    // to keep them away from the other tests.
    dos::testing::RunInChild([&] {
        // A file size limit makes the write fail as a full disk does.
        std::signal(SIGXFSZ, SIG_IGN);
        // The old file has 11 bytes and fits into 16, but not with the added lines. With the
        // signal ignored, the write returns an error instead of ending the process.
        struct rlimit small = {16, RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &small);
        EXPECT_EQ(update_autoexec(), -1);
        // The results of the single writes are not looked at; the failure is reported when Close
        // returns false.
        EXPECT_TRUE(console_.EverShown("Error: Unable to write C:\\FULL.BAT file."));
        EXPECT_FALSE(console_.EverShown("lines added"));
    });
    EXPECT_EQ(ReadHostFile(C() / "FULL.BAT"), "@ECHO OFF\r\n");  // the old file stays whole
    // No other file, such as a half-written one, may be left beside the old one.
    EXPECT_EQ(std::distance(fs::directory_iterator(C()), {}), 1);
}

// A name typed with a character beyond ASCII (é, 130 in code page 437) reaches
// the host in UTF-8: the folder made from it is found again by the same name,
// and the AUTOEXEC line and the final directory name it as the host does.
TEST_F(InstallStepsTest, TypedNamesReachTheHostInUtf8) {
    const std::string cafe = "CAF\xC3\xA9";  // UTF-8
    WriteHostFile(C() / "AUTOEXEC.BAT", "@ECHO OFF\r\n");
    autox_count = 0;
    tmp_editautox = "N";
    console_.Key(kTab);
    console_.Type("\\caf");
    console_.Key(130);
    // The five typed characters replace \TROV, and the two Dels remove the EL that remains.
    console_.Ext(kDel);
    console_.Ext(kDel);
    console_.Ext(kF10);
    ASSERT_EQ(get_options(), 0);
    EXPECT_EQ(tmp_dest_dir, "\\CAF\x82") << "the field holds what the console shows";

    EXPECT_EQ(move_prod_files(), 0);
    EXPECT_TRUE(fs::exists(C() / cafe / "TV"));
    // A folder named with the raw code page byte would mean that the conversion was left out.
    EXPECT_FALSE(fs::exists(C() / "CAF\x82"));
    EXPECT_EQ(move_prod_files(), 0) << "the folder is found again by the same name";

    console_.Key(kEnter);
    console_.Key(kEnter);
    EXPECT_EQ(update_autoexec(), 1);
    EXPECT_EQ(ReadHostFile(C() / "AUTOEXEC.BAT"), "@ECHO OFF\r\nPATH %PATH%;C:\\" + cafe + "\r\n");

    EXPECT_EQ(cd_to_dest_dir(), 0);
    const fs::path cwdFile = root_ / "cwd";
    setenv("INSTALL_CWD_FILE", cwdFile.c_str(), 1);
    EXPECT_TRUE(write_cwd_file());
    // The variable belongs to the whole process and would otherwise reach later tests.
    unsetenv("INSTALL_CWD_FILE");
    EXPECT_EQ(ReadHostFile(cwdFile), (C() / cafe).string());
    int folders = 0;
    for (const auto& entry : fs::directory_iterator(C())) folders += entry.is_directory();
    // A second folder would mean that one of the steps spelled the name differently.
    EXPECT_EQ(folders, 1);
}

TEST_F(InstallStepsTest, ChangesToTheDestination) {
    fs::create_directories(C() / "TROVEL");
    EXPECT_EQ(cd_to_dest_dir(), 0);
    std::string here;
    // Asks the DOS layer for its current directory, which shows that both the drive and the path
    // were changed.
    ASSERT_TRUE(dos::FullPath(".", here));
    EXPECT_EQ(here, "C:\\TROVEL");

    tmp_dest_dir = "\\NOWHERE";
    console_.Key(kEnter);
    EXPECT_EQ(cd_to_dest_dir(), -1);
    EXPECT_TRUE(console_.EverShown("Error: Unable to change to program directory."));
}

// ---------------------------------------------------------------------------
// The whole run on the scripted console

TEST_F(InstallStepsTest, TitleScreenAndFinalRestore) {
    WriteHostFile(A() / "INSTALL.DAT",
                  "ABCDEFGHIJ\r\nY\r\nN\r\nY\r\nC\r\n\\TROVEL\r\nC:\\\r\n!~\r\n!~\r\n!~\r\n");
    conio::SetBackend(&console_);
    // SetUp has already opened boxes, while install_main opens the main box itself and must start
    // from the lowest level.
    screenlib::MenuLevel = 0;
    // The introduction block is empty, so the first wait is the destination form, where ESC ends
    // the run.
    console_.Key(kEsc);
    EXPECT_EQ(install_main(), 0);
    const conio::ScreenCells& title = console_.Screens().front();
    // Row 2 of the main box is screen row 3; a 10-character name starts at column 35 (screen 36).
    EXPECT_EQ(Text(35, 3, 12, title), " ABCDEFGHIJ ");
    EXPECT_EQ(Text(31, 4, 20, title), "Installation Program");
    EXPECT_EQ(Text(15, 23, 51, title), "Press <F1> for information on Installation Program.");
    EXPECT_EQ(Attr(15, 23, title), 0x78);
    EXPECT_EQ(Attr(36, 3, title), 0x70);
    EXPECT_EQ(Row(3), std::string(80, ' ')) << "the screen is cleared at the end";
    EXPECT_FALSE(fs::exists(C() / "TROVEL"));
}

// Every screen of the installer leaves row 25 unseen, so an 80 x 24 terminal
// shows all of it: each screen presented (at key waits and at pauses) has row
// 25 blank on black.
TEST_F(InstallStepsTest, NoScreenShowsAnythingOnRow25) {
    // A console that also looks at the last row of every screen presented to it, not only of those
    // at key waits.
    class Row25Watch : public RecordingBackend {
    public:
        // The base class comes first so that its own recording goes on as usual.
        void Present(const conio::ScreenCells& cells, int curx, int cury, int shape) override {
            RecordingBackend::Present(cells, curx, cury, shape);
            for (int col = 1; col <= conio::kScreenCols; ++col) {
                const conio::Cell cell = conio::CellAt(cells, col, conio::kScreenRows);
                // A blank cell may have any foreground, since that cannot be seen; its background
                // bits must be zero. One hit stores the whole screen once, for the failure
                // message.
                if ((cell.ch != ' ' && cell.ch != 0) || (cell.attr & 0x70) != 0) {
                    seen.push_back(conio::ScreenText(cells));
                    return;
                }
            }
        }
        std::vector<std::string> seen;
    };
    struct Case {
        const char* what;
        int adapter;
        // dataFile tells whether INSTALL.DAT exists; blocked puts an ordinary file where the
        // destination directory should go.
        bool dataFile, blocked;
        std::vector<int> keys;  // kExtended + scan for extended keys
    };
    const int F1 = conio::kExtended + kF1, F10 = conio::kExtended + kF10;
    // The first list shows the order of waits: F1 and its closing Enter, the introduction, F1 and
    // Enter in the form, F10, the answer Y, the two file names, the result and the closing screen.
    // The blocked run needs only the error box and the result after its N, as no closing screen
    // follows a failure.
    const Case cases[] = {
        {"a whole installation, colour",
         conio::VGA,
         true,
         false,
         {F1, kEnter, kEnter, F1, kEnter, F10, 'Y', kEnter, kEnter, kEnter, kEnter}},
        {"a whole installation, monochrome",
         conio::HERCMONO,
         true,
         false,
         {kEnter, F10, 'Y', kEnter, kEnter, kEnter, kEnter}},
        {"the destination cannot be made",
         conio::VGA,
         true,
         true,
         {kEnter, F10, 'N', kEnter, kEnter}},
        {"no data file", conio::VGA, false, false, {kEnter}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        // An earlier round has installed into this directory, and the blocked round needs the name
        // free for its file.
        fs::remove_all(C() / "TROVEL", ec);
        WriteHostFile(C() / "AUTOEXEC.BAT", "@ECHO OFF\r\n");
        if (c.blocked) WriteHostFile(C() / "TROVEL", "in the way");
        if (c.dataFile) {
            WriteHostFile(A() / "INSTALL.DAT",
                          "TROVEL\r\nY\r\nY\r\nY\r\nC\r\n\\TROVEL\r\nC:\\\r\n!~\r\n"
                          "intro\r\n!~\r\nPATH %DRIVE%%DIRECT%\r\n!~\r\nclosing\r\n!~\r\n");
        } else {
            fs::remove(A() / "INSTALL.DAT", ec);
        }
        // A finished installation leaves its destination current, so each round goes back to drive
        // A (number 0) and its root, where the data file is looked for.
        dos::SetDisk(0);
        dos::ChDir("\\");
        Row25Watch watch;
        watch.SetAdapter(c.adapter);
        for (int key : c.keys) {
            if (key >= conio::kExtended) {
                watch.Ext(key - conio::kExtended);
            } else {
                watch.Key(key);
            }
        }
        conio::SetBackend(&watch);
        screenlib::MenuLevel = 0;
        // The data of the round before would otherwise still be there, for instance in the round
        // without a data file.
        reset_install_data();
        EXPECT_EQ(install_main(), 0);
        EXPECT_EQ(watch.KeysLeft(), 0u);
        // Guards against passing merely because no screens were presented.
        EXPECT_GT(watch.Presents(), 4);
        // The message is built only when the check fails, so front() is not called on an empty
        // vector.
        EXPECT_TRUE(watch.seen.empty()) << watch.seen.front();
        // The watching console ends with this round and must not remain the backend.
        conio::SetBackend(&console_);
        // Removes the blocking file. A filled directory is not removed here: the error goes to ec,
        // and the next round clears it.
        fs::remove(C() / "TROVEL", ec);
    }
}

// ---------------------------------------------------------------------------
// Whole installations on the scripted console, from the data file to the final
// directory, as the program's main runs them. What only a real terminal shows
// (the full installation, Ctrl-C, a signal, the terminal given back) is run on
// a pseudo-terminal in e2e_test.cpp.

const char kRunDataFile[] =
    "!# the test product\r\n"
    "TEST PRODUCT 1.0\r\nY\r\nY\r\nY\r\nC\r\n\\TROVEL\r\nC:\\\r\n!~\r\n"
    "This installs TEST PRODUCT 1.0.\r\n!~\r\n"
    "PATH %PATH%;%DRIVE%%DIRECT%\r\n!~\r\n"
    "Type TV to start it.\r\n!~\r\n";
// Ends with a line end, so the update adds its line directly, with no extra line end before it.
const char kRunAutoexec[] = "@ECHO OFF\r\nPROMPT $P$G\r\n";

// Opens no box in its set-up, since install_main draws everything itself. Tests list the expected
// screens and their keys with Step and then call Run once.
class InstallRunTest : public InstallTest {
protected:
    void SetUp() override {
        InstallTest::SetUp();
        WriteHostFile(A() / "INSTALL.DAT", kRunDataFile);
        WriteHostFile(A() / "tv", "program");
        WriteHostFile(A() / "README.TXT", "read me\r\n");
        WriteHostFile(A() / ".hidden", "not for copying");
        WriteHostFile(C() / "AUTOEXEC.BAT", kRunAutoexec);
    }
    void TearDown() override {
        unsetenv("INSTALL_CWD_FILE");
        InstallTest::TearDown();
    }

    fs::path CwdFile() const { return root_ / "cwd"; }

    /// At the next wait for a key the screen shows `text`; then `keys` are
    /// pressed (kExtended + scan code for an extended key; none: the next
    /// step looks at the same screen).
    void Step(const std::string& text, std::vector<int> keys) {
        // One screen is recorded for each key waited for, so the number of keys queued so far is
        // the index of the screen this step will see. In UpToTheCopy the first three steps look at
        // screen 0, the next at 1 and the last at 2.
        steps_.push_back({text, queued_});
        for (int key : keys) {
            console_.Key(key);
            ++queued_;
        }
    }

    /// Runs the installation as the program does and checks every step's
    /// screen; the program ends normally with the screen cleared.
    void Run() {
        setenv("INSTALL_CWD_FILE", CwdFile().c_str(), 1);
        EXPECT_EQ(install_main(), 0);
        // Called after install_main, so that the file names the directory in which the run ended.
        EXPECT_TRUE(write_cwd_file());
        EXPECT_EQ(console_.KeysLeft(), 0u) << "every key was read";
        for (const auto& [text, at] : steps_) {
            // Comes before the access by index: a run that stopped early has fewer screens than
            // steps and is reported here.
            ASSERT_LT(at, console_.Screens().size()) << "never waited for: " << text;
            const std::string shown = conio::ScreenText(console_.Screens()[at]);
            EXPECT_NE(shown.find(text), std::string::npos) << "expected \"" << text << "\" on\n"
                                                           << shown;
        }
        EXPECT_EQ(conio::ScreenText(conio::Screen()), [] {
            std::string blank;
            for (int row = 0; row < conio::kScreenRows; ++row) {
                blank += std::string(conio::kScreenCols, ' ') + "\n";
            }
            return blank;
        }()) << "the screen is cleared at the end";
    }

    /// The title screen, the introduction and the destination form, accepted.
    void UpToTheCopy(int autoexecAnswer) {
        // The introduction opens over the title screen, so one screen shows the text of the first
        // three steps, and a single Enter leaves it.
        Step("This installs TEST PRODUCT 1.0.", {});
        Step("TEST PRODUCT 1.0", {});
        Step("Installation Program", {kEnter});
        Step("Install directory: \\TROVEL", {conio::kExtended + kF10});
        // The Y at the end of the text is the preset from the data file; the given key replaces or
        // rejects it.
        Step("Automatically modify your autoexec.bat file (Y/N): Y", {autoexecAnswer});
    }

private:
    std::vector<std::pair<std::string, size_t>> steps_;
    size_t queued_ = 0;
};

TEST_F(InstallRunTest, EscOnTheDestinationScreenCopiesNothing) {
    Step("This installs TEST PRODUCT 1.0.", {kEnter});
    Step("Where To Install", {kEsc});
    Run();
    EXPECT_FALSE(fs::exists(C() / "TROVEL"));
    EXPECT_EQ(ReadHostFile(C() / "AUTOEXEC.BAT"), kRunAutoexec);
    // ESC also skips the change of directory, so the run ends in the directory it started from.
    EXPECT_EQ(ReadHostFile(CwdFile()), A().string());
}

TEST_F(InstallRunTest, MissingDataFile) {
    fs::remove(A() / "INSTALL.DAT");
    Step("Error: Unable to open install data file.", {kEnter});
    Run();
    // The title is written only after the data file has loaded, so it must not appear behind the
    // error box.
    EXPECT_EQ(conio::ScreenText(console_.Screens().front()).find("Installation Program"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(C() / "TROVEL"));
}

TEST_F(InstallRunTest, DestinationThatCannotBeCreated) {
    WriteHostFile(C() / "TROVEL", "a file in the way");
    UpToTheCopy('n');
    Step("Error: Unable to create directory.", {kEnter});
    // The failed copy still leads to the result screen, but no closing screen follows, so this is
    // the last wait.
    Step("Errors encountered during installation!", {kEnter});
    Run();
    EXPECT_EQ(ReadHostFile(C() / "TROVEL"), "a file in the way");
    EXPECT_EQ(ReadHostFile(C() / "AUTOEXEC.BAT"), kRunAutoexec);
}

TEST_F(InstallRunTest, EscAtTheAutoexecQuestion) {
    // ESC here refuses only the AUTOEXEC update; the files are copied all the same.
    UpToTheCopy(kEsc);
    Step("Successfully installed.", {kEnter});
    Step("Type TV to start it.", {kEnter});
    Run();
    EXPECT_TRUE(fs::exists(C() / "TROVEL" / "tv"));
    EXPECT_EQ(ReadHostFile(C() / "AUTOEXEC.BAT"), kRunAutoexec);
    EXPECT_FALSE(fs::exists(C() / "AUTOEXEC.VLM"));
}

TEST_F(InstallRunTest, EscAtTheAutoexecNamePrompt) {
    UpToTheCopy('y');
    Step("Name of your autoexec.bat file", {kEsc});
    Step("Successfully installed.", {kEnter});
    Step("Type TV to start it.", {kEnter});
    Run();
    EXPECT_EQ(ReadHostFile(C() / "AUTOEXEC.BAT"), kRunAutoexec);
    EXPECT_FALSE(fs::exists(C() / "AUTOEXEC.VLM"));
    // A declined update returns 0, so install_main still changes to the destination.
    EXPECT_EQ(ReadHostFile(CwdFile()), (C() / "TROVEL").string());
}

TEST_F(InstallRunTest, EscAtTheBackupPrompt) {
    UpToTheCopy('y');
    Step("Name of your autoexec.bat file", {kEnter});
    Step("Save your original autoexec.bat file as", {kEsc});
    Step("Successfully installed.", {kEnter});
    Step("Type TV to start it.", {kEnter});
    Run();
    EXPECT_FALSE(fs::exists(C() / "AUTOEXEC.VLM"));
    // Without a backup the old text is kept in place and the one line follows it, with both
    // markers replaced.
    EXPECT_EQ(ReadHostFile(C() / "AUTOEXEC.BAT"),
              std::string(kRunAutoexec) + "PATH %PATH%;C:\\TROVEL\r\n");
}

}  // namespace
}  // namespace install::test
