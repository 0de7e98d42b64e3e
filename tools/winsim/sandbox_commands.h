// winsim's own subcommands, about the sandbox rather than a Windows tool.
#pragma once

#include <istream>

#include "winsim/tool_result.h"

namespace winsim {

// Removes the machine state and the simulated drives, so that the next call
// seeds a fresh machine.
ToolResult reset_sandbox();
// Seeds when needed; prints the host path of the administrator's roaming
// application-data folder, creating it.
ToolResult print_appdata();
// The same for the administrator's Desktop folder.
ToolResult print_desktop();
// Seeds when needed; prints the administrator's user name (the USERNAME of
// the program, which runs as that administrator).
ToolResult print_admin_name();
// Seeds when needed; prints the machine state.
ToolResult print_state();
// Test-only: counts one more change of the machine and prints the count.
ToolResult bump();
// Test-only: the SHA-256 of standard input, as hex.
ToolResult sha256_of_stdin(std::istream& in);

}  // namespace winsim
