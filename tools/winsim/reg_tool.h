// `winsim reg ...`: the console tool reg.exe, for the commands the program
// runs: add, delete and query of one value.
#pragma once

#include <string>
#include <vector>

#include "winsim/tool_result.h"

namespace winsim {

ToolResult run_reg(const std::vector<std::string>& args);

}  // namespace winsim
