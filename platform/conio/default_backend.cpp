// The back end in force while no other is set.
#include <ctime>

#include "conio/console_internal.h"

namespace conio {
namespace {

class NullBackend : public Backend {
public:
    void Present(const ScreenCells&, int, int, int) override {}
    int ReadKey() override { return -1; }
    void Pause(unsigned milliseconds) override {
        // nanosleep needs a nanosecond part below one second, so 1500 ms becomes 1 s and 500000000
        // ns.
        timespec ts{static_cast<time_t>(milliseconds / 1000),
                    static_cast<long>(milliseconds % 1000) * 1000000L};
        // A signal can cut the sleep short; nanosleep then leaves the remaining time in ts, and
        // the loop sleeps that.
        while (nanosleep(&ts, &ts) != 0) {
        }
    }
};

}  // namespace

Backend& DefaultBackend() {
    static NullBackend backend;
    return backend;
}

int ProbeTerminalAdapter(std::string& reason) {
    reason = "no terminal";
    return 0;
}

}  // namespace conio
