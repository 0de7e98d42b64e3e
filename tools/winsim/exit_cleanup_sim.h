// The program's exit clean-up script, recognised by its text and run as
// PowerShell would: poll the RuneLite processes until the deadline and end
// the surplus clients of every account with a lock file.
#pragma once

#include <optional>
#include <string>

#include "winsim/tool_result.h"

namespace winsim {

// The two numbers of a clean-up script, when script is exactly one.
struct CleanupParams {
    int seconds = 0;
    int interval_ms = 0;
};
std::optional<CleanupParams> recognise_exit_cleanup(const std::string& script);

// <APPDATA_DIR>\rl_sticky as the program that started the script forms it.
std::string exit_cleanup_sticky_folder();
// One poll over the lock files in sticky_dir: returns how many processes it ended.
int exit_cleanup_poll(const std::string& sticky_dir);

// Runs the whole script when it is the clean-up script (blocks until its
// deadline); nullopt for any other script.
std::optional<ToolResult> run_exit_cleanup(const std::string& script);

}  // namespace winsim
