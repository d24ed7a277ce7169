// A search that keeps the windows alive: the engine walks on a thread of its
// own (finder/core/searchrun.h) while the window thread goes on painting and
// answering the desktop; a search that takes long shows its progress in a
// small window and can be stopped there.
#pragma once

#include <wx/dialog.h>
#include <wx/eventfilter.h>
#include <wx/evtloop.h>
#include <wx/utils.h>

#include <memory>
#include <string_view>

#include "finder/core/search.h"
#include "finder/core/searchrun.h"

/// The progress window ("Searching..."): the folder being read, the number of
/// files found so far and Cancel. Cancel, Esc and the close box all ask the
/// search to stop; the window stays until the search has ended.
class CSearchProgressDlg : public wxDialog {
public:
    /// Loads the template; `run` is asked to stop when the user stops it.
    CSearchProgressDlg(wxWindow* owner, CSearchRun& run);
    ~CSearchProgressDlg() override;

    /// Shows the folder being read (a DOS path) and the files found so far.
    void SetProgress(std::string_view folder, long long found);
    /// True once the user has asked the search to stop.
    bool CancelAsked() const { return m_bCancelAsked; }
    /// The run has ended: the window asks it nothing from now on (the toolkit
    /// deletes the window later).
    void Detach() { m_run = nullptr; }

private:
    void OnCancel(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void AskToStop();

    CSearchRun* m_run;
    bool m_bCancelAsked = false;

    wxDECLARE_EVENT_TABLE();
};

/// The windows' side of a search run, on the window thread. While it lives,
/// the wait cursor shows and no window but the progress window can be closed
/// (the main window answers its close box as under any modal window, not at
/// all). While the search runs, the toolkit's events are dispatched: no input
/// reaches the program's windows until the search has ended or the progress
/// window shows (owned by the main window, the other windows disabled) and
/// takes the user's Cancel. Everything is put back when it goes.
class CSearchProgressView : public CSearchRunObserver, private wxEventFilter {
public:
    CSearchProgressView();
    ~CSearchProgressView() override;
    CSearchProgressView(const CSearchProgressView&) = delete;
    CSearchProgressView& operator=(const CSearchProgressView&) = delete;

    /// The progress window, once shown.
    CSearchProgressDlg* Window() const { return m_progress; }

    void OnSearchTakesLong(CSearchRun& run) override;
    void OnProgress(const SearchProgress& progress) override;
    void OnWaiting(bool takesLong) override;

private:
    int FilterEvent(wxEvent& event) override;

    CSearchProgressDlg* m_progress = nullptr;
    wxEventLoopGuarantor m_haveLoop;
    std::unique_ptr<wxWindowDisabler> m_disabler;
    bool m_bBusy = false;
};

/// Runs SearchFiles with `spec` as a CSearchRun shown by a CSearchProgressView.
/// The text it writes goes to `sinks` on the calling (window) thread, in the
/// order written, while the search goes on. Returns true when the user stopped
/// the search: what the sinks received then stands for the lines found up to
/// that moment, with their count.
bool SearchKeepingWindowsAlive(std::string_view spec, const SearchSinks& sinks);
