// The duplicate guard: every 5 seconds one census of all RuneLite clients;
// for every guarded account, once no grace window, settle period or hold-off
// protects its clients, every RuneLite of the account but the kept one is
// ended and a Discord alert posted. It never logs and never shows anything.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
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
inline constexpr double kBootstrapGraceS = 5.0;  // also for every later adoption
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

// The guard of every account. One loop takes one census every tick period
// (5 s) and answers every guarded account's questions from it: which
// clients run, whether the sticky id is a live RuneLite (its census row says
// so). Each account keeps its own grace window, settle period, hold-off and
// alert spacing. An account whose clients run unguarded (started outside
// the program, found at start-up, or whose client appeared since) is adopted
// on the tick that sees them: its lock names the highest id unless it holds,
// with a grace window of 5 s.
class RuneliteGuard {
public:
    using CensusListener = std::function<void(const RuneliteCensus&)>;

    RuneliteGuard(CommandRunner& runner, ProcessCensus& census, StickyLocks& locks, GraceWindows& grace, Clock& clock,
                  std::string webhook_url, PostJsonFn post);
    // Ends the loop and waits for it (tests; the program's own guard lives
    // until the process ends).
    ~RuneliteGuard();
    RuneliteGuard(const RuneliteGuard&) = delete;
    RuneliteGuard& operator=(const RuneliteGuard&) = delete;

    // Guards the account from the next tick on (nothing when it is guarded).
    // When the loop does not run yet it starts, its first tick at once.
    // Returns at once.
    void start_runelite_guard(std::string_view user);
    // One tick of one account, from a listing of its own. Never fails.
    void enforce_single_runelite(std::string_view user);
    // The start-up scan: one tick on the calling thread (it adopts whatever
    // runs), then the loop, one tick period later. Nothing when the loop runs.
    void bootstrap_runelite_guards();
    // One tick of every account from one listing: adoption, then each guarded
    // account's tick, then the census goes to the listener. A failed listing
    // changes nothing. Never fails.
    void run_tick();
    // Just before a user is renamed: ticks decide nothing until the rename
    // is done (rename_account) or abandoned, since a listing may show the
    // clients under the new name before the records carry it.
    void rename_starting();
    void rename_abandoned();
    // After a rename: the account's guard, settle and hold-off times, alert
    // spacing, grace window and sticky lock move to the new name.
    void rename_account(std::string_view old_name, std::string_view new_name);
    // Called on the guard's thread with every census a tick took (set it
    // before the loop starts).
    void set_census_listener(CensusListener listener);
    // The Discord alert, at most one per account every 30 seconds. Never fails.
    void send_rl_kill_alert(std::string_view user, Pid kept_pid, const std::vector<Pid>& killed_pids,
                            std::string_view source = "guard");

    // For tests: whether the records hold an entry for the account.
    bool guard_started(std::string_view user) const;
    bool settle_started(std::string_view user) const;
    bool hold_off_started(std::string_view user) const;

private:
    void ensure_loop(bool tick_first, double last_tick);
    void loop(bool tick_first, double last_tick);
    bool stopping() const;
    // run_tick's body; returns the time the tick read at its start.
    double tick_all();
    std::vector<std::string> guarded_keys() const;
    void adopt(const RuneliteCensus& census, double now);
    void forget_times(const std::string& key);
    // A tick's lock repair: the lock follows the highest id when it does not
    // hold; true when it was rewritten.
    bool repoint_lock(const std::string& key, const std::vector<Pid>& census);
    // The clients of an account that a tick ends: all but the kept one.
    struct Kill {
        std::string key;
        Pid kept = 0;
        std::vector<Pid> others;  // in census order
    };
    // One account's tick from its census, at the tick's time now; the
    // clients to end, when it has come to that (decided under decide_mu_,
    // ended by end_duplicates once it is let go).
    std::optional<Kill> tick_account(const std::string& key, const std::vector<Pid>& pids, double now);
    // The settle period and hold-off: false while a hold-off protects the clients.
    bool hold_off_over(const std::string& key, size_t clients, double now);
    // The kept client (the lock is written when it does not hold) and the others.
    Kill keep_one(const std::string& key, const std::vector<Pid>& pids);
    // taskkill for each of the others, then the alert.
    void end_duplicates(const Kill& k);
    const std::string& own_user_key();

    CommandRunner& runner_;
    ProcessCensus& census_;
    StickyLocks& locks_;
    GraceWindows& grace_;
    Clock& clock_;
    const std::string webhook_url_;  // a secret: never logged or shown
    PostJsonFn post_;

    // One tick at a time (the loop, the start-up scan, single ticks).
    std::mutex tick_mu_;
    // A tick's decisions against a rename; held only while no command (no
    // listing, no taskkill) and no alert runs.
    std::mutex decide_mu_;
    std::atomic<long long> renames_{0};
    int renames_pending_ = 0;  // under decide_mu_: started, neither done nor abandoned

    // The registry: the guarded accounts and the loop.
    mutable std::mutex registry_mu_;
    std::set<std::string> guard_users_;
    std::thread loop_thread_;
    bool loop_started_ = false;
    bool stopping_ = false;
    CensusListener listener_;

    // Per-account times; every access is under records_mu_ (never held while
    // a command or the webhook runs).
    mutable std::mutex records_mu_;
    std::map<std::string, double> rl_seen_at_;
    std::map<std::string, double> rl_dup_since_;
    std::map<std::string, double> last_alert_at_;

    std::once_flag own_user_once_;
    std::string own_user_key_;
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
