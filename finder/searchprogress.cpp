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
#include <system_error>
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
// Text the window thread has not taken yet is held to about this many bytes:
// a search that finds lines faster than the results box takes them waits for
// the box, so that its lines are not held twice, here and in the box.
constexpr size_t kPendingLimit = 1024 * 1024;

// What the searching thread tells the window thread.
struct SearchState {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    std::string folder;
    long long found = 0;
    // Text for the sinks, in the order written, not yet handed on, and its size.
    enum class Sink { kResults, kCount, kDrives, kNotice, kUnsearched };
    std::vector<std::pair<Sink, std::string>> pending;
    size_t pendingBytes = 0;
    // Signalled when the window thread has taken the pending text, or stopped
    // taking it (`closed`: the search's text goes nowhere from then on).
    std::condition_variable taken;
    bool closed = false;

    std::function<void(std::string_view)> Writer(Sink sink) {
        return [this, sink](std::string_view text) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                taken.wait(lock, [this] { return pendingBytes < kPendingLimit || closed; });
                if (closed) return;
                pending.emplace_back(sink, text);
                pendingBytes += text.size();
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

// One search kept apart from the window thread, in its steps: the searching
// thread started, the text handed on to the sinks as it comes, the progress
// window shown once the search has taken long, the toolkit's events run
// meanwhile, and everything put back however the window thread leaves.
class SearchRun {
public:
    SearchRun(std::string_view spec, const SearchSinks& sinks)
        : sinks_(sinks), spec_(spec), keepOpen_(progress_) {}

    /// Runs the search to its end; true when the user stopped it.
    bool Run() {
        if (!StartSearching()) {
            // No thread can be started (too little memory): the search runs
            // on this thread, the windows waiting for it under the wait cursor.
            wxBusyCursor wait;
            ::SearchFiles(spec_, sinks_);
            return false;
        }
        wxEvtHandler::AddFilter(&keepOpen_);
        wxBeginBusyCursor();
        busy_ = true;
        try {
            const Clock::time_point start = Now();
            Clock::time_point nextUpdate = start;
            Clock::time_point nextDispatch = start;
            while (WaitAndHandOver()) {
                const Clock::time_point now = Now();
                if (!progress_ && now - start >= kProgressDelay) ShowProgressWindow();
                if (progress_ && now >= nextUpdate) {
                    UpdateProgressWindow();
                    nextUpdate = now + kProgressUpdate;
                }
                if (now >= nextDispatch) {
                    DispatchWhileSearching();
                    nextDispatch = Now() + kDispatchPause;
                }
            }
        } catch (...) {
            Finish();
            throw;
        }
        Finish();
        if (failure_) std::rethrow_exception(failure_);
        return cancel_->load();
    }

private:
    static Clock::time_point Now() {
        return g_searchRunHooks.clock ? g_searchRunHooks.clock() : Clock::now();
    }

    // The engine on a thread of its own, writing into the shared state. False
    // when no thread can be started.
    bool StartSearching() {
        run_.results = [write = state_.Writer(SearchState::Sink::kResults)](std::string_view text) {
            write(text);
            if (g_searchRunHooks.afterResults) g_searchRunHooks.afterResults();
        };
        run_.count = state_.Writer(SearchState::Sink::kCount);
        run_.drives = state_.Writer(SearchState::Sink::kDrives);
        run_.unsearched = state_.Writer(SearchState::Sink::kUnsearched);
        run_.notice = state_.Writer(SearchState::Sink::kNotice);
        run_.progress = [this](std::string_view folder, long long found) {
            std::lock_guard<std::mutex> lock(state_.mutex);
            state_.folder.assign(folder);
            state_.found = found;
        };
        run_.clock = g_searchRunHooks.clock;
        run_.cancel = cancel_.get();
        try {
            searcher_ = std::thread([this] {
                try {
                    ::SearchFiles(spec_, run_);
                } catch (...) {
                    failure_ = std::current_exception();
                }
                {
                    std::lock_guard<std::mutex> lock(state_.mutex);
                    state_.done = true;
                }
                state_.changed.notify_one();
            });
        } catch (const std::system_error&) {
            return false;
        }
        return true;
    }

    // Waits a moment for the search's text or its end and hands what came on
    // to the sinks, on this thread, in the order written. False once the
    // search has ended.
    bool WaitAndHandOver() {
        std::vector<std::pair<SearchState::Sink, std::string>> texts;
        {
            std::unique_lock<std::mutex> lock(state_.mutex);
            state_.changed.wait_for(lock, kDispatchPause,
                                    [this] { return state_.done || !state_.pending.empty(); });
            done_ = state_.done;
            texts.swap(state_.pending);
            state_.pendingBytes = 0;
        }
        state_.taken.notify_one();
        for (const auto& [sink, text] : texts) {
            const auto& to = sink == SearchState::Sink::kResults      ? sinks_.results
                             : sink == SearchState::Sink::kCount      ? sinks_.count
                             : sink == SearchState::Sink::kUnsearched ? sinks_.unsearched
                             : sink == SearchState::Sink::kNotice     ? sinks_.notice
                                                                      : sinks_.drives;
            if (to) to(text);
        }
        return !done_;
    }

    // The progress window is the sign of the search from now on: it replaces
    // the wait cursor and is the one window that takes input.
    void ShowProgressWindow() {
        wxEndBusyCursor();
        busy_ = false;
        progress_ = new CSearchProgressDlg(wxTheApp->GetTopWindow(), cancel_);
        disabler_ = std::make_unique<wxWindowDisabler>(progress_);
        progress_->Show();
        if (wxWindow* button = progress_->FindWindow(wxID_CANCEL)) button->SetFocus();
        if (g_searchRunHooks.progressShown) g_searchRunHooks.progressShown(progress_);
    }

    void UpdateProgressWindow() {
        std::string folder;
        long long found = 0;
        {
            std::lock_guard<std::mutex> lock(state_.mutex);
            folder = state_.folder;
            found = state_.found;
        }
        progress_->SetProgress(folder, found);
    }

    // Before the progress window shows, input waits for the window that will
    // take it (the results dialog, or the progress window); painting, timers
    // and the desktop's messages are answered at once.
    void DispatchWhileSearching() {
        DispatchEvents(progress_ ? wxEVT_CATEGORY_ALL
                                 : wxEVT_CATEGORY_ALL & ~wxEVT_CATEGORY_USER_INPUT);
    }

    // However the window thread leaves (a sink may throw), the search stops
    // and its thread ends before the windows are put back.
    void Finish() {
        if (!done_) *cancel_ = true;
        {
            std::lock_guard<std::mutex> lock(state_.mutex);
            state_.closed = true;
        }
        state_.taken.notify_one();
        searcher_.join();
        disabler_.reset();
        if (progress_) progress_->Destroy();
        if (busy_) wxEndBusyCursor();
        wxEvtHandler::RemoveFilter(&keepOpen_);
    }

    const SearchSinks& sinks_;
    const std::string spec_;
    SearchState state_;
    SearchSinks run_;
    // Shared with the progress window, which the toolkit deletes later.
    const std::shared_ptr<std::atomic<bool>> cancel_ = std::make_shared<std::atomic<bool>>(false);
    std::thread searcher_;
    std::exception_ptr failure_;
    CSearchProgressDlg* progress_ = nullptr;
    // No window but the progress window can be closed under the search: the
    // main window answers its close box as under any modal window, not at all.
    KeepWindowsOpen keepOpen_;
    wxEventLoopGuarantor haveLoop_;
    std::unique_ptr<wxWindowDisabler> disabler_;
    bool busy_ = false;
    bool done_ = false;
};

}  // namespace

bool SearchKeepingWindowsAlive(std::string_view spec, const SearchSinks& sinks) {
    return SearchRun(spec, sinks).Run();
}
