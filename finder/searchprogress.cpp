#include "finder/searchprogress.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/eventfilter.h>
#include <wx/evtloop.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "finder/framework.h"
#include "finder/resource.h"

SearchRunHooks g_searchRunHooks;

// clang-format off
wxBEGIN_EVENT_TABLE(CSearchProgressDlg, wxDialog)
    EVT_BUTTON(wxID_CANCEL, CSearchProgressDlg::OnCancel)
    EVT_CLOSE(CSearchProgressDlg::OnClose)
    EVT_CHAR_HOOK(CSearchProgressDlg::OnCharHook)
wxEND_EVENT_TABLE()
// clang-format on

CSearchProgressDlg::CSearchProgressDlg(wxWindow* owner, std::shared_ptr<std::atomic<bool>> cancel)
    : m_cancel(std::move(cancel)) {
    LoadDialogTemplate(this, owner, "searching", wxPoint(0, 0));
}

CSearchProgressDlg::~CSearchProgressDlg() = default;

void CSearchProgressDlg::SetProgress(std::string_view folder, long long found) {
    // Label text, not markup: a folder named with "&" shows its "&".
    const wxString folderText = ToWx(folder);
    if (auto* label = dynamic_cast<wxStaticText*>(FindWindow(IDC_SEARCH_FOLDER));
        label && label->GetLabelText() != folderText)
        label->SetLabelText(folderText);
    const wxString foundText = std::to_string(found);
    if (auto* label = dynamic_cast<wxStaticText*>(FindWindow(IDC_SEARCH_FOUND));
        label && label->GetLabelText() != foundText)
        label->SetLabelText(foundText);
}

void CSearchProgressDlg::OnCancel(wxCommandEvent&) { *m_cancel = true; }

void CSearchProgressDlg::OnClose(wxCloseEvent& event) {
    // The close box stops the search; the window goes when the search has ended.
    *m_cancel = true;
    if (event.CanVeto()) event.Veto();
}

void CSearchProgressDlg::OnCharHook(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE) {
        *m_cancel = true;
        return;
    }
    event.Skip();
}

namespace {

using Clock = std::chrono::steady_clock;

// A search still running after this long shows the progress window.
constexpr std::chrono::milliseconds kProgressDelay{500};
// The progress window is brought up to date at most this often.
constexpr std::chrono::milliseconds kProgressUpdate{100};
// The window thread runs the toolkit's events at most this often, and waits
// at most this long for the search's text or its end.
constexpr std::chrono::milliseconds kDispatchPause{10};

// What the searching thread tells the window thread.
struct SearchState {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    std::string folder;
    long long found = 0;
    // Text for the sinks, in the order written, not yet handed on.
    enum class Sink { kResults, kCount, kDrives };
    std::vector<std::pair<Sink, std::string>> pending;

    std::function<void(std::string_view)> Writer(Sink sink) {
        return [this, sink](std::string_view text) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                pending.emplace_back(sink, text);
            }
            changed.notify_one();
        };
    }
};

// Vetoes the closing of every window but the progress window.
class KeepWindowsOpen : public wxEventFilter {
public:
    explicit KeepWindowsOpen(const CSearchProgressDlg* const& progress) : progress_(progress) {}
    int FilterEvent(wxEvent& event) override {
        if (event.GetEventType() != wxEVT_CLOSE_WINDOW) return Event_Skip;
        auto& close = static_cast<wxCloseEvent&>(event);
        if (!close.CanVeto() || (progress_ && event.GetEventObject() == progress_))
            return Event_Skip;
        close.Veto();
        return Event_Processed;
    }

private:
    const CSearchProgressDlg* const& progress_;
};

// Runs the toolkit's pending events of the given categories, then returns.
void DispatchEvents(long categories) {
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) loop->YieldFor(categories);
}

}  // namespace

bool SearchKeepingWindowsAlive(std::string_view spec, const SearchSinks& sinks) {
    SearchState state;
    // Shared with the progress window, which the toolkit deletes later.
    const auto cancel = std::make_shared<std::atomic<bool>>(false);

    SearchSinks run;
    run.results = [write = state.Writer(SearchState::Sink::kResults)](std::string_view text) {
        write(text);
        if (g_searchRunHooks.afterResults) g_searchRunHooks.afterResults();
    };
    run.count = state.Writer(SearchState::Sink::kCount);
    run.drives = state.Writer(SearchState::Sink::kDrives);
    run.progress = [&state](std::string_view folder, long long found) {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.folder.assign(folder);
        state.found = found;
    };
    run.cancel = cancel.get();

    std::exception_ptr failure;
    const std::string specText(spec);
    std::thread searcher([&] {
        try {
            ::SearchFiles(specText, run);
        } catch (...) {
            failure = std::current_exception();
        }
        {
            std::lock_guard<std::mutex> lock(state.mutex);
            state.done = true;
        }
        state.changed.notify_one();
    });

    // No window but the progress window can be closed under the search: the
    // main window answers its close box as under any modal window, not at all.
    wxWindow* owner = wxTheApp->GetTopWindow();
    CSearchProgressDlg* progress = nullptr;
    KeepWindowsOpen keepOpen(progress);
    wxEvtHandler::AddFilter(&keepOpen);

    wxEventLoopGuarantor haveLoop;
    wxBeginBusyCursor();
    bool busy = true;
    std::unique_ptr<wxWindowDisabler> disabler;
    bool done = false;
    // However the window thread leaves (a sink may throw), the search stops
    // and its thread ends before the windows are put back.
    auto finish = [&] {
        if (!done) *cancel = true;
        searcher.join();
        disabler.reset();
        if (progress) progress->Destroy();
        if (busy) wxEndBusyCursor();
        wxEvtHandler::RemoveFilter(&keepOpen);
    };
    const Clock::time_point start = Clock::now();
    Clock::time_point nextUpdate = start;
    Clock::time_point nextDispatch = start;
    std::vector<std::pair<SearchState::Sink, std::string>> texts;
    try {
        while (!done) {
            {
                std::unique_lock<std::mutex> lock(state.mutex);
                state.changed.wait_for(lock, kDispatchPause,
                                       [&state] { return state.done || !state.pending.empty(); });
                done = state.done;
                texts.swap(state.pending);
            }
            // The sinks take their text on this thread, while the search goes on.
            for (const auto& [sink, text] : texts) {
                const auto& to = sink == SearchState::Sink::kResults ? sinks.results
                                 : sink == SearchState::Sink::kCount ? sinks.count
                                                                     : sinks.drives;
                if (to) to(text);
            }
            texts.clear();
            if (done) break;

            const Clock::time_point now = Clock::now();
            if (!progress && now - start >= kProgressDelay) {
                // The progress window is the sign of the search from now on.
                wxEndBusyCursor();
                busy = false;
                progress = new CSearchProgressDlg(owner, cancel);
                disabler = std::make_unique<wxWindowDisabler>(progress);
                progress->Show();
                if (wxWindow* button = progress->FindWindow(wxID_CANCEL)) button->SetFocus();
                if (g_searchRunHooks.progressShown) g_searchRunHooks.progressShown(progress);
            }
            if (progress && now >= nextUpdate) {
                std::string folder;
                long long found = 0;
                {
                    std::lock_guard<std::mutex> lock(state.mutex);
                    folder = state.folder;
                    found = state.found;
                }
                progress->SetProgress(folder, found);
                nextUpdate = now + kProgressUpdate;
            }
            if (now >= nextDispatch) {
                // Before the progress window shows, input waits for the window
                // that will take it (the results dialog, or the progress window);
                // painting, timers and the desktop's messages are answered at once.
                DispatchEvents(progress ? wxEVT_CATEGORY_ALL
                                        : wxEVT_CATEGORY_ALL & ~wxEVT_CATEGORY_USER_INPUT);
                nextDispatch = Clock::now() + kDispatchPause;
            }
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
    if (failure) std::rethrow_exception(failure);
    return cancel->load();
}
