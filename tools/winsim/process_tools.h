// `tasklist` and `taskkill` as Windows prints and answers them, over the
// sandbox's process table.
#pragma once

#include <string>
#include <vector>

#include "winsim/machine.h"
#include "winsim/tool_result.h"

namespace winsim {

inline constexpr const char* kNoTasksLine = "INFO: No tasks are running which match the specified criteria.\r\n";

ToolResult run_tasklist(const std::vector<std::string>& args, const Machine& m);
ToolResult run_taskkill(const std::vector<std::string>& args, Machine& m);

// The verbose CSV listing of the RuneLite processes, as
// `tasklist /v /fo csv /fi "IMAGENAME eq RuneLite.exe"` prints it.
std::string runelite_verbose_listing(const Machine& m);

}  // namespace winsim
