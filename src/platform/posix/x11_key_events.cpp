/*
 * Matches observed key events against batches of expected ones, oldest batch first; both queries
 * drop overdue batches beforehand, so expiry needs no timer.
 */
#include "platform/posix/x11_key_events.h"

namespace zorv {

void OwnKeyFilter::begin_batch() { batches_.emplace_back(); }

void OwnKeyFilter::expect(unsigned keycode, bool press) {
    // A batch already sent takes no more events; a late expectation opens a new one.
    if (batches_.empty() || batches_.back().sent) begin_batch();
    batches_.back().events.push_back({keycode, press, false});
}

void OwnKeyFilter::end_batch(Clock::time_point now) {
    if (batches_.empty() || batches_.back().sent) return;
    batches_.back().sent = true;
    batches_.back().deadline = now + keep_;
}

void OwnKeyFilter::sentinel_seen() {
    for (auto it = batches_.begin(); it != batches_.end(); ++it)
        if (it->sent) {
            batches_.erase(it);
            return;
        }
}

// Stops at the first batch unsent or not yet due; with a keep of 2000 ms, one sent at 0 goes at
// 2000.
void OwnKeyFilter::expire(Clock::time_point now) {
    while (!batches_.empty() && batches_.front().sent && batches_.front().deadline <= now) batches_.pop_front();
}

bool OwnKeyFilter::is_own(unsigned keycode, bool press, Clock::time_point now) {
    expire(now);
    for (Batch& b : batches_)
        for (Expected& e : b.events)
            if (!e.seen && e.keycode == keycode && e.press == press) {
                // Used up but not removed: the batch stays pending until its sentinel or deadline.
                e.seen = true;
                return true;
            }
    return false;
}

bool OwnKeyFilter::pending(Clock::time_point now) {
    expire(now);
    return !batches_.empty();
}

}  // namespace zorv
