// One search run apart from the thread that asked for it: the engine walks on
// a thread of its own, what it writes reaches the caller's sinks on the
// caller's thread in the order written, the caller learns when the search
// takes long and how far it has come, and may stop it. No toolkit: a window
// that shows the search is an observer of the run.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "finder/core/search.h"

class CSearchRun;

/// Where a running search has come to.
struct SearchProgress {
    /// The folder being read (DOS path, shown as the result lines are).
    std::string folder;
    /// The files found so far.
    long long found = 0;
};

/// What a run tells the thread that runs it. Every call comes on that thread,
/// from inside CSearchRun::Run, between two hand-overs of the search's text.
class CSearchRunObserver {
public:
    virtual ~CSearchRunObserver() = default;
    /// The search is still running CSearchRun::kProgressDelay after it began:
    /// its progress is to be shown from now on. Once a run at most.
    virtual void OnSearchTakesLong(CSearchRun& run) = 0;
    /// Where the search has come to: from OnSearchTakesLong on, at most every
    /// CSearchRun::kProgressUpdate.
    virtual void OnProgress(const SearchProgress& progress) = 0;
    /// The caller's own work may go on (the windows' events): at most every
    /// CSearchRun::kDispatchPause while the search runs. `takesLong` once
    /// OnSearchTakesLong has been called.
    virtual void OnWaiting(bool takesLong) = 0;
};

/// One search on a thread of its own; Run once per object.
class CSearchRun {
public:
    using Clock = std::chrono::steady_clock;
    /// The clock the delays are measured on, read on both threads.
    using ClockFn = std::function<Clock::time_point()>;
    /// What the searching thread runs: the engine, writing to the sinks it is
    /// given, stopped and timed by the control it is given (SearchFiles in the
    /// program).
    using Work = std::function<void(const SearchSinks&, const SearchControl&)>;

    /// A search still running after this long shows its progress.
    static constexpr std::chrono::milliseconds kProgressDelay{500};
    /// The progress shown is brought up to date at most this often.
    static constexpr std::chrono::milliseconds kProgressUpdate{100};
    /// The observer's OnWaiting comes at most this often, and the calling
    /// thread waits at most this long for the search's text or its end.
    static constexpr std::chrono::milliseconds kDispatchPause{10};
    /// Text the calling thread has not taken yet is held to about this many
    /// bytes: a search that finds lines faster than the sinks take them waits
    /// for them, so that its lines are not held twice, here and in the sinks.
    static constexpr size_t kPendingLimit = size_t{1} << 20;

    /// `clock` empty: the steady clock. `observer` outlives the run.
    CSearchRun(ClockFn clock, CSearchRunObserver& observer);
    ~CSearchRun();
    CSearchRun(const CSearchRun&) = delete;
    CSearchRun& operator=(const CSearchRun&) = delete;

    /// Runs `work` on a thread of its own and hands what it writes to the
    /// results, notice, count, drives and unsearched sinks of `sinks` on this
    /// thread, in the order written, while the search goes on; the other
    /// members of `sinks` are not used (the observer learns the progress).
    /// Returns once the search has ended: true when it was stopped, and what
    /// the sinks received then stands for the lines found up to that moment,
    /// with their count. When no thread can be started, `work` runs on this
    /// thread with `sinks` as they are. What the work, a sink or the observer
    /// throws is thrown again once the searching thread has ended.
    bool Run(const Work& work, const SearchSinks& sinks);

    /// Asks the search to stop; from any thread.
    void Cancel();
    /// True once the search has been asked to stop.
    bool CancelAsked() const { return m_cancel.load(); }
    /// The flag the engine reads; set by Cancel.
    const std::atomic<bool>* CancelFlag() const { return &m_cancel; }
    /// How many times the search waited for this thread to take its text.
    int WaitsForCaller() const;

private:
    enum class Sink { kResults, kCount, kDrives, kNotice, kUnsearched };
    std::function<void(std::string_view)> Writer(Sink sink);
    bool StartSearching(const Work& work);
    bool WaitAndHandOver(const SearchSinks& sinks);
    SearchProgress Snapshot();
    void Finish();
    Clock::time_point Now() const { return m_clock ? m_clock() : Clock::now(); }

    const ClockFn m_clock;
    CSearchRunObserver& m_observer;
    std::atomic<bool> m_cancel{false};

    // What the searching thread tells this one, under m_mutex.
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_bDone = false;
    SearchProgress m_progress;
    // Text for the sinks, in the order written, not yet handed on, and its size.
    std::vector<std::pair<Sink, std::string>> m_pending;
    size_t m_nPendingBytes = 0;
    int m_nWaits = 0;
    // Signalled when this thread has taken the pending text, or stopped taking
    // it (m_bClosed: the search's text goes nowhere from then on).
    std::condition_variable m_taken;
    bool m_bClosed = false;

    SearchSinks m_run;        // the sinks the engine writes to
    SearchControl m_control;  // the run's clock and cancel, no wait cursor
    std::thread m_searcher;
    std::exception_ptr m_failure;
    bool m_bEnded = false;  // seen by this thread: the search has ended
};
