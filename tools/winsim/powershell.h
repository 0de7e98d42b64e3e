// `winsim powershell <switches> -Command <script>`: Windows PowerShell as the
// program starts it.
#pragma once

#include <istream>
#include <string>
#include <vector>

#include "winsim/tool_result.h"

namespace winsim {

// args are PowerShell's own arguments (after the tool name). Real
// PowerShell runs the script when there is one (real_powershell.h); else the
// script is recognised, and stdin is read only when it reads from it.
ToolResult run_powershell(const std::vector<std::string>& args, std::istream& stdin_stream);

// The script answered by recognition, whether or not real PowerShell is there.
ToolResult recognise_and_answer(const std::string& script, std::istream& stdin_stream);

}  // namespace winsim
