// `winsim cmd`: the one use the program makes of cmd.exe, a trivial process
// that ends at once ("/c exit N"), started as a user to prove a password.
#pragma once

#include <string>
#include <vector>

#include "winsim/tool_result.h"

namespace winsim {

// cmd's switches /d, /s and /q are taken and ignored; /c runs the rest of
// the line. Only "exit [/b] [N]" is simulated: it ends with code N (0 when
// none is given). Anything else is an error (exit 1, message on stderr).
ToolResult run_cmd(const std::vector<std::string>& args);

}  // namespace winsim
