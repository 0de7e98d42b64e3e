#include "guard/guard_loop.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/user_folders.h"
#include "platform/utf8_path.h"
#include "core/json_form.h"
#include "core/system_tools.h"

namespace zorv {

namespace fs = std::filesystem;

std::string rl_kill_alert_body(std::string_view user, Pid kept_pid, const std::vector<Pid>& killed_pids,
                               std::string_view source) {
    std::string killed;
    for (size_t i = 0; i < killed_pids.size(); ++i) {
        if (i) killed += ", ";
        killed += std::to_string(killed_pids[i]);
    }
    auto line = [](std::string_view label, std::string_view value) {
        return "**" + std::string(label) + "** `" + std::string(value) + "`";
    };
    const std::string description = line("User:", user) + "\n" + line("Kept PID:", std::to_string(kept_pid)) + "\n" +
                                    line("Killed PIDs:", killed) + "\n" + line("Source:", source);
    nlohmann::ordered_json embed = nlohmann::ordered_json::object();
    embed["title"] = kAlertTitle;
    embed["description"] = description;
    embed["color"] = kAlertColor;
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["embeds"] = nlohmann::ordered_json::array({embed});
    return write_json_line(body, NonAscii::Escape);
}

Command taskkill_command(Pid pid) {
    Command c = system_tool_command("taskkill.exe", {"/PID", std::to_string(pid), "/F"});
    c.capture = false;
    return c;
}

RuneliteGuard::RuneliteGuard(CommandRunner& runner, ProcessCensus& census, StickyLocks& locks, GraceWindows& grace,
                             Clock& clock, std::string webhook_url, PostJsonFn post)
    : runner_(runner),
      census_(census),
      locks_(locks),
      grace_(grace),
      clock_(clock),
      webhook_url_(std::move(webhook_url)),
      post_(std::move(post)) {}

RuneliteGuard::~RuneliteGuard() {
    std::map<std::string, std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(registry_mu_);
        guard_users_.clear();
        threads.swap(guard_threads_);
    }
    for (auto& [key, t] : threads)
        if (t.joinable()) t.join();
}

void RuneliteGuard::start_runelite_guard(std::string_view user, double interval_s) {
    const std::string key = norm_user(user);
    std::lock_guard<std::mutex> lock(registry_mu_);
    if (guard_threads_.count(key)) return;
    guard_users_.insert(key);
    try {
        guard_threads_.emplace(key, std::thread([this, key, interval_s] { guard_loop(key, interval_s); }));
    } catch (...) {
        guard_users_.erase(key);  // no thread: the next start tries again
    }
}

bool RuneliteGuard::guard_wanted(const std::string& key) const {
    std::lock_guard<std::mutex> lock(registry_mu_);
    return guard_users_.count(key) != 0;
}

void RuneliteGuard::guard_loop(std::string key, double interval_s) {
    while (guard_wanted(key)) {
        try {
            tick(key);
        } catch (...) {
        }
        if (!guard_wanted(key)) break;
        try {
            clock_.sleep(interval_s);
        } catch (...) {
        }
    }
}

void RuneliteGuard::enforce_single_runelite(std::string_view user) {
    try {
        tick(norm_user(user));
    } catch (...) {
    }
}

void RuneliteGuard::forget_times(const std::string& key) {
    std::lock_guard<std::mutex> lock(records_mu_);
    rl_seen_at_.erase(key);
    rl_dup_since_.erase(key);
}

bool RuneliteGuard::repoint_lock(const std::string& key, const std::vector<Pid>& census) {
    if (locks_.lock_holds_for(key, census)) return false;
    locks_.write_sticky_lock(key, *std::max_element(census.begin(), census.end()));
    return true;
}

void RuneliteGuard::tick(const std::string& key) {
    const double now = clock_.now();
    std::vector<Pid> pids;
    try {
        pids = census_.list_runelite_pids_for_user(key);
    } catch (...) {
        pids.clear();
    }

    if (pids.empty()) {
        locks_.delete_sticky_lock(key);
        grace_.clear(key);
        forget_times(key);
        return;
    }

    double seen_at;
    {
        std::lock_guard<std::mutex> lock(records_mu_);
        auto it = rl_seen_at_.find(key);
        if (it == rl_seen_at_.end()) {
            it = rl_seen_at_.emplace(key, now).first;
            rl_dup_since_.erase(key);
        }
        seen_at = it->second;
    }

    if (grace_.grace_active(key) || now - seen_at < kSettleS) {
        repoint_lock(key, pids);
        return;
    }

    if (pids.size() > 1) {
        std::lock_guard<std::mutex> lock(records_mu_);
        auto it = rl_dup_since_.find(key);
        if (it == rl_dup_since_.end()) {
            rl_dup_since_.emplace(key, now);
            return;
        }
        if (now - it->second < kHoldOffS) return;
    } else {
        std::lock_guard<std::mutex> lock(records_mu_);
        rl_dup_since_.erase(key);
    }

    Pid kept = locks_.held_lock_pid(key, pids);
    if (kept == 0) {
        kept = *std::max_element(pids.begin(), pids.end());
        locks_.write_sticky_lock(key, kept);
    }

    std::vector<Pid> killed;
    for (Pid pid : pids) {
        if (pid == kept) continue;
        try {
            if (runner_.run(taskkill_command(pid)).started) killed.push_back(pid);
        } catch (...) {
        }
    }
    if (!killed.empty()) send_rl_kill_alert(key, kept, killed, "guard");
}

void RuneliteGuard::send_rl_kill_alert(std::string_view user, Pid kept_pid, const std::vector<Pid>& killed_pids,
                                       std::string_view source) {
    try {
        if (killed_pids.empty()) return;
        const std::string key(user);
        const double now = clock_.now();
        {
            std::lock_guard<std::mutex> lock(records_mu_);
            auto it = last_alert_at_.find(key);
            const double last = it == last_alert_at_.end() ? 0.0 : it->second;
            if (now - last < kAlertSpacingS) return;
            last_alert_at_[key] = now;
        }
        if (webhook_url_.empty() || !post_) return;  // no address: the post could only fail
        post_(webhook_url_, rl_kill_alert_body(key, kept_pid, killed_pids, source), kWebhookTimeoutS);
    } catch (...) {
    }
}

void RuneliteGuard::bootstrap_runelite_guards() {
    try {
        const fs::path dir = path_from_utf8(locks_.sticky_dir());
        // The names first: re-pointing a lock adds and renames files here.
        std::vector<std::string> names;
        for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
            std::string name = path_to_utf8(e.path().filename());
            if (name.size() >= 5 && name.ends_with(".json")) names.push_back(std::move(name));
        }
        std::set<std::string> with_lock;
        for (const std::string& name : names) {
            const std::string key = name.substr(0, name.size() - 5);
            with_lock.insert(norm_user(key));
            const std::vector<Pid> pids = census_.list_runelite_pids_for_user(key);
            if (pids.empty()) continue;
            if (repoint_lock(key, pids)) grace_.arm_grace_for(key, kBootstrapGraceS);
            start_runelite_guard(key);
        }
        // Clients that run without a lock file (started outside the program,
        // or whose lock went with a failed listing) are adopted the same way;
        // otherwise nothing would ever guard them.
        const std::string own = norm_user(current_user_name());
        for (const auto& [owner, pids] : census_.runelite_pids_by_owner()) {
            if (with_lock.count(owner) || !is_plain_file_name(owner) || owner == "n/a") continue;
            if (!own.empty() && owner == own) continue;
            locks_.write_sticky_lock(owner, *std::max_element(pids.begin(), pids.end()));
            grace_.arm_grace_for(owner, kBootstrapGraceS);
            start_runelite_guard(owner);
        }
    } catch (...) {
    }
}

bool RuneliteGuard::guard_started(std::string_view user) const {
    std::lock_guard<std::mutex> lock(registry_mu_);
    return guard_threads_.count(norm_user(user)) != 0;
}

bool RuneliteGuard::settle_started(std::string_view user) const {
    std::lock_guard<std::mutex> lock(records_mu_);
    return rl_seen_at_.count(norm_user(user)) != 0;
}

bool RuneliteGuard::hold_off_started(std::string_view user) const {
    std::lock_guard<std::mutex> lock(records_mu_);
    return rl_dup_since_.count(norm_user(user)) != 0;
}

GuardSystem::GuardSystem(std::shared_ptr<CommandRunner> r, Clock& clock, std::string webhook_url, PostJsonFn post,
                         StickyLocks::AppdataDir appdata_dir)
    : runner(std::move(r)),
      census(*runner),
      locks(census, std::move(appdata_dir)),
      grace(clock),
      guard(*runner, census, locks, grace, clock, std::move(webhook_url), std::move(post)) {}

}  // namespace zorv
