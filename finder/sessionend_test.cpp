// The end of a desktop session is a close: SIGTERM and SIGHUP (as a session's
// end sends them) and a lost connection to the X server write the settings
// file as the close box does, and the program ends.
#include <signal.h>
#include <sys/types.h>
#include <wx/combo.h>
#include <wx/evtloop.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include <optional>
#include <string>

#include "finder/dlgview.h"
#include "finder/resource.h"
#include "finder/resultsdlg.h"
#include "testing/display_fixture.h"
#include "testing/gui_fixture.h"
#include "testing/stallfs_fixture.h"

namespace {

class SessionEnd : public GuiTest {
protected:
    void TearDown() override {
        app().SetSignalHandler(SIGTERM, SIG_DFL);
        app().SetSignalHandler(SIGHUP, SIG_DFL);
        GuiTest::TearDown();
    }

    // Searches for `spec` as the search button does, the results dialog
    // closed once it shows.
    void Search(const wxString& spec) {
        view()->GetSpecBox()->SetValue(spec);
        wxTimer closer;
        closer.Bind(wxEVT_TIMER, [](wxTimerEvent&) {
            for (wxWindow* w : wxTopLevelWindows) {
                auto* dlg = dynamic_cast<CResultsDlg*>(w);
                if (dlg && dlg->IsShown() && dlg->IsModal()) dlg->EndModal(wxID_OK);
            }
        });
        closer.Start(50);
        wxCommandEvent click(wxEVT_BUTTON, IDC_FIND);
        view()->OnFind(click);
    }
};

TEST_F(SessionEnd, SignalAfterASearchWritesTheNewSpecification) {
    for (const int signal : {SIGTERM, SIGHUP}) {
        MakeFile("c/NOTES.TXT");
        WriteSettings("0C\r\n*.TXT\r\n");
        Start();
        app().WatchSessionEnd();
        Search("NOTES.*");
        raise(signal);
        EXPECT_TRUE(PumpUntil([&] { return !app().GetMainFrame(); })) << signal;
        EXPECT_EQ(ReadSettings(), "0C\r\nNOTES.*\r\n*.TXT\r\n") << signal;
        Stop();
    }
}

// A signal while the results dialog's search runs, before the dialog is in
// its own loop: the session ends once the dialog is up, as its Cancel ends it.
// The drive answers slowly, so the search runs while the windows' events do.
TEST_F(SessionEnd, SignalDuringASearchEndsOnceTheResultsAreUp) {
    dos::testing::StallFs stallfs;
    const std::string failed =
        stallfs.Mount((root_ / "d").string(), {"--delay", "100", "NOTES.TXT", "SUB/OTHER.TXT"});
    if (!failed.empty()) GTEST_SKIP() << "cannot mount a FUSE drive of the test's own: " << failed;
    WriteSettings("0D\r\n");
    Start();
    app().WatchSessionEnd();
    view()->GetSpecBox()->SetValue("NOTES.*");
    // Raised once the results dialog exists but has not shown: its search runs.
    bool raised = false;
    bool raisedLate = false;
    wxTimer during;
    during.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (raised) return;
        for (wxWindow* top : wxTopLevelWindows) {
            if (auto* dlg = dynamic_cast<CResultsDlg*>(top)) {
                raised = true;
                raisedLate = dlg->IsShown();
                raise(SIGTERM);
                return;
            }
        }
    });
    during.Start(5);
    // Should a dialog's loop never end, the test ends it and fails.
    bool hung = false;
    wxTimer guard;
    guard.Bind(wxEVT_TIMER, [&hung](wxTimerEvent&) {
        hung = true;
        if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) loop->Exit();
    });
    guard.StartOnce(10000);
    wxCommandEvent click(wxEVT_BUTTON, IDC_FIND);
    view()->OnFind(click);
    guard.Stop();
    during.Stop();
    EXPECT_TRUE(raised);
    EXPECT_FALSE(raisedLate) << "the search ended before the signal";
    EXPECT_FALSE(hung);
    EXPECT_TRUE(PumpUntil([&] { return !app().GetMainFrame(); }));
    EXPECT_EQ(ReadSettings(), "0D\r\nNOTES.*\r\n");
    Stop();
}

// The program itself, its first run's drive dialog open: the dialog ends as
// its Cancel does, the main window closes and writes the settings file, and
// the program ends well.
TEST_F(SessionEnd, TermWithADialogOpenEndsTheProgramAndWritesTheFile) {
    PrivateDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    ChildProgram tv({TV_PROGRAM}, {{"DISPLAY", display.Name()}});
    ASSERT_TRUE(display.WaitForWindow("Select Drives", 20)) << tv.Output();
    ASSERT_FALSE(SettingsExist());
    kill(tv.Pid(), SIGTERM);
    EXPECT_EQ(tv.Wait(20), 0) << tv.Output();
    EXPECT_EQ(ReadSettings(), "1C\r\n");
}

// The first run's drive dialog shows once the main window has its history:
// the display goes while it is open.
TEST_F(SessionEnd, LostDisplayWritesTheFileBeforeTheProgramEnds) {
    std::optional<PrivateDisplay> display;
    display.emplace();
    ASSERT_FALSE(display->Name().empty()) << "Xvfb did not start";
    ChildProgram tv({TV_PROGRAM}, {{"DISPLAY", display->Name()}});
    ASSERT_TRUE(display->WaitForWindow("Select Drives", 20)) << tv.Output();
    ASSERT_FALSE(SettingsExist());
    display.reset();
    EXPECT_EQ(tv.Wait(20), 1) << tv.Output();
    EXPECT_EQ(ReadSettings(), "1C\r\n");
}

}  // namespace
