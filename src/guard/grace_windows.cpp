#include "guard/grace_windows.h"

#include <cmath>

#include "guard/census.h"

namespace zorv {

void GraceWindows::arm_grace_for(std::string_view user, double seconds) {
    const std::string key = norm_user(user);
    double duration = std::isfinite(seconds) ? seconds : 5.0;
    if (duration < 1.0) duration = 1.0;
    const double deadline = clock_.now() + duration;
    std::lock_guard<std::mutex> lock(mu_);
    GRACE_UNTIL[key] = deadline;
}

bool GraceWindows::grace_active(std::string_view user) {
    const std::string key = norm_user(user);
    const double now = clock_.now();
    std::lock_guard<std::mutex> lock(mu_);
    auto it = GRACE_UNTIL.find(key);
    if (it == GRACE_UNTIL.end()) return false;
    if (now < it->second) return true;
    GRACE_UNTIL.erase(it);
    return false;
}

void GraceWindows::clear(std::string_view user) {
    const std::string key = norm_user(user);
    std::lock_guard<std::mutex> lock(mu_);
    GRACE_UNTIL.erase(key);
}

bool GraceWindows::has_entry(std::string_view user) const {
    const std::string key = norm_user(user);
    std::lock_guard<std::mutex> lock(mu_);
    return GRACE_UNTIL.count(key) != 0;
}

}  // namespace zorv
