#include "guard/guard_loop.h"

#include <algorithm>
#include <system_error>

#include "core/background.h"
#include "platform/user_folders.h"
#include "core/json_form.h"
#include "core/system_tools.h"

namespace zorv {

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

namespace {

// Moves one account's entry. When the old name has none, an entry left under the new name is
// erased too, so the renamed account does not inherit somebody else's times. The value is copied
// out first because the erase destroys it.
template <class Map>
void move_entry(Map& m, const std::string& from, const std::string& to) {
    auto it = m.find(from);
    if (it == m.end()) {
        m.erase(to);
        return;
    }
    auto value = it->second;
    m.erase(it);
    m[to] = value;
}

}  // namespace

RuneliteGuard::RuneliteGuard(CommandRunner& runner, ProcessCensus& census, StickyLocks& locks, GraceWindows& grace,
                             Clock& clock, std::string webhook_url, PostJsonFn post)
    : runner_(runner),
      census_(census),
      locks_(locks),
      grace_(grace),
      clock_(clock),
      webhook_url_(std::move(webhook_url)),
      post_(std::move(post)) {}

// The flag is set under the lock that ensure_loop checks it under, so no loop can start
// afterwards. The join comes after the lock is let go, since the loop takes the same lock in
// stopping() and could otherwise never end.
RuneliteGuard::~RuneliteGuard() {
    {
        std::lock_guard<std::mutex> lock(registry_mu_);
        stopping_ = true;
    }
    if (loop_thread_.joinable()) loop_thread_.join();
}

void RuneliteGuard::start_runelite_guard(std::string_view user) {
    const std::string key = norm_user(user);
    {
        std::lock_guard<std::mutex> lock(registry_mu_);
        // Inserted before the loop is started, so that the loop's first tick already covers the
        // account.
        guard_users_.insert(key);
    }
    ensure_loop(true, 0.0);
}

void RuneliteGuard::bootstrap_runelite_guards() {
    {
        std::lock_guard<std::mutex> lock(registry_mu_);
        if (loop_started_) return;
    }
    // Runs without registry_mu_, which the tick itself takes. The returned start time becomes the
    // loop's last tick, so the loop's first one is due 5 s after this one began.
    const double started = tick_all();
    ensure_loop(false, started);
}

void RuneliteGuard::ensure_loop(bool tick_first, double last_tick) {
    std::lock_guard<std::mutex> lock(registry_mu_);
    if (loop_started_ || stopping_) return;
    try {
        loop_thread_ = std::thread([this, tick_first, last_tick] {
            auto body = [&] { loop(tick_first, last_tick); };
            run_worker_edge(body, {});
        });
        loop_started_ = true;
    } catch (const std::system_error&) {
        // No thread: the next start tries again.
    }
}

bool RuneliteGuard::stopping() const {
    std::lock_guard<std::mutex> lock(registry_mu_);
    return stopping_;
}

// Ticks start one period apart, so that a window of 5 s counted from a tick
// is over on the tick one period later. A tick that ran past the next start
// (a slow listing) is followed by a full period of rest instead.
void RuneliteGuard::loop(bool tick_first, double last_tick) {
    double last = tick_first ? tick_all() : last_tick;
    while (!stopping()) {
        const double end = clock_.now();
        const double next = end > last + kGuardIntervalS ? end + kGuardIntervalS : last + kGuardIntervalS;
        for (double now = end; now < next && !stopping(); now = clock_.now()) clock_.sleep(next - now);
        if (stopping()) break;
        last = tick_all();
    }
}

void RuneliteGuard::run_tick() { tick_all(); }

double RuneliteGuard::tick_all() {
    std::lock_guard<std::mutex> serial(tick_mu_);
    const double now = clock_.now();
    try {
        const long long renames = renames_.load();
        // A listing of its own: one already under way may predate a rename.
        const RuneliteCensus census = census_.take_census(false);
        if (!census.taken) return now;
        // Decided under decide_mu_, ended after it: a rename never waits for
        // taskkill (which has no time-out) or the alert.
        std::vector<Kill> kills;
        {
            std::lock_guard<std::mutex> lock(decide_mu_);
            // Its rows may show an old name, or a new one no record has yet:
            // the next tick decides.
            if (renames != renames_.load() || renames_pending_ > 0) return now;
            adopt(census, now);
            for (const std::string& key : guarded_keys())
                if (std::optional<Kill> k = tick_account(key, census.pids_of(key), now)) kills.push_back(std::move(*k));
        }
        for (const Kill& k : kills) end_duplicates(k);
        CensusListener listener;
        {
            std::lock_guard<std::mutex> lock(registry_mu_);
            listener = listener_;
        }
        if (listener) listener(census);
    } catch (...) {
        // A fault of one tick is told and the next tick runs as usual.
        report_worker_failure(current_exception_text());
    }
    return now;
}

void RuneliteGuard::enforce_single_runelite(std::string_view user) {
    std::lock_guard<std::mutex> serial(tick_mu_);
    try {
        const std::string key = norm_user(user);
        const double now = clock_.now();
        const RuneliteCensus census = census_.take_census(false);
        if (!census.taken) return;
        std::optional<Kill> kill;
        {
            std::lock_guard<std::mutex> lock(decide_mu_);
            if (renames_pending_ > 0) return;
            kill = tick_account(key, census.pids_of(key), now);
        }
        if (kill) end_duplicates(*kill);
    } catch (...) {
        report_worker_failure(current_exception_text());
    }
}

std::vector<std::string> RuneliteGuard::guarded_keys() const {
    std::lock_guard<std::mutex> lock(registry_mu_);
    return {guard_users_.begin(), guard_users_.end()};
}

const std::string& RuneliteGuard::own_user_key() {
    // Looked up once and then reused. If the lookup throws, the flag stays unset and the next call
    // tries again.
    std::call_once(own_user_once_, [this] { own_user_key_ = norm_user(current_user_name()); });
    return own_user_key_;
}

// Clients that run unguarded (started outside the program, found at
// start-up, or whose lock went with an account that was never launched here)
// are adopted as the start-up scan adopts them. The program's own user's
// clients are no account's.
void RuneliteGuard::adopt(const RuneliteCensus& census, double now) {
    const std::string& own = own_user_key();
    for (const auto& [owner, pids] : census.owners) {
        // The owner key names the lock file, so it must be a plain file name. tasklist prints N/A
        // for an owner it cannot tell, which norm_user has lower-cased.
        if (pids.empty() || !is_plain_file_name(owner) || owner == "n/a") continue;
        if (!own.empty() && owner == own) continue;
        {
            std::lock_guard<std::mutex> lock(registry_mu_);
            // The insert is also the test: an owner already guarded is passed over, so its window
            // is not opened again on every tick, which would protect duplicates for good.
            if (!guard_users_.insert(owner).second) continue;
        }
        if (repoint_lock(owner, pids)) grace_.arm_grace_from(owner, now, kBootstrapGraceS);
    }
}

// Once this returns, no tick is in the middle of deciding. The raised count voids a listing
// already under way, and the pending number holds back later ones.
void RuneliteGuard::rename_starting() {
    std::lock_guard<std::mutex> lock(decide_mu_);
    ++renames_;
    ++renames_pending_;
}

void RuneliteGuard::rename_abandoned() {
    std::lock_guard<std::mutex> lock(decide_mu_);
    ++renames_;
    if (renames_pending_ > 0) --renames_pending_;
}

void RuneliteGuard::rename_account(std::string_view old_name, std::string_view new_name) {
    const std::string from = norm_user(old_name), to = norm_user(new_name);
    std::lock_guard<std::mutex> lock(decide_mu_);
    if (renames_pending_ > 0) --renames_pending_;
    if (from == to || to.empty()) return;
    ++renames_;
    {
        std::lock_guard<std::mutex> registry(registry_mu_);
        if (guard_users_.erase(from)) guard_users_.insert(to);
    }
    {
        std::lock_guard<std::mutex> records(records_mu_);
        move_entry(rl_seen_at_, from, to);
        move_entry(rl_dup_since_, from, to);
        move_entry(last_alert_at_, from, to);
    }
    grace_.move(from, to);
    locks_.move_sticky_lock(from, to);
}

void RuneliteGuard::set_census_listener(CensusListener listener) {
    std::lock_guard<std::mutex> lock(registry_mu_);
    listener_ = std::move(listener);
}

// last_alert_at_ is left alone, so the alert spacing outlasts the account's clients.
void RuneliteGuard::forget_times(const std::string& key) {
    std::lock_guard<std::mutex> lock(records_mu_);
    rl_seen_at_.erase(key);
    rl_dup_since_.erase(key);
}

// The census must not be empty, since the highest id is read from it; adopt and tick_account both
// turn empty ones away beforehand.
bool RuneliteGuard::repoint_lock(const std::string& key, const std::vector<Pid>& census) {
    if (locks_.lock_holds_for(key, census)) return false;
    locks_.write_sticky_lock(key, *std::max_element(census.begin(), census.end()));
    return true;
}

// Without a grace window, two clients first seen at 0 are left alone while they settle. The tick
// at 5 starts the hold-off, and the tick at 10 names the one to end. When no client is left, lock,
// window and times are dropped, so a later client starts from the beginning.
std::optional<RuneliteGuard::Kill> RuneliteGuard::tick_account(const std::string& key, const std::vector<Pid>& pids,
                                                               double now) {
    if (pids.empty()) {
        locks_.delete_sticky_lock(key);
        grace_.clear(key);
        forget_times(key);
        return std::nullopt;
    }

    double seen_at;
    {
        std::lock_guard<std::mutex> lock(records_mu_);
        auto it = rl_seen_at_.find(key);
        if (it == rl_seen_at_.end()) {
            it = rl_seen_at_.emplace(key, now).first;
            // A hold-off belongs to the clients seen before, so a new settle period starts without
            // one.
            rl_dup_since_.erase(key);
        }
        seen_at = it->second;
    }

    if (grace_.grace_active(key) || now - seen_at < kSettleS) {
        repoint_lock(key, pids);
        return std::nullopt;
    }
    if (!hold_off_over(key, pids.size(), now)) return std::nullopt;
    return keep_one(key, pids);
}

bool RuneliteGuard::hold_off_over(const std::string& key, size_t clients, double now) {
    std::lock_guard<std::mutex> lock(records_mu_);
    // True even for a single client, so that keep_one still runs and writes a lock where none
    // holds. Falling back to one client also resets the hold-off.
    if (clients <= 1) {
        rl_dup_since_.erase(key);
        return true;
    }
    auto it = rl_dup_since_.find(key);
    if (it == rl_dup_since_.end()) {
        rl_dup_since_.emplace(key, now);
        return false;
    }
    return now - it->second >= kHoldOffS;
}

RuneliteGuard::Kill RuneliteGuard::keep_one(const std::string& key, const std::vector<Pid>& pids) {
    Kill k{key, locks_.held_lock_pid(key, pids), {}};
    // Zero means that no lock holds. For 40, 52 and 47 the lock is then written for 52, and 40 and
    // 47 become the others. A single client leaves the others empty, and end_duplicates then does
    // nothing.
    if (k.kept == 0) {
        k.kept = *std::max_element(pids.begin(), pids.end());
        locks_.write_sticky_lock(key, k.kept);
    }
    for (Pid pid : pids)
        if (pid != k.kept) k.others.push_back(pid);
    return k;
}

void RuneliteGuard::end_duplicates(const Kill& k) {
    std::vector<Pid> killed;
    for (Pid pid : k.others) {
        if (runner_.run(taskkill_command(pid)).started) killed.push_back(pid);
    }
    if (!killed.empty()) send_rl_kill_alert(k.key, k.kept, killed, "guard");
}

void RuneliteGuard::send_rl_kill_alert(std::string_view user, Pid kept_pid, const std::vector<Pid>& killed_pids,
                                       std::string_view source) {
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
}

bool RuneliteGuard::guard_started(std::string_view user) const {
    std::lock_guard<std::mutex> lock(registry_mu_);
    return guard_users_.count(norm_user(user)) != 0;
}

bool RuneliteGuard::settle_started(std::string_view user) const {
    std::lock_guard<std::mutex> lock(records_mu_);
    return rl_seen_at_.count(norm_user(user)) != 0;
}

bool RuneliteGuard::hold_off_started(std::string_view user) const {
    std::lock_guard<std::mutex> lock(records_mu_);
    return rl_dup_since_.count(norm_user(user)) != 0;
}

// Members are built in the order the struct declares them, so each finds the ones it refers to
// ready. The guard comes last and is destroyed first, which joins its thread while the others
// still exist. The clock is only referred to and must outlive the whole.
GuardSystem::GuardSystem(std::shared_ptr<CommandRunner> r, Clock& clock, std::string webhook_url, PostJsonFn post,
                         StickyLocks::AppdataDir appdata_dir)
    : runner(std::move(r)),
      census(*runner),
      locks(census, std::move(appdata_dir)),
      grace(clock),
      guard(*runner, census, locks, grace, clock, std::move(webhook_url), std::move(post)) {}

}  // namespace zorv
