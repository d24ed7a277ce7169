#include "finder/searchprogress.h"

#include <wx/eventfilter.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "finder/dlgview.h"
#include "finder/mainfrm.h"
#include "finder/resource.h"
#include "finder/resultsdlg.h"
#include "testing/gui_fixture.h"
#include "testing/stallfs_fixture.h"
#include "testing/wm_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Outcome {
    wxString results, count, drives, title;
};

/// Runs the search command with `spec` as the user does and returns what the
/// results dialog showed when it opened.
Outcome Search(CDlgView* view, const wxString& spec) {
    Outcome out;
    view->GetSpecBox()->SetValue(spec);
    wxCommandEvent click(wxEVT_BUTTON, IDC_FIND);
    wxTEST_DIALOG(view->OnFind(click), ExpectDialog<CResultsDlg>([&](CResultsDlg* dlg) {
                      out = {dlg->GetResultsBox()->GetValue(), dlg->GetCountBox()->GetValue(),
                             dlg->GetDrivesBox()->GetValue(), dlg->GetTitle()};
                      return wxID_OK;
                  }));
    return out;
}

// Notes each progress window that shows while it lives.
class ProgressWatch : public wxEventFilter {
public:
    ProgressWatch() { wxEvtHandler::AddFilter(this); }
    ~ProgressWatch() override { wxEvtHandler::RemoveFilter(this); }
    int FilterEvent(wxEvent& event) override {
        if (event.GetEventType() == wxEVT_SHOW && static_cast<wxShowEvent&>(event).IsShown())
            if (auto* dlg = dynamic_cast<CSearchProgressDlg*>(event.GetEventObject())) {
                window = dlg;
                ++shown;
            }
        return Event_Skip;
    }
    CSearchProgressDlg* window = nullptr;
    int shown = 0;
};

using ProgressWindow = GuiTest;

enum class StopBy { kEscape, kCancelButton, kCloseBox };

// A fast search looks as it always did: no progress window, the dialog opens
// filled under its own title; a search without drives reports as ever.
TEST_F(ProgressWindow, FastSearchShowsNoProgressWindow) {
    for (const char* f : {"c/A.TXT", "c/SUB/B.TXT", "d/D.TXT"}) MakeFile(f);
    struct Case {
        const char* settings;
        const char* results;
        const char* count;
        const char* drives;
    } cases[] = {
        {"1CD\r\n", "D:\\D.TXT\r\nC:\\A.TXT\r\nC:\\SUB\\B.TXT\r\n", "3", "C D "},
        {"1\r\n", "No Files Found", "0", ""},  // no drive selected
    };
    for (const Case& c : cases) {
        WriteSettings(c.settings);
        Start();
        ProgressWatch progress;
        Outcome out = Search(view(), "*.TXT");
        EXPECT_EQ(out.results, c.results) << c.settings;
        EXPECT_EQ(out.count, c.count) << c.settings;
        EXPECT_EQ(out.drives, c.drives) << c.settings;
        EXPECT_EQ(out.title, "Trovel 2.0") << c.settings;
        EXPECT_EQ(progress.shown, 0) << c.settings;
        Stop();
    }
}

// Shown for real, the dialog initialises itself again: the search must not
// run a second time into the same boxes.
TEST_F(ProgressWindow, TheSearchRunsOnceWhenTheDialogShows) {
    MakeFile("c/A.TXT");
    WriteSettings("1C\r\n");
    Start();
    g_szFileSpec = "*.TXT";
    CResultsDlg dlg(nullptr);
    wxString shown;
    dlg.Bind(wxEVT_INIT_DIALOG, [&dlg, &shown](wxInitDialogEvent& event) {
        event.Skip();
        dlg.CallAfter([&dlg, &shown] {
            shown = dlg.GetResultsBox()->GetValue();
            dlg.EndModal(wxID_OK);
        });
    });
    dlg.ShowModal();
    EXPECT_EQ(shown, "C:\\A.TXT\r\n");
    EXPECT_EQ(dlg.GetCountBox()->GetValue(), "1");
}

// A drive with a folder whose listing never comes (a stalled network share):
// while the search waits there, the progress window names that folder and
// counts the files found before it; Cancel then opens "Search Stopped" at
// once with those files, although the read has not returned.
TEST_F(ProgressWindow, CancelStopsASearchThatWaitsForAFolderThatNeverAnswers) {
    dos::testing::StallFs stallfs;
    const std::string failed =
        stallfs.Mount((root_ / "d").string(), {"--delay", "20", "--hang", "b/a_hang", "--eio",
                                               "b/eio", "r1.txt", "b/b1.txt", "b/good1/g1.txt",
                                               "b/good2/g2.txt", "b/eio/e.txt", "b/a_hang/x.txt"});
    if (!failed.empty()) GTEST_SKIP() << "cannot mount a FUSE drive of the test's own: " << failed;
    WriteSettings("1D\r\n");
    Start();

    ProgressWatch watch;
    wxString folder, found;
    bool gaveUp = false;
    int ticks = 0;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (++ticks > 6000) {  // a minute: end the read, so that the test fails, not hangs
            gaveUp = true;
            stallfs.Unmount();
            return;
        }
        CSearchProgressDlg* progress = watch.window;
        if (!progress || progress->CancelAsked()) return;
        auto* folderLabel = dynamic_cast<wxStaticText*>(progress->FindWindow(IDC_SEARCH_FOLDER));
        auto* foundLabel = dynamic_cast<wxStaticText*>(progress->FindWindow(IDC_SEARCH_FOUND));
        if (!folderLabel || folderLabel->GetLabelText() != "D:\\b\\a_hang\\") return;
        folder = folderLabel->GetLabelText();
        found = foundLabel ? foundLabel->GetLabelText() : "";
        wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
        click.SetEventObject(progress->FindWindow(wxID_CANCEL));
        progress->ProcessWindowEvent(click);
    });
    timer.Start(10);
    const Outcome out = Search(view(), "*.TXT");
    timer.Stop();

    EXPECT_FALSE(gaveUp) << "the search did not stop at the folder that never answers";
    EXPECT_EQ(folder, "D:\\b\\a_hang\\");
    EXPECT_EQ(found, "4");
    EXPECT_EQ(out.title, "Trovel 2.0 - Search Stopped");
    EXPECT_EQ(out.results,
              "D:\\r1.txt\r\n"
              "D:\\b\\b1.txt\r\n"
              "D:\\b\\good2\\g2.txt\r\n"
              "D:\\b\\good1\\g1.txt\r\n");
    EXPECT_EQ(out.count, "4");
    EXPECT_EQ(out.drives, "D ");
}

// The progress window over a run whose search waits to be stopped: owned by
// the main window, which takes no input meanwhile (typed keys and clicks go
// nowhere, its close box changes nothing), showing the run's progress; Esc,
// Cancel and the close box each ask the run to stop, and the windows are as
// before once the run has ended.
class ProgressWindowUnderWm : public WmGuiTest {
protected:
    /// Steps taken on the window thread while the run lets it go on.
    class Steps : public CSearchRunObserver {
    public:
        Steps(CSearchProgressView& view, std::function<void(bool)> step)
            : view_(view), step_(std::move(step)) {}
        void OnSearchTakesLong(CSearchRun& run) override { view_.OnSearchTakesLong(run); }
        void OnProgress(const SearchProgress& p) override { view_.OnProgress(p); }
        void OnWaiting(bool takesLong) override {
            view_.OnWaiting(takesLong);
            step_(takesLong);
        }

    private:
        CSearchProgressView& view_;
        std::function<void(bool)> step_;
    };
};

TEST_F(ProgressWindowUnderWm, TheWindowStopsTheRunAndTheMainWindowTakesNoInput) {
    WriteSettings("1C\r\n");
    Start();
    for (StopBy how : {StopBy::kEscape, StopBy::kCancelButton, StopBy::kCloseBox}) {
        SCOPED_TRACE(static_cast<int>(how));
        ASSERT_TRUE(frame()->IsEnabled());
        view()->GetSpecBox()->SetValue("*.TXT");
        view()->GetSpecBox()->SetFocus();
        wxUIActionSimulator input;
        // The run's clock is a second ahead once keys have been typed into
        // the main window: the progress window is due at once.
        std::atomic<bool> typed{false};
        CSearchRun::ClockFn clock = [&typed] {
            return Clock::now() + (typed ? std::chrono::seconds(1) : std::chrono::seconds(0));
        };
        CSearchProgressView progressView;
        struct {
            wxString title, folder, found;
            bool ownedByMain = false, mainDisabled = false, mainShownAfterClose = false;
        } seen;
        bool acted = false;
        Steps steps(progressView, [&](bool takesLong) {
            if (!takesLong) {
                if (!typed) {
                    // Typed before the progress window shows.
                    input.Text("yq");
                    input.Char(WXK_RETURN);
                    typed = true;
                }
                return;
            }
            CSearchProgressDlg* progress = progressView.Window();
            if (acted || !progress) return;
            if (seen.title.empty()) {
                seen.title = progress->GetTitle();
                seen.ownedByMain = progress->GetParent() == frame();
                seen.mainDisabled = !frame()->IsEnabled();
                frame()->Close();  // the main window's close box
                seen.mainShownAfterClose = frame()->IsShown();
                seen.folder = dynamic_cast<wxStaticText*>(progress->FindWindow(IDC_SEARCH_FOLDER))
                                  ->GetLabelText();
                seen.found = dynamic_cast<wxStaticText*>(progress->FindWindow(IDC_SEARCH_FOUND))
                                 ->GetLabelText();
                if (how == StopBy::kEscape) {
                    // Clicked and typed into the main window; then into the
                    // progress window, where Esc comes after those keys.
                    const wxRect field = view()->GetSpecBox()->GetScreenRect();
                    input.MouseMove(field.GetPosition() + field.GetSize() / 2);
                    input.MouseClick();
                    input.Text("zz");
                    input.Char(WXK_RETURN);
                    const wxRect label = progress->FindWindow(IDC_SEARCH_FOLDER)->GetScreenRect();
                    input.MouseMove(label.GetPosition() + wxPoint(4, label.height / 2));
                    input.MouseClick();
                }
                return;
            }
            wxWindow* focus = wxWindow::FindFocus();
            if (!focus || wxGetTopLevelParent(focus) != progress) return;
            acted = true;
            if (how == StopBy::kEscape) {
                input.Char(WXK_ESCAPE);
            } else if (how == StopBy::kCancelButton) {
                const wxRect button = progress->FindWindow(wxID_CANCEL)->GetScreenRect();
                input.MouseMove(button.GetPosition() + button.GetSize() / 2);
                input.MouseClick();
            } else {
                progress->Close();  // what the close box does
            }
        });
        CSearchRun run(clock, steps);
        std::string lines;
        SearchSinks sinks;
        sinks.results = [&lines](std::string_view t) { lines += t; };
        // The search reports where it is and waits to be stopped (a minute
        // at most, so that a lost key fails the test rather than hangs it).
        const bool stopped = run.Run(
            [](const SearchSinks& s, const SearchControl& c) {
                s.results("C:\\DIR01\\A.TXT\r\n");
                s.progress("C:\\DIR01\\", 1);
                const auto end = Clock::now() + std::chrono::minutes(1);
                while (!c.cancel->load() && Clock::now() < end) std::this_thread::yield();
            },
            sinks);
        EXPECT_TRUE(stopped);
        EXPECT_EQ(lines, "C:\\DIR01\\A.TXT\r\n");
        EXPECT_EQ(seen.title, "Searching...");
        EXPECT_TRUE(seen.ownedByMain);
        EXPECT_TRUE(seen.mainDisabled);
        EXPECT_TRUE(seen.mainShownAfterClose);
        EXPECT_EQ(seen.folder, "C:\\DIR01\\");
        EXPECT_EQ(seen.found, "1");
        EXPECT_TRUE(progressView.Window() && progressView.Window()->CancelAsked());
        // What was typed into the main window went nowhere.
        EXPECT_EQ(view()->GetSpecBox()->GetValue(), "*.TXT");
        EXPECT_EQ(view()->History(), std::vector<std::string>{});
    }
    // Once the view has gone, the main window takes input again.
    EXPECT_TRUE(frame()->IsEnabled());
}

}  // namespace
