// `winsim ps-standin`: what the PowerShell stand-ins (tools/winsim/ps/) ask
// of the machine. They run inside real PowerShell and call back here with
// one JSON request on standard input:
//   {"op": "new-user", "call": {"command": "New-LocalUser", "parameters": {...}}, ...the op's fields}
// and read one JSON answer from standard output:
//   {"ok": true, ...}  or  {"ok": false, "error": {"message", "exception", "category", "id"}}
// The machine's rules are those of local_accounts.h, launch_programs.h and
// the other tools, so that a recognised script and a real one meet the same
// machine. "call" is what the stand-in was called with; it is appended to
// powershell_calls.jsonl in the sandbox folder (a password never is: a
// SecureString or PSCredential is recorded by its type and user name).
#pragma once

#include <istream>
#include <string>

#include "winsim/tool_result.h"

namespace winsim {

std::string powershell_calls_file();

ToolResult run_standin_op(std::istream& in);

}  // namespace winsim
