/*
 * Implements Clock with the host's system clock and thread sleep, as one shared object.
 */
#include "platform/clock.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace zorv {

namespace {

class SystemClock : public Clock {
public:
    double now() override {
        using namespace std::chrono;
        return duration<double>(system_clock::now().time_since_epoch()).count();
    }
    void sleep(double seconds) override {
        // The negated comparison also catches NaN; an infinite wait is skipped as well.
        if (!(seconds > 0) || !std::isfinite(seconds)) return;
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }
};

}  // namespace

Clock& system_clock() {
    // Built on the first call, which C++ makes thread-safe.
    static SystemClock clock;
    return clock;
}

}  // namespace zorv
