// The scripted back end: keys from a queue, a virtual clock.
#include "testing/scripted_backend.h"

#include <stdexcept>

namespace conio {

void ScriptedBackend::Type(const std::string& keys) {
    // The cast keeps codes above 127 positive where char is signed: byte 0xE9 is queued as 233,
    // not -23.
    for (char ch : keys) keys_.push_back(static_cast<uint8_t>(ch));
}

void ScriptedBackend::Key(int code) { keys_.push_back(code); }

void ScriptedBackend::Ext(int scan) { keys_.push_back(kExtended + scan); }

void ScriptedBackend::Present(const ScreenCells& cells, int, int, int) {
    // Each call replaces the last copy; the cursor arguments are dropped.
    shown_ = cells;
    ++presents_;
}

int ScriptedBackend::ReadKey() {
    if (keys_.empty()) throw std::runtime_error("scripted console: no key left to read");
    const int key = keys_.front();
    keys_.pop_front();
    return key;
}

void ScriptedBackend::Pause(unsigned milliseconds) {
    pauses_.push_back(milliseconds);
    // Nothing sleeps: pauses of 50 and 100 just leave the clock at 150.
    clock_ += milliseconds;
}

void ScriptedBackend::SetAdapter(int driver, const std::string& reason) {
    adapter_ = driver;
    // Leaving out the reason clears an earlier one.
    adapterError_ = reason;
}

int ScriptedBackend::Adapter(std::string& reason) {
    // Overwrites the caller's string even when an adapter is reported.
    reason = adapterError_;
    return adapter_;
}

}  // namespace conio
