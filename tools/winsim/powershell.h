// `winsim powershell <switches> -Command <script>`: Windows PowerShell as the
// program starts it.
#pragma once

#include <istream>
#include <string>
#include <vector>

#include "winsim/tool_result.h"

namespace winsim {

// args are PowerShell's own arguments (after the tool name); stdin is read
// only when the script reads a line from it.
ToolResult run_powershell(const std::vector<std::string>& args, std::istream& stdin_stream);

}  // namespace winsim
