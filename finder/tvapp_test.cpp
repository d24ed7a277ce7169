#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/menu.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "dos/dos.h"
#include "finder/core/settings.h"
#include "finder/dlgview.h"
#include "finder/drivesdlg.h"
#include "finder/mainfrm.h"
#include "finder/windowtext.h"
#include "testing/display_fixture.h"
#include "testing/gui_fixture.h"
#include "testing/wm_fixture.h"

namespace {

using AppStart = GuiTest;
using Items = std::vector<std::string>;

TEST_F(AppStart, FirstRunPlacesWindowOnTopAndAsksForDrives) {
    Items selected, available;
    wxTEST_DIALOG(Start(), ExpectDialog<CDrivesDlg>([&](CDrivesDlg* dlg) {
                      dlg->OnInitDialog();
                      selected = ItemTexts(dlg->GetSelected());
                      available = ItemTexts(dlg->GetAvailable());
                      return wxID_CANCEL;
                  }));
    ASSERT_NE(frame(), nullptr);
    EXPECT_EQ(frame()->GetPosition(), wxPoint(0, 0));
    EXPECT_EQ(frame()->GetSize(), wxSize(200, 95));
    EXPECT_TRUE(frame()->HasFlag(wxSTAY_ON_TOP));
    EXPECT_FALSE(frame()->HasFlag(wxRESIZE_BORDER));
    EXPECT_FALSE(frame()->HasFlag(wxMAXIMIZE_BOX));
    EXPECT_EQ(frame()->GetAlwaysOnTopState(), 8);
    EXPECT_EQ(frame()->GetTitle(), "Trovel 2.0");
    EXPECT_EQ(selected, (Items{"C:"}));
    EXPECT_EQ(available, (Items{"D:"}));  // E: names no folder
    EXPECT_TRUE(view()->History().empty());

    // Cancelled: the file comes into being when the window closes, with the
    // menu state and the start-up drive; the profile in HOME is not written.
    Stop();
    EXPECT_EQ(ReadSettings(), "1C\r\n");
    EXPECT_TRUE(std::filesystem::is_empty(root_ / "home"));
}

TEST_F(AppStart, LineOneDecidesTopmost) {
    struct Case {
        const char* file;
        bool onTop;
    } cases[] = {{"0CD\r\n", false}, {"", true}, {"7C\r\n", true}, {"XC\r\n", false}};
    for (const Case& c : cases) {
        WriteSettings(c.file);
        Start();  // a file exists: no drive dialog
        EXPECT_EQ(frame()->HasFlag(wxSTAY_ON_TOP), c.onTop) << c.file;
        EXPECT_EQ(frame()->GetAlwaysOnTopState(), c.onTop ? 8 : 0) << c.file;
        EXPECT_EQ(frame()->GetPosition(), wxPoint(0, 0));
        EXPECT_EQ(frame()->GetSize(), wxSize(200, 95));
        Stop();
    }
}

TEST_F(AppStart, MalformedDriveMapIsShownInAMessageBox) {
    WriteSettings("1C\r\n");
    setenv("DOSDRIVES", "C=relative", 1);
    Shown shown;
    wxTEST_DIALOG(Start(), ExpectMessage(shown));
    EXPECT_EQ(shown.text.rfind("DOSDRIVES is malformed: ", 0), 0u) << shown.text;
    EXPECT_NE(shown.text.find("; using the default drive map"), std::string::npos) << shown.text;
    EXPECT_EQ(shown.caption, "Trovel 2.0");
    EXPECT_TRUE(shown.style & wxICON_EXCLAMATION);
    ASSERT_NE(frame(), nullptr);  // the run goes on, on the default drive map
    EXPECT_EQ(dos::GetDrive(), 3);
}

TEST_F(AppStart, UnreadableSettingsEndTheRunWithAMessage) {
    MakeUnreadableSettings();
    Shown shown;
    bool ok = true;
    wxTEST_DIALOG(ok = app().InitInstance(), ExpectMessage(shown));
    EXPECT_FALSE(ok);
    EXPECT_EQ(shown.text, "Failed to create empty document.");
    EXPECT_EQ(shown.caption, "Trovel 2.0");
    EXPECT_EQ(frame(), nullptr);
}

// Started from the desktop's menu, tv keeps its settings in the user's
// configuration folder, made on first use, wherever the desktop started it.
class AppStartFromDesktop : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        if (const char* old = getenv("XDG_CONFIG_HOME")) oldConfig_ = old;
        app().SetStartedFromDesktop(true);
    }
    void TearDown() override {
        GuiTest::TearDown();
        app().SetStartedFromDesktop(false);
        if (oldConfig_.empty()) {
            unsetenv("XDG_CONFIG_HOME");
        } else {
            setenv("XDG_CONFIG_HOME", oldConfig_.c_str(), 1);
        }
    }
    std::string oldConfig_;
};

TEST_F(AppStartFromDesktop, SettingsLiveInTheConfigurationFolderMadeOnFirstUse) {
    namespace fs = std::filesystem;
    struct Case {
        std::string config;  // XDG_CONFIG_HOME, empty for unset
        fs::path folder;
    } cases[] = {
        {(root_ / "c" / "cfg").string(), root_ / "c" / "cfg" / "trovel"},
        {"", root_ / "home" / ".config" / "trovel"},
    };
    for (const Case& c : cases) {
        if (c.config.empty()) {
            unsetenv("XDG_CONFIG_HOME");
        } else {
            setenv("XDG_CONFIG_HOME", c.config.c_str(), 1);
        }
        StartFirstRun();
        EXPECT_TRUE(fs::is_directory(c.folder)) << c.folder;
        EXPECT_EQ(fs::status(c.folder).permissions(), fs::perms::owner_all) << c.folder;
        view()->GetSpecBox()->SetValue("*.TXT");
        view()->DoDataExchange();
        view()->GetSpecBox()->Insert("*.TXT", 0);
        Stop();
        EXPECT_TRUE(fs::exists(c.folder / "trovel2.sys")) << c.folder;
        EXPECT_FALSE(SettingsExist()) << "written in the folder tv was started in";

        // The next start finds them there: no drive dialog, the history back.
        {
            TestHook noDialog(__FILE__, __LINE__, "");
            Start();
        }
        EXPECT_EQ(view()->History(), (Items{"*.TXT"}));
        Stop();
    }
    // Under the configuration folder on drive C: the settings drive is C:.
    std::ifstream in(cases[0].folder / "trovel2.sys", std::ios::binary);
    std::string line1;
    std::getline(in, line1);
    EXPECT_EQ(line1, "1C\r");
}

// The desktop entry starts the program with --desktop.
TEST_F(AppStartFromDesktop, TheProgramTakesTheDesktopOption) {
    const std::filesystem::path folder = root_ / "cfg" / "trovel";
    ChildProgram tv({TV_PROGRAM, "--desktop"}, {{"XDG_CONFIG_HOME", (root_ / "cfg").string()}});
    EXPECT_TRUE(PumpUntil([&] { return std::filesystem::is_directory(folder); })) << tv.Output();
}

TEST_F(AppStartFromDesktop, AFolderThatCannotBeMadeIsReportedAndTheCurrentOneServes) {
    std::ofstream(root_ / "c" / "cfg") << "a file, not a folder";
    setenv("XDG_CONFIG_HOME", (root_ / "c" / "cfg").c_str(), 1);
    Shown shown;
    wxTEST_DIALOG(Start(), ExpectMessage(shown),
                  ExpectDialog<CDrivesDlg>([](CDrivesDlg*) { return wxID_CANCEL; }));
    EXPECT_EQ(shown.text, "The settings folder " + (root_ / "c" / "cfg" / "trovel").string() +
                              " cannot be used (Not a directory); the settings are kept in the "
                              "current folder.");
    EXPECT_EQ(shown.caption, "Trovel 2.0");
    Stop();
    EXPECT_EQ(ReadSettings(), "1C\r\n");
}

// Under a window manager that announces itself but never frames a window
// (a tiling manager), the first run's drive dialog follows the main window:
// the program does not wait for a frame that never comes.
TEST_F(AppStart, FirstRunDialogFollowsUnderAManagerThatNeverFrames) {
    PrivateDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    ASSERT_TRUE(display.AnnounceWindowManager());
    ChildProgram tv({TV_PROGRAM}, {{"DISPLAY", display.Name()}});
    ASSERT_TRUE(display.WaitForWindow("Trovel 2.0", 20)) << tv.Output();
    ASSERT_TRUE(display.WaitForWindow("Select Drives", 20)) << tv.Output();
}

using AppStartUnderWm = WmGuiTest;

// The program itself, started while the window manager answers nothing for
// half a second (a loaded desktop): its main window still comes up at the
// top-left corner of the screen, 200 x 95 pixels with its frame, every time.
TEST_F(AppStartUnderWm, MainWindowTakesItsPlaceWhateverTheWindowManagersPace) {
    if (!PauseWindowManager(false)) {
        GTEST_SKIP() << "the window manager that runs is not this test's: it cannot be held up";
    }
    WriteSettings("1C\r\n");
    for (int run = 0; run < 3; ++run) {
        pid_t tv = fork();
        if (tv == 0) {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, STDERR_FILENO);
            execl(TV_PROGRAM, "tv", static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_GT(tv, 0);
        PauseWindowManager(true);
        wxMilliSleep(500);
        PauseWindowManager(false);
        XWindowInfo main = WaitForX(
            "Trovel 2.0",
            [](const XWindowInfo& x) { return x.framed && x.outer == wxRect(0, 0, 200, 95); }, tv);
        EXPECT_TRUE(main.framed) << run;
        EXPECT_EQ(main.outer, wxRect(0, 0, 200, 95)) << run;
        kill(tv, SIGTERM);
        waitpid(tv, nullptr, 0);
    }
}

}  // namespace
