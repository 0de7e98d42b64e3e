// Administrator rights of this process: whether it holds them, and a restart
// of the program that asks Windows for them.
//
// On Windows the answer is the process token's elevation. In the sandbox it
// is ZORV_SANDBOX_ELEVATED: "0" stands for a start without the rights (a
// parent that bypassed the manifest, UAC off with a standard user); anything
// else, or unset, for a start with them.
#pragma once

#include <string>
#include <vector>

#include "core/result.h"

namespace zorv {

bool process_is_elevated();

// The argument text of the restart: each argument quoted so that the new
// process reads it back unchanged (CommandLineToArgvW's rules).
std::string restart_parameters(const std::vector<std::string>& args);

// Starts this program again with the same arguments, through the elevation
// prompt (ShellExecuteExW, verb "runas"). Fails, saying why, when the prompt
// was declined or the program could not be started. In the sandbox the new
// start is given the rights (ZORV_SANDBOX_ELEVATED=1).
Status restart_elevated(const std::vector<std::string>& args);

}  // namespace zorv
