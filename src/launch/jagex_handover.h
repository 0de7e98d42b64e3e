// Handing the Jagex Launcher over to an account: every running launcher is
// closed and a new one starts under the account's Windows user; the password
// is verified afterwards, in the background.
#pragma once

#include <string>

#include "launch/runelite_launch.h"

namespace zorv {

inline constexpr const char* kJagexLauncherPath = "C:\\Program Files (x86)\\Jagex Launcher\\JagexLauncher.exe";

// The script that starts the launcher as user (password from standard input).
std::string jagex_launch_script(const std::string& user, const std::string& launcher_path);
Command jagex_launch_command(const std::string& user, const std::string& password);

// UI thread. Returns true when a password was accepted for user in its
// dialog (the hand-over then ran, or failed with a logged error); false when
// it ended before that (launcher missing, dialog cancelled or empty).
bool switch_user(LaunchContext& ctx, const std::string& user);

// UI thread: checks, on a worker, the password last accepted by the dialog,
// only when it was accepted for this user.
void schedule_password_check(LaunchContext& ctx, const std::string& user);
void pw_check_worker(LaunchContext& ctx, const std::string& user, const std::string& password);

// Ends every running Jagex Launcher; when taskkill fails, asks once more
// elevated. Never fails.
void kill_jagex_fast(CommandRunner& runner);

// True when tasklist lists a JagexLauncher.exe process (whoever owns it).
bool launcher_running_current_session(CommandRunner& runner);

// 2.5 s after the hand-over, UI thread: the guard and the folder lock-down.
void delayed_guard(LaunchContext& ctx, const std::string& u);

// The row action of a Jagex account: switch_user, then the password check.
void jagex_row_click(LaunchContext& ctx, const std::string& user);

}  // namespace zorv
