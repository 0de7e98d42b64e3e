// Keeps the user's keys behind an expansion, for a hook that decides on
// every key before it reaches an application and may swallow it (the Win32
// low-level hook).
//
// From the key that completes a trigger (swallowed, and `decided` with the
// job to send) until the send has passed the hook, every key the user types
// is swallowed and kept here, in order. The sender takes the job and the
// kept keys in one batch and injects them in one piece: the erasing, the
// output, then the kept keys, the last event of the batch marked. The kept
// keys pass the hook again as typed; when one of them completes a trigger
// in its turn, the replayed keys after it are kept again and go out behind
// that expansion, ahead of the keys the user typed while the batch was on
// its way (those were typed after every key of the batch). Once the batch's
// last event is through (`batch_done`), the next batch may go. A batch of
// which nothing has passed the hook for `keep` is given up, and the keys
// behind it are let go.
//
// Not thread-safe: the hook and the sender share it under one mutex.
#pragma once

#include <chrono>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

namespace zorv {

template <class Key, class Job>
class KeyHoldBack {
public:
    using Clock = std::chrono::steady_clock;

    struct Batch {
        std::optional<Job> job;  // the expansion, when the batch has one
        std::vector<Key> keys;   // the kept keys, in the order typed
    };

    explicit KeyHoldBack(std::chrono::milliseconds keep = std::chrono::milliseconds(1000)) : keep_(keep) {}

    // A key the user typed: true when it is kept (the hook swallows it),
    // because an expansion or kept keys are ahead of it.
    bool user_key(const Key& k, Clock::time_point now) {
        expire(now);
        if (!busy()) return false;
        held_.push_back(k);
        return true;
    }

    // A kept key of ours passes the hook again: true when it is kept once
    // more, because a key replayed before it completed a trigger. It goes
    // out before the keys typed since its batch was taken.
    bool replayed_key(const Key& k, Clock::time_point now) {
        ours_seen(now);
        if (!job_) return false;
        again_.push_back(k);
        return true;
    }

    // An event of the batch on its way has passed the hook: the batch is
    // still coming, so its time starts again.
    void ours_seen(Clock::time_point now) {
        if (in_flight_) deadline_ = now + keep_;
    }

    // The key being handled completes a trigger (it is swallowed).
    void decided(Job job) { job_ = std::move(job); }

    // What goes out next, when a batch may go; from then on the batch is
    // on its way until batch_done (or `keep` passed).
    std::optional<Batch> take(Clock::time_point now) {
        expire(now);
        if (in_flight_ || (!job_ && again_.empty() && held_.empty())) return std::nullopt;
        Batch b{std::move(job_), std::vector<Key>(again_.begin(), again_.end())};
        b.keys.insert(b.keys.end(), held_.begin(), held_.end());
        job_.reset();
        again_.clear();
        held_.clear();
        in_flight_ = true;
        deadline_ = now + keep_;
        return b;
    }

    // The batch's last event has passed the hook, or nothing of it is on
    // its way (it was empty or could not be sent).
    void batch_done() { in_flight_ = false; }

    // Keys of the batch that could not be sent go back, behind the keys of
    // the batch kept again and before those typed since.
    void unsent(const std::vector<Key>& keys) {
        again_.insert(again_.end(), keys.begin(), keys.end());
        in_flight_ = false;
    }

    // An expansion or kept keys are waiting, or a batch is on its way.
    bool busy() const { return job_.has_value() || in_flight_ || !again_.empty() || !held_.empty(); }

private:
    void expire(Clock::time_point now) {
        if (in_flight_ && now >= deadline_) in_flight_ = false;
    }

    std::chrono::milliseconds keep_;
    std::optional<Job> job_;
    std::deque<Key> again_;  // keys of the batch on its way, kept again
    std::deque<Key> held_;   // keys the user typed since it was taken
    bool in_flight_ = false;
    Clock::time_point deadline_{};
};

}  // namespace zorv
