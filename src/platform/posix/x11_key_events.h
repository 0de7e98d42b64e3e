// The X11 keyboard backend's own event plumbing: the queue between its
// threads, and the filter that tells its own synthetic keys from the user's.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace zorv {

// A queue of events between two threads of a facility: one side pushes, the
// other waits for the next event; stop() ends the waiting for good (what is
// still queued is dropped).
template <class T>
class EventQueue {
public:
    void push(T item) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            items_.push_back(std::move(item));
        }
        cv_.notify_one();
    }
    // The next event; none once stopped, or when `idle` passed without one.
    std::optional<T> pop(std::chrono::milliseconds idle = std::chrono::milliseconds::max()) {
        std::unique_lock<std::mutex> lock(mutex_);
        const auto ready = [this] { return stopped_ || !items_.empty(); };
        if (idle == std::chrono::milliseconds::max()) cv_.wait(lock, ready);
        else if (!cv_.wait_for(lock, idle, ready)) return std::nullopt;
        if (stopped_) return std::nullopt;
        T item = std::move(items_.front());
        items_.pop_front();
        return item;
    }
    // Calls f with the queued events (the oldest first) under the queue's
    // lock, until f returns true for one or `limit` passed; true when it did.
    template <class F>
    bool wait_for_item(F f, std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, limit, [&] { return stopped_ || f(items_); }) && !stopped_;
    }
    void stop() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopped_ = true;
            items_.clear();
        }
        cv_.notify_all();
    }
    // Opens the queue again after stop(), empty.
    void restart() {
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = false;
        items_.clear();
    }
    bool stopped() {
        std::lock_guard<std::mutex> lock(mutex_);
        return stopped_;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<T> items_;
    bool stopped_ = false;
};

// Tells a facility's own synthetic key events from the others, for a
// backend that observes its own output among everything typed (X11 RECORD).
// Each send is one batch: its key events are expected before they are sent,
// and a sentinel that the backend sends right after them, and that reaches
// the observer after every event of the batch the server did handle, closes
// it. An expected event still missing then was dropped by the server (as a
// press of a key that is already down is) and is forgotten, so a lost or
// reordered event never puts the filter out of step; an observed event takes
// the first matching expected event of any open batch, wherever it stands.
// A batch whose sentinel never shows up closes after `keep` all the same.
// Not thread-safe: the backend guards it.
class OwnKeyFilter {
public:
    using Clock = std::chrono::steady_clock;

    explicit OwnKeyFilter(std::chrono::milliseconds keep = std::chrono::milliseconds(2000)) : keep_(keep) {}

    // Opens a batch; the events expected next belong to it.
    void begin_batch();
    void expect(unsigned keycode, bool press);
    // The batch has been sent and its sentinel follows it; from `now` the
    // batch is given `keep` at most.
    void end_batch(Clock::time_point now = Clock::now());
    // The sentinel of the oldest sent batch was observed: that batch closes.
    void sentinel_seen();
    // An observed key event: true (and the expectation is used up) when it
    // is one of ours.
    bool is_own(unsigned keycode, bool press, Clock::time_point now = Clock::now());
    // Own events are still on their way (a batch is open).
    bool pending(Clock::time_point now = Clock::now());

private:
    struct Expected {
        unsigned keycode;
        bool press;
        bool seen;
    };
    struct Batch {
        std::vector<Expected> events;
        bool sent = false;
        Clock::time_point deadline{};
    };
    void expire(Clock::time_point now);

    std::chrono::milliseconds keep_;
    std::deque<Batch> batches_;  // oldest first
};

}  // namespace zorv
