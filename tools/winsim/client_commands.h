// `winsim client start --user NAME --image FILE.exe` and `winsim client list`:
// stand-in clients for tests and demos.
#pragma once

#include <string>
#include <vector>

#include "winsim/tool_result.h"

namespace winsim {

ToolResult run_client_command(const std::vector<std::string>& args);

}  // namespace winsim
