// `winsim reg ...`: the console tool reg.exe, for the commands the program
// runs: add, delete and query of one value.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "winsim/machine.h"
#include "winsim/tool_result.h"

namespace winsim {

// The values of a registry key ({name: {"type", "data"}}), the key named in
// any root form ("HKEY_LOCAL_MACHINE\...", "HKLM\..."), letter case aside;
// nullopt when the key does not exist. The profile list
// (HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion\ProfileList\<SID>) is
// the machine's profiles.
std::optional<ojson> registry_key_values(const Machine& m, const std::string& key);

ToolResult run_reg(const std::vector<std::string>& args);

}  // namespace winsim
