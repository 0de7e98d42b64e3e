// Background workers that never keep the process alive.
#pragma once

#include <exception>
#include <functional>
#include <thread>
#include <utility>

namespace zorv {

// Runs target(args...) on a new detached thread and returns at once. A failure
// that escapes target ends that worker silently. Returns false when no thread
// could be started.
template <class F, class... Args>
bool run_bg(F&& target, Args&&... args) {
    try {
        std::thread t([fn = std::bind(std::forward<F>(target), std::forward<Args>(args)...)]() mutable {
            try {
                fn();
            } catch (...) {
            }
        });
        t.detach();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace zorv
