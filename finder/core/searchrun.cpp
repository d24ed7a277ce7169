/*
 * Runs a search on a second thread while the calling thread passes its output to the caller's
 * sinks, so sinks and observer run on the caller's thread. The searcher appends texts to a pending
 * list guarded by one mutex; the caller repeatedly swaps that list out and delivers it, reporting
 * progress in between. A full list holds the searcher back until the caller takes it. Finish
 * closes the list and joins the thread before Run returns or throws.
 */
#include "finder/core/searchrun.h"

#include <system_error>

CSearchRun::CSearchRun(ClockFn clock, CSearchRunObserver& observer)
    : m_clock(std::move(clock)), m_observer(observer) {}

CSearchRun::~CSearchRun() {
    // Run joins the searching thread however it leaves; a run never started
    // has none.
    if (m_searcher.joinable()) Finish();
}

void CSearchRun::Cancel() { m_cancel = true; }

int CSearchRun::WaitsForCaller() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nWaits;
}

std::function<void(std::string_view)> CSearchRun::Writer(Sink sink) {
    return [this, sink](std::string_view text) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // The limit is tested before the text is added, so one text may overshoot it, and a
            // text larger than the whole limit still gets through.
            if (m_nPendingBytes >= kPendingLimit && !m_bClosed) {
                ++m_nWaits;
                m_taken.wait(lock, [this] { return m_nPendingBytes < kPendingLimit || m_bClosed; });
            }
            // After closing, texts are dropped, so a searcher still writing runs on to its end
            // without blocking.
            if (m_bClosed) return;
            m_pending.emplace_back(sink, text);
            m_nPendingBytes += text.size();
        }
        m_changed.notify_one();
    };
}

bool CSearchRun::StartSearching(const Work& work) {
    m_run.results = Writer(Sink::kResults);
    m_run.count = Writer(Sink::kCount);
    m_run.drives = Writer(Sink::kDrives);
    m_run.unsearched = Writer(Sink::kUnsearched);
    m_run.notice = Writer(Sink::kNotice);
    m_run.progress = [this](std::string_view folder, long long found) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_progress.folder.assign(folder);
        m_progress.found = found;
    };
    m_control.clock = m_clock;
    m_control.cancel = &m_cancel;
    try {
        // The thread holds work by reference, which stays valid because Run joins before it
        // returns.
        m_searcher = std::thread([this, &work] {
            try {
                work(m_run, m_control);
            } catch (...) {
                // Written without the lock: Run reads it only after the join.
                m_failure = std::current_exception();
            }
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_bDone = true;
            }
            m_changed.notify_one();
        });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

bool CSearchRun::WaitAndHandOver(const SearchSinks& sinks) {
    std::vector<std::pair<Sink, std::string>> texts;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The timeout brings the caller back even when no text comes, so progress and waiting
        // hooks still run during a silent search.
        m_changed.wait_for(lock, kDispatchPause, [this] { return m_bDone || !m_pending.empty(); });
        // Read under the same lock as the swap: once done is seen, the texts taken here are the
        // last, and they are delivered before false is returned.
        m_bEnded = m_bDone;
        texts.swap(m_pending);
        m_nPendingBytes = 0;
    }
    m_taken.notify_one();
    // Sinks run outside the lock, so a slow one does not block the searcher until the list fills
    // again.
    for (const auto& [sink, text] : texts) {
        const auto& to = sink == Sink::kResults      ? sinks.results
                         : sink == Sink::kCount      ? sinks.count
                         : sink == Sink::kUnsearched ? sinks.unsearched
                         : sink == Sink::kNotice     ? sinks.notice
                                                     : sinks.drives;
        if (to) to(text);
    }
    return !m_bEnded;
}

SearchProgress CSearchRun::Snapshot() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_progress;
}

bool CSearchRun::Run(const Work& work, const SearchSinks& sinks) {
    if (!StartSearching(work)) {
        // No thread can be started (too little memory): the search runs on
        // this thread, the caller waiting for it.
        work(sinks, m_control);
        return false;
    }
    try {
        const Clock::time_point start = Now();
        // Starting at start makes the first progress report follow OnSearchTakesLong in the same
        // pass.
        Clock::time_point nextUpdate = start;
        Clock::time_point nextWait = start;
        bool takesLong = false;
        while (WaitAndHandOver(sinks)) {
            const Clock::time_point now = Now();
            if (!takesLong && now - start >= kProgressDelay) {
                takesLong = true;
                m_observer.OnSearchTakesLong(*this);
            }
            if (takesLong && now >= nextUpdate) {
                m_observer.OnProgress(Snapshot());
                nextUpdate = now + kProgressUpdate;
            }
            if (now >= nextWait) {
                m_observer.OnWaiting(takesLong);
                // The clock is read again so that the pause counts from the hook's return, however
                // long it took.
                nextWait = Now() + kDispatchPause;
            }
        }
    } catch (...) {
        Finish();
        throw;
    }
    Finish();
    if (m_failure) std::rethrow_exception(m_failure);
    return CancelAsked();
}

void CSearchRun::Finish() {
    // However this thread leaves (a sink may throw), the search stops and its
    // thread ends; a search held for want of room is let go.
    if (!m_bEnded) m_cancel = true;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bClosed = true;
    }
    m_taken.notify_one();
    m_searcher.join();
}
