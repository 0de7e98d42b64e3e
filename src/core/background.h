// Background workers that never keep the process alive.
#pragma once

#include <exception>
#include <functional>
#include <future>
#include <system_error>
#include <vector>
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

// Runs the jobs side by side, the first on the calling thread and each other
// one on a thread of its own, and returns when all have ended. A job that
// gets no thread runs on the calling thread after the first. Each job
// reports its own failures: one that escapes ends only that job.
inline void run_side_by_side(std::vector<std::function<void()>> jobs) {
    auto guarded = [](const std::function<void()>& job) {
        try {
            job();
        } catch (...) {
        }
    };
    std::vector<std::future<void>> others;
    for (size_t i = 1; i < jobs.size(); ++i) {
        try {
            others.push_back(std::async(std::launch::async, guarded, jobs[i]));
        } catch (const std::system_error&) {
            others.push_back(std::async(std::launch::deferred, guarded, jobs[i]));
        }
    }
    if (!jobs.empty()) guarded(jobs.front());
    for (auto& f : others) f.get();
}

}  // namespace zorv
