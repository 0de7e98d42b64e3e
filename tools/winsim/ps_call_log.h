// An opt-in record of the sandbox's PowerShell calls, for the measuring
// scripts: with ZORV_WINSIM_PS_LOG naming a file, every `winsim powershell`
// runs in a child process and, when it has ended, one line is appended to
// that file:
//   <start, ms since the epoch> <duration ms> <exit code> <real|recognised>
// Without the variable nothing changes (winsim becomes PowerShell itself).
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace winsim {

// The file named by ZORV_WINSIM_PS_LOG; none when it is unset or empty.
std::optional<std::string> ps_call_log_file();

// Runs call (which writes the tool's output and returns its exit code) in a
// child process, waits for it and appends its line to log_file. Returns the
// child's exit code (128 + the signal when a signal ended it).
int run_logged(const std::string& log_file, const std::function<int()>& call);

}  // namespace winsim
