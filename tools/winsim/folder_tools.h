// attrib and icacls on the simulated drive: they change the attributes and
// permission entries that the machine state records for a folder.
#pragma once

#include <string>
#include <vector>

#include "winsim/machine.h"
#include "winsim/tool_result.h"

namespace winsim {

ToolResult run_attrib(const std::vector<std::string>& args);
ToolResult run_icacls(const std::vector<std::string>& args);

// The record of a folder (made with its starting permissions when the
// folder has none yet): {"path", "attributes": [..], "inheritance": bool,
// "inherited": [{"sid","name","rights"}], "explicit": [..]}.
ojson& folder_record(Machine& m, const std::string& windows_path);

}  // namespace winsim
