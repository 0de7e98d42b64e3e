// Starting RuneLite as an account's own Windows user: the password prompt,
// the password check, the refusals, the launch and its outcome.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/pid.h"
#include "platform/command_runner.h"
#include "core/credentials.h"
#include "core/ui_port.h"

namespace zorv {

// What the launch flows need of the single-RuneLite guard, filled at start-up
// with the guard's own functions (tests give recorders).
struct GuardHooks {
    std::function<bool(const std::string& user)> runelite_running_for_user;
    std::function<bool(const std::string& user)> is_sticky_locked;
    std::function<void(const std::string& user, Pid pid)> write_sticky_lock;
    std::function<void(const std::string& user, double seconds)> arm_grace_for;
    std::function<void(const std::string& user)> start_runelite_guard;
};

// Everything a launch reaches: the command runner, the user interface, the
// guard, and how work goes to a background worker (run_bg in the program;
// tests run it in place or queue it).
struct LaunchContext {
    std::shared_ptr<CommandRunner> runner;
    UiPort* ui = nullptr;
    GuardHooks guard;
    std::function<bool(std::function<void()> job)> run_bg;  // false: no worker could be started
    // Runs jobs that do not depend on each other side by side and returns
    // when all have ended (run_side_by_side in the program). Unset: one
    // after the other, in order.
    std::function<void(std::vector<std::function<void()>> jobs)> side_by_side;
    std::function<void(const std::string& user)> hide_profile_folder;  // runs on the caller's thread
    // The profile folder Windows records for the user (user_home_dir); run
    // by the launch worker. Unset: only the folder formed from the name.
    std::function<std::string(const std::string& user)> user_home_dir;
    std::function<void(double seconds)> sleep;                         // the UI thread's waits
    LastCredentials* credentials = nullptr;                            // what the password dialog accepted

    // The accounts whose launch has passed every refusal and whose outcome
    // has not been handled yet, and per account the number of launches that
    // have written a sticky lock (the live checks run on a worker: one that
    // began before another launch's outcome must not let a second client start).
    std::mutex launching_mu;
    std::set<std::string> launching_users;
    std::map<std::string, unsigned> launches_locked;
    bool is_launching(const std::string& user);
    unsigned launches_locked_for(const std::string& user);
};

// What the live checks after the password found, on the worker.
struct LiveCheck {
    bool locked = false;         // a RuneLite runs for the account, or its sticky lock is live
    unsigned launches_seen = 0;  // launches_locked_for(user) when the checks began
    // The profile folder Windows records for the account, asked beside the
    // password check (empty when not asked or not known).
    std::string home_dir;
};
// The census first; the sticky lock only when the census finds nothing.
LiveCheck run_live_checks(LaunchContext& ctx, const std::string& user);

// The executables tried, in order: the per-user installation under
// "C:\Users\{user}", then the two machine-wide ones. When the profile folder
// Windows records (home_dir) is another one, as after a rename, which keeps
// the old folder, its per-user installation is tried right after the first.
std::vector<std::string> runelite_candidates(const std::string& user, const std::string& home_dir = {});

// The scripts, exactly as sent. The password is never part of them: it is
// read from standard input (ps_read_stdin_secret).
std::string password_check_script(const std::string& user);
std::string runelite_launch_script(const std::string& user, const std::vector<std::string>& candidates);

// The commands: the password check (no time limit) and the launch (180 s).
Command password_check_command(const std::string& user, const std::string& password);
Command runelite_launch_command(const std::string& user, const std::string& password,
                                const std::vector<std::string>& candidates);

// True when a finished password check reported "BAD_PASSWORD" (in either output).
bool password_check_refused(const CommandResult& r);
// The outcome of the password check: accepted, or refused with the Windows
// error the script found (0: none known, or the check could not be run).
struct PasswordCheck {
    bool ok = false;
    int win32_error = 0;
};
PasswordCheck check_password(CommandRunner& runner, const std::string& user, const std::string& password);
// Runs the password check: true when "BAD_PASSWORD" is in neither output;
// false too when the command could not be run.
bool run_password_check(CommandRunner& runner, const std::string& user, const std::string& password);

// PowerShell for a catch block: the Windows error of the failed start, as
// one line "WIN32_ERROR:<n>" (0 when none is known).
std::string win32_error_lines();
// The Windows error a script reported when a start as the user failed (its
// last readable "WIN32_ERROR:<n>" line), 0 when there is none.
int win32_error_of(const std::string& out);
// The log line of a refused start: the wrong-password line for 1326 (and
// when no error is known), else what Windows said, in plain words, with its
// number.
std::string logon_refusal_line(int win32_error);

// The process id a launch printed: the last readable "PID:" line (blanks
// allowed around the number), 0 when there is none.
Pid parse_launch_pid(const std::string& out);

// The row action of a RuneLite account. UI thread; returns once the dialog
// has closed and the check has been started. The password check and the two
// live checks (the census, up to 8 s, and the sticky lock's id check, up to
// 4 s) run on a worker, so the window keeps answering; the refusals and the
// marking happen on the UI thread.
void open_runelite(LaunchContext& ctx, const std::string& user);

// The stages, in the order they run. pw_check_bg runs the password check
// and, beside it, what does not need its answer: the live checks and the
// profile folder lookup; the refusals still go in their order on the UI
// thread (wrong password, then running or locked, then already launching).
void pw_check_bg(LaunchContext& ctx, const std::string& u, const std::string& pwd);    // worker
void pw_check_done(LaunchContext& ctx, const std::string& u, const std::string& pwd,  // UI thread
                   const PasswordCheck& check, const LiveCheck& live);
void launch_bg(LaunchContext& ctx, const std::string& u, const std::string& pwd,      // worker
               const std::vector<std::string>& candidates);
// refused: the Windows error a failed launch reported (0: none).
void launch_done(LaunchContext& ctx, const std::string& u, int rc, Pid pid, int refused);  // UI thread

}  // namespace zorv
