// The sandbox tool (winsim) that stands in for the Windows tools off Windows.
#pragma once

#include <string>

namespace zorv {

// $ZORV_WINSIM, else "winsim" beside the running executable.
std::string sandbox_tool_path();

}  // namespace zorv
