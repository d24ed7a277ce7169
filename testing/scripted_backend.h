// The scripted back end, for tests: keys from a queue, a virtual clock, and a
// record of what was shown. Tests link it from the console's test library.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "conio/conio.h"

namespace conio {

class ScriptedBackend : public Backend {
public:
    /// Queues plain keys, one per character.
    void Type(const std::string& keys);
    /// Queues one plain key code.
    void Key(int code);
    /// Queues one extended key (scan code, e.g. kScanF1).
    void Ext(int scan);
    /// Every pause so far, in milliseconds, in order.
    const std::vector<unsigned>& Pauses() const { return pauses_; }
    unsigned long long Clock() const { return clock_; }
    size_t KeysLeft() const { return keys_.size(); }

    /// What detectgraph reports from now on: an adapter number, or 0 and the
    /// reason of the failure.
    void SetAdapter(int driver, const std::string& reason = "");
    /// How often the screen was presented, and what was presented last.
    int Presents() const { return presents_; }
    const ScreenCells& Shown() const { return shown_; }
    /// The bells sounded so far.
    int Beeps() const { return beeps_; }

    void Present(const ScreenCells& cells, int curx, int cury, int cursorShape) override;
    /// Throws std::runtime_error when the queue is empty, so a test that runs
    /// out of keys fails instead of hanging.
    int ReadKey() override;
    void Pause(unsigned milliseconds) override;
    int Adapter(std::string& reason) override;
    void Beep() override { ++beeps_; }

private:
    std::deque<int> keys_;
    std::vector<unsigned> pauses_;
    unsigned long long clock_ = 0;
    int adapter_ = VGA;
    std::string adapterError_;
    int presents_ = 0;
    ScreenCells shown_{};
    int beeps_ = 0;
};

}  // namespace conio
