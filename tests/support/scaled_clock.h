// Real time run faster: `factor` clock seconds pass per real second, and a
// sleep of s clock seconds takes s / factor real seconds. The guard keeps its
// constants; a test only waits a fraction of them.
#pragma once

#include <chrono>
#include <thread>

#include "platform/clock.h"

namespace zorv::test {

class ScaledClock : public Clock {
public:
    explicit ScaledClock(double factor) : factor_(factor), start_(std::chrono::steady_clock::now()) {}
    double now() override {
        double real = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        return 1'700'000'000.0 + real * factor_;
    }
    void sleep(double seconds) override {
        if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds / factor_));
    }

private:
    double factor_;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace zorv::test
