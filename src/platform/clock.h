// Wall-clock time and sleeping, behind one interface so that timing rules
// (guard ticks, grace windows, alert spacing) can be tested with a manual
// clock instead of real sleeps.
#pragma once

namespace zorv {

class Clock {
public:
    virtual ~Clock() = default;
    // Wall-clock seconds since the epoch, with fractions.
    virtual double now() = 0;
    // Blocks the calling thread for about `seconds` (nothing when not positive).
    virtual void sleep(double seconds) = 0;
};

// The host's clock: std::chrono::system_clock and std::this_thread::sleep_for.
Clock& system_clock();

}  // namespace zorv
