// Grace windows: per-account deadlines before which the guard kills nothing,
// so that a freshly started client can boot or update itself.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace zorv {

class GraceWindows {
public:
    explicit GraceWindows(Clock& clock) : clock_(clock) {}

    // Opens or replaces the account's window: now plus seconds, at least 1 s;
    // a duration that is not a finite number gives 5 s.
    void arm_grace_for(std::string_view user, double seconds = 5.0);
    // The same with the window counted from start (a guard tick's time), so
    // that it ends exactly a whole number of ticks later.
    void arm_grace_from(std::string_view user, double start, double seconds);
    // True while the window is open; an expired window is removed.
    bool grace_active(std::string_view user);
    // Forgets the account's window.
    void clear(std::string_view user);
    bool has_entry(std::string_view user) const;
    // The window of from_user (or none) becomes to_user's (an account renamed).
    void move(std::string_view from_user, std::string_view to_user);

private:
    Clock& clock_;
    mutable std::mutex mu_;
    std::map<std::string, double, std::less<>> grace_until_;
};

}  // namespace zorv
