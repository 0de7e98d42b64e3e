// The duplicate guard: one thread per guarded account takes the account's
// census every 5 seconds and, once no grace window, settle period or
// hold-off protects its clients, ends every RuneLite of the account but the
// kept one and posts a Discord alert. It never logs and never shows anything.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "guard/census.h"
#include "guard/grace_windows.h"
#include "guard/sticky_lock.h"
#include "platform/clock.h"

namespace zorv {

inline constexpr double kGuardIntervalS = 5.0;
inline constexpr double kSettleS = 5.0;
inline constexpr double kHoldOffS = 5.0;
inline constexpr double kAlertSpacingS = 30.0;
inline constexpr double kWebhookTimeoutS = 5.0;
inline constexpr double kBootstrapGraceS = 5.0;
inline constexpr long long kAlertColor = 15965202;  // #F39C12
inline constexpr const char* kAlertTitle = "RuneLite Duplicate Stopped";

// The alert's request body: {"embeds": [{"title", "description", "color"}]}
// on one line, pure ASCII (anything beyond it as JSON escapes).
std::string rl_kill_alert_body(std::string_view user, Pid kept_pid, const std::vector<Pid>& killed_pids,
                               std::string_view source);

// `taskkill /PID <pid> /F`, output discarded, no time-out.
Command taskkill_command(Pid pid);

// Posts a JSON body; the answer is not looked at and every failure is
// swallowed by the caller.
using PostJsonFn = std::function<void(const std::string& url, const std::string& body, double timeout_s)>;

class RuneliteGuard {
public:
    RuneliteGuard(CommandRunner& runner, ProcessCensus& census, StickyLocks& locks, GraceWindows& grace, Clock& clock,
                  std::string webhook_url, PostJsonFn post);
    // Ends every guard loop and waits for the threads (tests; the program's
    // own guard lives until the process ends).
    ~RuneliteGuard();
    RuneliteGuard(const RuneliteGuard&) = delete;
    RuneliteGuard& operator=(const RuneliteGuard&) = delete;

    // Starts the account's guard unless one was started before; returns at once.
    void start_runelite_guard(std::string_view user, double interval_s = kGuardIntervalS);
    // One guard tick. Never fails.
    void enforce_single_runelite(std::string_view user);
    // The start-up scan: adopts the running clients of every account that has
    // a lock file, and of every account whose clients run without one.
    void bootstrap_runelite_guards();
    // The Discord alert, at most one per account every 30 seconds. Never fails.
    void send_rl_kill_alert(std::string_view user, Pid kept_pid, const std::vector<Pid>& killed_pids,
                            std::string_view source = "guard");

    // For tests: whether the records hold an entry for the account.
    bool guard_started(std::string_view user) const;
    bool settle_started(std::string_view user) const;
    bool hold_off_started(std::string_view user) const;

private:
    void guard_loop(std::string key, double interval_s);
    bool guard_wanted(const std::string& key) const;
    void forget_times(const std::string& key);
    // Step 5/6 of a tick and the bootstrap: the lock follows the highest id
    // when it does not hold; true when it was rewritten.
    bool repoint_lock(const std::string& key, const std::vector<Pid>& census);
    void tick(const std::string& key);

    CommandRunner& runner_;
    ProcessCensus& census_;
    StickyLocks& locks_;
    GraceWindows& grace_;
    Clock& clock_;
    const std::string webhook_url_;  // a secret: never logged or shown
    PostJsonFn post_;

    // The registry: starting a guard is one step under this mutex.
    mutable std::mutex registry_mu_;
    std::set<std::string> guard_users_;
    std::map<std::string, std::thread> guard_threads_;

    // Per-account times, each touched only by its account's guard; the maps
    // are shared, so every access is under records_mu_ (never held while a
    // command or the webhook runs).
    mutable std::mutex records_mu_;
    std::map<std::string, double> rl_seen_at_;
    std::map<std::string, double> rl_dup_since_;
    std::map<std::string, double> last_alert_at_;
};

// Everything the guard needs, wired once for the process (tests make their own).
struct GuardSystem {
    GuardSystem(std::shared_ptr<CommandRunner> runner, Clock& clock, std::string webhook_url, PostJsonFn post,
                StickyLocks::AppdataDir appdata_dir = {});

    std::shared_ptr<CommandRunner> runner;
    ProcessCensus census;
    StickyLocks locks;
    GraceWindows grace;
    RuneliteGuard guard;
};

}  // namespace zorv
