#include "finder/searchprogress.h"

#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "finder/dlgview.h"
#include "finder/framework.h"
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

size_t Lines(const wxString& text) { return text.Freq('\n'); }

class SearchRun : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        g_searchRunHooks = {};
        g_searchRunHooks.progressShown = [this](CSearchProgressDlg*) { ++progressShown_; };
    }
    void TearDown() override {
        g_searchRunHooks = {};
        GuiTest::TearDown();
    }
    int progressShown_ = 0;
};

// A fast search looks as it always did: no progress window, the dialog opens
// filled under its own title; a search without drives reports as ever.
TEST_F(SearchRun, FastSearchShowsNoProgressWindow) {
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
        Outcome out = Search(view(), "*.TXT");
        EXPECT_EQ(out.results, c.results) << c.settings;
        EXPECT_EQ(out.count, c.count) << c.settings;
        EXPECT_EQ(out.drives, c.drives) << c.settings;
        EXPECT_EQ(out.title, "Trovel 2.0") << c.settings;
        EXPECT_EQ(progressShown_, 0) << c.settings;
        Stop();
    }
}

// Shown for real, the dialog initialises itself again: the search must not
// run a second time into the same boxes.
TEST_F(SearchRun, TheSearchRunsOnceWhenTheDialogShows) {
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
TEST_F(SearchRun, CancelStopsASearchThatWaitsForAFolderThatNeverAnswers) {
    dos::testing::StallFs stallfs;
    const std::string failed =
        stallfs.Mount((root_ / "d").string(), {"--delay", "20", "--hang", "b/a_hang", "--eio",
                                               "b/eio", "r1.txt", "b/b1.txt", "b/good1/g1.txt",
                                               "b/good2/g2.txt", "b/eio/e.txt", "b/a_hang/x.txt"});
    if (!failed.empty()) GTEST_SKIP() << "cannot mount a FUSE drive of the test's own: " << failed;
    WriteSettings("1D\r\n");
    Start();

    CSearchProgressDlg* progress = nullptr;
    g_searchRunHooks.progressShown = [&progress](CSearchProgressDlg* dlg) { progress = dlg; };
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

// Holds the searching thread at its first two batches of result lines until
// the test lets it go on; never longer than twenty seconds.
class Gate {
public:
    void Arrive() {
        std::unique_lock<std::mutex> lock(mutex_);
        const int batch = ++arrived_;
        if (batch == 1) firstArrival_ = Clock::now();
        if (batch > 2) return;
        if (!changed_.wait_for(lock, std::chrono::seconds(20), [&] { return released_ >= batch; }))
            timedOut_ = true;
    }
    int Arrived() {
        std::lock_guard<std::mutex> lock(mutex_);
        return arrived_;
    }
    Clock::duration SinceFirstArrival() {
        std::lock_guard<std::mutex> lock(mutex_);
        return arrived_ ? Clock::now() - firstArrival_ : Clock::duration::zero();
    }
    int Released() {
        std::lock_guard<std::mutex> lock(mutex_);
        return released_;
    }
    void Release(int upTo) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            released_ = std::max(released_, upTo);
        }
        changed_.notify_all();
    }
    bool TimedOut() {
        std::lock_guard<std::mutex> lock(mutex_);
        return timedOut_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int arrived_ = 0;
    int released_ = 0;
    bool timedOut_ = false;
    Clock::time_point firstArrival_;
};

enum class StopBy { kEscape, kCancelButton, kCloseBox };

class SearchRunUnderWm : public WmGuiTest {
protected:
    void SetUp() override {
        WmGuiTest::SetUp();
        if (IsSkipped()) return;
        g_searchRunHooks = {};
        // 6,000 result lines of 46 bytes: more than four batches of lines.
        for (int d = 0; d < 60; ++d) {
            char dir[16];
            std::snprintf(dir, sizeof dir, "c/DIR%02d/", d);
            for (int f = 0; f < 100; ++f) {
                char name[64];
                std::snprintf(name, sizeof name, "REPORT_OF_THE_QUARTER_NUMBER_%02d.TXT", f);
                MakeFile(std::string(dir) + name);
            }
        }
        WriteSettings("1C\r\n");
        Start();
    }
    void TearDown() override {
        g_searchRunHooks = {};
        GuiTest::TearDown();
    }

    /// What the user saw while the search was held.
    struct Seen {
        int progressShown = 0;
        wxString progressTitle;
        bool ownedByMain = false;
        bool mainDisabled = false;
        bool mainSurvivedClose = false;
        int ticksWhileHeld = 0;
        wxString folder, found;
        bool stopAsked = false;
        bool gateTimedOut = false;
        bool mainEnabledAfter = false;
        bool typedEarly = false;
        bool typedLate = false;
    };

    /// Searches the big tree, holds the search after its first results, stops
    /// it the way given, and returns what the results dialog showed.
    Outcome SearchAndStop(StopBy how, Seen& seen) {
        Gate gate;
        CSearchProgressDlg* progress = nullptr;
        // Once the search is held, its clock is a second ahead: the progress
        // window is due at once, without waiting for it in real time.
        std::atomic<bool> held{false};
        g_searchRunHooks.clock = [&held] {
            return Clock::now() + (held ? std::chrono::seconds(1) : std::chrono::seconds(0));
        };
        g_searchRunHooks.afterResults = [&gate, &held] {
            held = true;
            gate.Arrive();
        };
        g_searchRunHooks.progressShown = [&](CSearchProgressDlg* dlg) {
            progress = dlg;
            ++seen.progressShown;
        };
        // The test's own steps run from a timer: it fires only while the
        // window thread dispatches events during the search.
        int step = 0;
        int stoppedAt = 0;
        int ticks = 0;
        wxUIActionSimulator input;
        wxTimer timer;
        timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (gate.Arrived() >= 1 && gate.Released() == 0) ++seen.ticksWhileHeld;
            if (++ticks > 2000) {  // twenty seconds: give up, let the search end
                gate.Release(2);
                return;
            }
            if (how == StopBy::kEscape && !seen.typedEarly && !progress && gate.Arrived() >= 1) {
                // Typed into the main window before the progress window shows.
                seen.typedEarly = true;
                input.Text("yq");
                input.Char(WXK_RETURN);
            }
            switch (step) {
                case 0:
                    // The progress window is up while the search is held; the
                    // engine reports progress once it goes on.
                    if (!progress || gate.SinceFirstArrival() < std::chrono::milliseconds(100))
                        break;
                    seen.progressTitle = progress->GetTitle();
                    seen.ownedByMain = progress->GetParent() == frame();
                    seen.mainDisabled = !frame()->IsEnabled();
                    // The main window's close box changes nothing.
                    frame()->Close();
                    gate.Release(1);
                    step = 1;
                    break;
                case 1: {
                    auto* folder =
                        dynamic_cast<wxStaticText*>(progress->FindWindow(IDC_SEARCH_FOLDER));
                    auto* found =
                        dynamic_cast<wxStaticText*>(progress->FindWindow(IDC_SEARCH_FOUND));
                    // On a slow machine the first report may come from a
                    // folder read before any file was found: wait for one
                    // read after the first batch of lines.
                    if (gate.Arrived() < 2 || !folder || !found || folder->GetLabelText().empty() ||
                        found->GetLabelText() == "0")
                        break;
                    seen.mainSurvivedClose = frame() && frame()->IsShown();
                    seen.folder = folder->GetLabelText();
                    seen.found = found->GetLabelText();
                    step = 2;
                    break;
                }
                case 2: {
                    if (how == StopBy::kEscape && !seen.typedLate) {
                        // Clicked and typed into the main window while the
                        // progress window shows; then back to the progress
                        // window, where Esc comes after those keys.
                        seen.typedLate = true;
                        const wxRect field = view()->GetSpecBox()->GetScreenRect();
                        input.MouseMove(field.GetPosition() + field.GetSize() / 2);
                        input.MouseClick();
                        input.Text("zz");
                        input.Char(WXK_RETURN);
                        const wxRect label =
                            progress->FindWindow(IDC_SEARCH_FOLDER)->GetScreenRect();
                        input.MouseMove(label.GetPosition() + wxPoint(4, label.height / 2));
                        input.MouseClick();
                        break;
                    }
                    wxWindow* focus = wxWindow::FindFocus();
                    if (!focus || wxGetTopLevelParent(focus) != progress) break;
                    if (how == StopBy::kEscape) {
                        input.Char(WXK_ESCAPE);
                    } else if (how == StopBy::kCancelButton) {
                        wxRect button = progress->FindWindow(wxID_CANCEL)->GetScreenRect();
                        input.MouseMove(button.GetPosition() + button.GetSize() / 2);
                        input.MouseClick();
                    } else {
                        progress->Close();  // what the close box does
                    }
                    step = 3;
                    stoppedAt = ticks;
                    break;
                }
                case 3:
                    if (!progress->CancelAsked()) {
                        // A loaded X server may lose a simulated click: after
                        // two seconds without an answer the user tries again.
                        if (ticks - stoppedAt > 200) step = 2;
                        break;
                    }
                    seen.stopAsked = true;
                    gate.Release(2);
                    step = 4;
                    break;
            }
        });
        timer.Start(10);
        view()->GetSpecBox()->SetFocus();
        Outcome out = Search(view(), "*.TXT");
        timer.Stop();
        seen.gateTimedOut = gate.TimedOut();
        seen.mainEnabledAfter = frame()->IsEnabled();
        g_searchRunHooks = {};
        return out;
    }
};

// A search stopped after its first results opens the results dialog with the
// lines found up to then (the start of the whole search's lines), their count,
// and a title that says so; meanwhile the windows went on dispatching events,
// the progress window showed what was being read, and the main window took no
// input (keys before the progress window showed, clicks and keys after) and
// did not close.
TEST_F(SearchRunUnderWm, StoppedSearchShowsTheLinesFoundUpToThen) {
    const StopBy ways[] = {StopBy::kEscape, StopBy::kCancelButton, StopBy::kCloseBox};
    Outcome whole = Search(view(), "*.TXT");
    ASSERT_EQ(whole.count, "6000");
    ASSERT_EQ(Lines(whole.results), 6000u);
    EXPECT_EQ(whole.title, "Trovel 2.0");

    for (StopBy how : ways) {
        SCOPED_TRACE(static_cast<int>(how));
        Seen seen;
        Outcome out = SearchAndStop(how, seen);
        EXPECT_FALSE(seen.gateTimedOut);
        EXPECT_GT(seen.ticksWhileHeld, 0);
        EXPECT_EQ(seen.progressShown, 1);
        EXPECT_EQ(seen.progressTitle, "Searching...");
        EXPECT_TRUE(seen.ownedByMain);
        EXPECT_TRUE(seen.mainDisabled);
        EXPECT_TRUE(seen.mainSurvivedClose);
        EXPECT_TRUE(seen.folder.StartsWith("C:\\DIR")) << seen.folder;
        long found = 0;
        EXPECT_TRUE(seen.found.ToLong(&found) && found > 0) << seen.found;
        EXPECT_TRUE(seen.stopAsked);
        EXPECT_TRUE(seen.mainEnabledAfter);

        EXPECT_EQ(out.title, "Trovel 2.0 - Search Stopped");
        EXPECT_GT(Lines(out.results), 0u);
        EXPECT_LT(Lines(out.results), 6000u);
        EXPECT_TRUE(whole.results.StartsWith(out.results));
        EXPECT_TRUE(out.results.EndsWith("\r\n"));
        EXPECT_EQ(out.count, wxString::Format("%zu", Lines(out.results)));
        EXPECT_GE(Lines(out.results), static_cast<size_t>(found));
        EXPECT_EQ(out.drives, "C ");
        // What was typed into the main window meanwhile went nowhere (one
        // search, one results dialog, the field as it was).
        EXPECT_EQ(view()->GetSpecBox()->GetValue(), "*.TXT");
        EXPECT_EQ(view()->History(), std::vector<std::string>{"*.TXT"});
    }
}

}  // namespace
