// A search that keeps the windows alive: the engine walks on a thread of its
// own while the window thread goes on painting and answering the desktop; a
// search that takes long shows its progress in a small window and can be
// stopped there.
#pragma once

#include <wx/dialog.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string_view>

#include "finder/core/search.h"

/// The progress window ("Searching..."): the folder being read, the number of
/// files found so far and Cancel. Cancel, Esc and the close box all ask the
/// search to stop; the window stays until the search has ended.
class CSearchProgressDlg : public wxDialog {
public:
    /// Loads the template; `cancel` is set when the user stops the search.
    CSearchProgressDlg(wxWindow* owner, std::shared_ptr<std::atomic<bool>> cancel);
    ~CSearchProgressDlg() override;

    /// Shows the folder being read (a DOS path) and the files found so far.
    void SetProgress(std::string_view folder, long long found);
    /// True once the user has asked the search to stop.
    bool CancelAsked() const { return m_cancel->load(); }

private:
    void OnCancel(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnCharHook(wxKeyEvent& event);

    std::shared_ptr<std::atomic<bool>> m_cancel;

    wxDECLARE_EVENT_TABLE();
};

/// Runs SearchFiles with `spec` on a thread of its own. The text it writes
/// goes to `sinks` on the calling (window) thread, in the order written, while
/// the search goes on; the wait cursor and the progress hook of `sinks` are
/// not used (the window thread shows both).
/// Meanwhile the window thread dispatches the toolkit's events: no input
/// reaches the program's windows until the search has ended or, from about
/// half a second on, the progress window shows (owned by the main window, the
/// other windows disabled) and takes the user's Cancel. Returns true when the
/// user stopped the search: what the sinks received then stands for the lines
/// found up to that moment, with their count.
bool SearchKeepingWindowsAlive(std::string_view spec, const SearchSinks& sinks);

/// Seams for the window tests; empty in the program.
struct SearchRunHooks {
    /// Called on the searching thread after each batch of result lines has
    /// been handed over (so a test can hold the search there).
    std::function<void()> afterResults;
    /// Called on the window thread right after the progress window has shown.
    std::function<void(CSearchProgressDlg*)> progressShown;
    /// The clock the progress window's delay and updates and the engine's
    /// progress reports are measured on, read on both threads: the steady
    /// clock when empty.
    std::function<std::chrono::steady_clock::time_point()> clock;
};
extern SearchRunHooks g_searchRunHooks;
