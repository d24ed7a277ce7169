#include "finder/core/searchrun.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "testing/search_fixture.h"

namespace {

using namespace std::chrono_literals;
using Clock = CSearchRun::Clock;

// A clock the test moves itself, read on both threads.
class TestClock {
public:
    CSearchRun::ClockFn Fn() {
        return [this] { return Clock::time_point(Clock::duration(now_.load())); };
    }
    void Set(Clock::duration d) { now_ = d.count(); }
    long long Ms() const { return Clock::duration(now_.load()) / 1ms; }

private:
    std::atomic<Clock::rep> now_{0};
};

// Records what the run told the calling thread, with the test clock's time.
class Recorder : public CSearchRunObserver {
public:
    explicit Recorder(const TestClock& clock) : clock_(clock) {}

    void OnSearchTakesLong(CSearchRun&) override {
        events_.push_back("long at " + std::to_string(clock_.Ms()));
    }
    void OnProgress(const SearchProgress& p) override {
        events_.push_back("progress " + p.folder + " " + std::to_string(p.found) + " at " +
                          std::to_string(clock_.Ms()));
    }
    void OnWaiting(bool) override {
        if (whenWaiting) whenWaiting();
    }

    /// Called on the calling thread each time the run lets it go on.
    std::function<void()> whenWaiting;
    std::vector<std::string> events_;

private:
    const TestClock& clock_;
};

// Moves the run's clock from the searching thread in steps that the calling
// thread takes one at a time: a step's time is set by the results sink on the
// calling thread (where the run reads its clock after each hand-over), and the
// search goes on once the calling thread has acted on that time.
class ClockSteps {
public:
    TestClock clock;

    /// The sinks of the calling thread: results other than steps go to `lines`.
    SearchSinks Sinks(std::string& lines) {
        SearchSinks s;
        s.results = [this, &lines](std::string_view t) {
            if (t.empty() || t[0] != '@') {
                lines += t;
                return;
            }
            if (t.size() > 1)
                clock.Set(std::chrono::milliseconds(std::stoi(std::string(t.substr(1)))));
            {
                std::lock_guard<std::mutex> lock(mutex_);
                ++delivered_;
            }
            changed_.notify_all();
        };
        return s;
    }
    /// On the searching thread: the clock is at `ms` and the calling thread
    /// has acted on it.
    void MoveTo(const SearchSinks& s, int ms) {
        Send(s, "@" + std::to_string(ms));
        // Sent once the step has been handed over: it comes in a later round.
        Send(s, "@");
    }

private:
    void Send(const SearchSinks& s, const std::string& text) {
        const int upTo = ++sent_;
        s.results(text);
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return delivered_ >= upTo; });
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    int sent_ = 0;  // searching thread only
    int delivered_ = 0;
};

// Everything the sinks received, with the thread each call came on.
struct Received {
    std::string text;
    std::vector<std::thread::id> threads;
    SearchSinks Sinks() {
        SearchSinks s;
        auto to = [this](const char* tag) {
            return [this, tag](std::string_view t) {
                text += tag;
                text += t;
                threads.push_back(std::this_thread::get_id());
            };
        };
        s.results = to("<R>");
        s.count = to("<C>");
        s.drives = to("<D>");
        s.notice = to("<N>");
        s.unsearched = to("<U>");
        return s;
    }
};

// The engine on a real tree: every text reaches the sinks on the calling
// thread, in the order written, and the search was not stopped.
TEST(SearchRun, HandsEveryTextOverOnTheCallingThreadInOrder) {
    TempTree tree;
    SetUpDrives(tree, {"C=c", "D=d"}, "c");
    tree.Add({"c/A.TXT", "c/SUB/B.TXT", "d/D.TXT", "d/E.DOC"});
    TestClock clock;
    Recorder recorder(clock);
    PushDriveRoots("CD");
    Received got;
    CSearchRun run(clock.Fn(), recorder);
    const bool stopped =
        run.Run([](const SearchSinks& s, const SearchControl& c) { SearchFiles("*.TXT", s, c); },
                got.Sinks());
    EXPECT_FALSE(stopped);
    EXPECT_EQ(got.text, "<R>D:\\D.TXT\r\nC:\\A.TXT\r\nC:\\SUB\\B.TXT\r\n<C>3<D>C D ");
    for (std::thread::id id : got.threads) EXPECT_EQ(id, std::this_thread::get_id());

    // Nothing found: the notice comes last, as from the engine itself.
    PushDriveRoots("C");
    Received none;
    CSearchRun again(clock.Fn(), recorder);
    again.Run([](const SearchSinks& s, const SearchControl& c) { SearchFiles("*.XYZ", s, c); },
              none.Sinks());
    EXPECT_EQ(none.text, "<C>0<D>C <N>No Files Found");
    // A fast search never took long on the run's clock.
    EXPECT_TRUE(recorder.events_.empty());
}

// The progress is shown once the search has run the delay on the run's own
// clock, not before, and then brought up to date at most every interval with
// what the engine reported last.
TEST(SearchRun, ShowsProgressAfterTheDelayOnItsClock) {
    ClockSteps steps;
    Recorder recorder(steps.clock);
    std::string lines;
    CSearchRun run(steps.clock.Fn(), recorder);
    run.Run(
        [&](const SearchSinks& s, const SearchControl&) {
            s.progress("C:\\A\\", 1);
            steps.MoveTo(s, 499);  // not yet
            s.results("C:\\A\\X.TXT\r\n");
            steps.MoveTo(s, 500);  // the delay is up: shown, with the progress
            s.progress("C:\\B\\", 2);
            steps.MoveTo(s, 599);  // within the interval: not brought up to date
            steps.MoveTo(s, 600);
            s.progress("C:\\C\\", 3);
        },
        steps.Sinks(lines));
    EXPECT_EQ(recorder.events_, (std::vector<std::string>{
                                    "long at 500",
                                    "progress C:\\A\\ 1 at 500",
                                    "progress C:\\B\\ 2 at 600",
                                }));
    EXPECT_EQ(lines, "C:\\A\\X.TXT\r\n");
}

// Cancel from the calling thread (as the progress window's Cancel does) stops
// the engine between listings: the lines found up to then stand, followed by
// the count and the drives, and the run says it was stopped.
TEST(SearchRun, CancelStopsTheEngineWithTheLinesFoundUpToThen) {
    TempTree tree;
    SetUpDrives(tree, {"C=c"}, "c");
    for (int d = 0; d < 40; ++d) tree.Add("c/D" + std::to_string(d) + "/F.TXT");
    TestClock clock;
    Recorder recorder(clock);
    PushDriveRoots("C");
    Received whole;
    CSearchRun(clock.Fn(), recorder)
        .Run([](const SearchSinks& s, const SearchControl& c) { SearchFiles("*.TXT", s, c); },
             whole.Sinks());
    ASSERT_NE(whole.text.find("<C>40<D>"), std::string::npos) << whole.text;

    // Once the engine has found files, it waits until the calling thread has
    // asked it to stop. Its own clock moves a second a reading, so that it
    // reports every folder it reads.
    PushDriveRoots("C");
    Received got;
    CSearchRun run(nullptr, recorder);
    std::atomic<bool> found{false};
    recorder.whenWaiting = [&] {
        if (found) run.Cancel();
    };
    const bool stopped = run.Run(
        [&](const SearchSinks& s, const SearchControl& c) {
            SearchSinks held = s;
            long long seconds = 0;
            SearchControl timed = c;
            timed.clock = [&seconds] { return Clock::time_point(std::chrono::seconds(++seconds)); };
            held.progress = [&](std::string_view folder, long long n) {
                s.progress(folder, n);
                if (n == 0 || found) return;
                found = true;
                while (!run.CancelAsked()) std::this_thread::yield();
            };
            SearchFiles("*.TXT", held, timed);
        },
        got.Sinks());
    EXPECT_TRUE(stopped);
    const size_t countAt = got.text.find("<C>");
    ASSERT_NE(countAt, std::string::npos) << got.text;
    const std::string lines = got.text.substr(0, countAt);
    const auto n = std::count(lines.begin(), lines.end(), '\n');
    EXPECT_GT(n, 0);
    EXPECT_LT(n, 40);
    EXPECT_EQ(got.text.substr(countAt), "<C>" + std::to_string(n) + "<D>C ");
    EXPECT_EQ(whole.text.substr(0, lines.size()), lines);
}

// A search that finds text faster than the calling thread takes it waits for
// it: while a sink is busy, no more than the limit waits beside the text being
// handed over (itself at most the limit).
TEST(SearchRun, ASearchAheadOfTheCallerWaitsForIt) {
    TestClock clock;
    Recorder recorder(clock);
    const std::string chunk(64 * 1024, 'x');
    const int chunks = static_cast<int>(4 * CSearchRun::kPendingLimit / chunk.size());
    std::atomic<int> written{0};
    long long taken = 0;
    long long mostAhead = 0;
    CSearchRun run(clock.Fn(), recorder);
    SearchSinks sinks;
    bool first = true;
    sinks.results = [&](std::string_view t) {
        if (first) {
            // Busy until the search has had to wait for this thread.
            first = false;
            while (run.WaitsForCaller() == 0 && written < chunks) std::this_thread::yield();
        }
        mostAhead = std::max(mostAhead, written * static_cast<long long>(chunk.size()) - taken);
        taken += static_cast<long long>(t.size());
    };
    run.Run(
        [&](const SearchSinks& s, const SearchControl&) {
            for (int i = 0; i < chunks; ++i) {
                s.results(chunk);
                ++written;
            }
        },
        sinks);
    EXPECT_EQ(taken, static_cast<long long>(chunks) * static_cast<long long>(chunk.size()));
    EXPECT_GE(run.WaitsForCaller(), 1);
    EXPECT_LE(mostAhead, static_cast<long long>(2 * CSearchRun::kPendingLimit + 2 * chunk.size()));
}

// What a sink throws (too little memory for the box) stops the search and
// ends its thread, even one held for want of room, before it reaches the
// caller; what the engine throws reaches the caller once the search ended.
TEST(SearchRun, AThrowReachesTheCallerOnceTheSearchHasEnded) {
    TestClock clock;
    Recorder recorder(clock);
    std::atomic<bool> engineEnded{false};
    {
        CSearchRun run(clock.Fn(), recorder);
        SearchSinks sinks;
        sinks.results = [](std::string_view) { throw std::bad_alloc(); };
        const std::string chunk(64 * 1024, 'x');
        EXPECT_THROW(run.Run(
                         [&](const SearchSinks& s, const SearchControl& c) {
                             while (!c.cancel->load()) s.results(chunk);
                             engineEnded = true;
                         },
                         sinks),
                     std::bad_alloc);
        EXPECT_TRUE(engineEnded);
        EXPECT_TRUE(run.CancelAsked());
    }
    CSearchRun run(clock.Fn(), recorder);
    Received got;
    EXPECT_THROW(run.Run(
                     [](const SearchSinks& s, const SearchControl&) {
                         s.count("0");
                         throw std::runtime_error("engine");
                     },
                     got.Sinks()),
                 std::runtime_error);
    EXPECT_EQ(got.text, "<C>0");
}

}  // namespace
