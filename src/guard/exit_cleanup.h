// The clean-up that outlives the program: a hidden PowerShell process that,
// for a few minutes after the window has closed, ends the surplus RuneLite
// clients of every account that has a sticky lock, keeping the locked one.
#pragma once

#include <string>

#include "platform/command_runner.h"

namespace zorv {

// The script; the two numbers are the only values in it.
std::string exit_cleanup_script(int seconds, int interval_ms);
// The same with the tools under the given Windows folder (%SystemRoot% of
// the machine that built it).
std::string exit_cleanup_script_in(const std::string& windows, int seconds, int interval_ms);
// ps_hidden_command with the UTF-8 output prologue and that script, output
// sent to the null device.
Command exit_cleanup_command(int seconds, int interval_ms);

// Starts the clean-up detached and returns at once; false when it could not
// be started (nothing else is reported).
bool spawn_detached_cleanup(CommandRunner& runner, int seconds = 300, int interval_ms = 300);

}  // namespace zorv
