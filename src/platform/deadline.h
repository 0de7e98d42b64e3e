#pragma once

#include <chrono>

namespace zorv {

// A wait's end on the steady clock, and the whole milliseconds left to it
// (0 once it has passed), as poll and Qt's waits take them.
using DeadlineClock = std::chrono::steady_clock;

inline DeadlineClock::time_point deadline_in(int ms) { return DeadlineClock::now() + std::chrono::milliseconds(ms); }

inline int ms_left(DeadlineClock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - DeadlineClock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace zorv
