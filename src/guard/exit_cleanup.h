// The clean-up that outlives the program: a hidden PowerShell process that,
// for a few minutes after the window has closed, ends the surplus RuneLite
// clients of every account that has a sticky lock, keeping the locked one.
// Its script is the packaged exit_cleanup.ps1; the program sets the values
// the script reads in front of it.
#pragma once

#include <string>

#include "core/app_paths.h"
#include "core/result.h"
#include "platform/command_runner.h"

namespace zorv {

inline constexpr const char* kExitCleanupScriptName = "exit_cleanup.ps1";

// The packaged script read from beside the executable.
Result<std::string> read_exit_cleanup_body(const PackageDirs& dirs);

// The script the clean-up runs: $seconds, $interval_ms, $tasklist and
// $taskkill set (the two numbers and the tools' system paths), then body.
std::string exit_cleanup_script(const std::string& body, int seconds, int interval_ms);
// The same with the tools under the given Windows folder (%SystemRoot% of
// the machine that built it).
std::string exit_cleanup_script_in(const std::string& windows, const std::string& body, int seconds, int interval_ms);
// ps_hidden_command with the UTF-8 output prologue and that script, output
// sent to the null device.
Command exit_cleanup_command(const std::string& body, int seconds, int interval_ms);

// Reads the packaged script, starts the clean-up detached and returns at
// once; the error says why it did not start.
Status spawn_detached_cleanup(CommandRunner& runner, const PackageDirs& dirs, int seconds = 300, int interval_ms = 300);

}  // namespace zorv
