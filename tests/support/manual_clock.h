// A clock the test moves by hand. sleep() blocks until the test has advanced
// the time past the sleeper's wake-up, or until release() lets every sleeper
// go for good.
#pragma once

#include <condition_variable>
#include <mutex>

#include "platform/clock.h"

namespace zorv::test {

class ManualClock : public Clock {
public:
    explicit ManualClock(double start = 1'700'000'000.0) : now_(start) {}

    double now() override {
        std::lock_guard<std::mutex> lock(mu_);
        return now_;
    }
    void sleep(double seconds) override {
        std::unique_lock<std::mutex> lock(mu_);
        ++sleepers_;
        ++sleeps_;
        cv_.notify_all();
        const double wake = now_ + seconds;
        cv_.wait(lock, [&] { return released_ || now_ >= wake; });
        --sleepers_;
        cv_.notify_all();
    }

    void advance(double seconds) {
        std::lock_guard<std::mutex> lock(mu_);
        now_ += seconds;
        cv_.notify_all();
    }
    void release() {
        std::lock_guard<std::mutex> lock(mu_);
        released_ = true;
        cv_.notify_all();
    }
    // Waits until n threads sleep on this clock.
    void wait_for_sleepers(int n) {
        std::unique_lock<std::mutex> lock(mu_);
        cv_.wait(lock, [&] { return sleepers_ >= n; });
    }
    // Waits until sleep has been called n times in all (a thread that woke
    // has done its work and gone to sleep again).
    void wait_for_sleeps(int n) {
        std::unique_lock<std::mutex> lock(mu_);
        cv_.wait(lock, [&] { return sleeps_ >= n; });
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    double now_;
    int sleepers_ = 0;
    int sleeps_ = 0;
    bool released_ = false;
};

}  // namespace zorv::test
