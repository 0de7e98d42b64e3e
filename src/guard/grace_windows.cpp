/*
 * Keeps one deadline per account in a map keyed by norm_user, so different spellings of a name
 * share an entry. The map is touched only under mu_. An expired entry stays until grace_active
 * looks at it or another call replaces or erases it.
 */
#include "guard/grace_windows.h"

#include <cmath>

#include "guard/census.h"

namespace zorv {

void GraceWindows::arm_grace_for(std::string_view user, double seconds) { arm_grace_from(user, clock_.now(), seconds); }

void GraceWindows::arm_grace_from(std::string_view user, double start, double seconds) {
    const std::string key = norm_user(user);
    // Infinity and NaN become 5, and then 0.2 or a negative number is raised to 1.
    double duration = std::isfinite(seconds) ? seconds : 5.0;
    if (duration < 1.0) duration = 1.0;
    const double deadline = start + duration;
    std::lock_guard<std::mutex> lock(mu_);
    grace_until_[key] = deadline;
}

bool GraceWindows::grace_active(std::string_view user) {
    const std::string key = norm_user(user);
    const double now = clock_.now();
    std::lock_guard<std::mutex> lock(mu_);
    auto it = grace_until_.find(key);
    if (it == grace_until_.end()) return false;
    // The deadline itself is outside: a window of 5 s from 100 is closed at 105.
    if (now < it->second) return true;
    grace_until_.erase(it);
    return false;
}

void GraceWindows::clear(std::string_view user) {
    const std::string key = norm_user(user);
    std::lock_guard<std::mutex> lock(mu_);
    grace_until_.erase(key);
}

bool GraceWindows::has_entry(std::string_view user) const {
    const std::string key = norm_user(user);
    std::lock_guard<std::mutex> lock(mu_);
    return grace_until_.count(key) != 0;
}

void GraceWindows::move(std::string_view from_user, std::string_view to_user) {
    const std::string from = norm_user(from_user), to = norm_user(to_user);
    // Without this return the entry would be assigned to itself and then erased.
    if (from == to) return;
    std::lock_guard<std::mutex> lock(mu_);
    auto it = grace_until_.find(from);
    if (it == grace_until_.end()) {
        grace_until_.erase(to);
        return;
    }
    grace_until_[to] = it->second;
    grace_until_.erase(it);
}

}  // namespace zorv
