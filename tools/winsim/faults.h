// Fault switches: `winsim fault set NAME` makes the scripts tied to NAME fail
// as Windows would (exit status 1, PowerShell's error text) until
// `winsim fault clear`. Tests and checks use them to reach failure paths end
// to end. The switches live in the file "faults" of the sandbox folder, one
// name per line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "winsim/tool_result.h"

namespace winsim {

struct FaultKind {
    std::string name;
    std::string what;   // for `winsim fault list`
    std::string error;  // the standard error of a failing script
    // The failing command's error, for the PowerShell stand-ins: its message,
    // exception type and category.
    std::string message;
    std::string exception;
    std::string category;
};

const std::vector<FaultKind>& fault_kinds();
// The failure a script tied to fault answers with, or nothing when the switch
// is off. The caller holds the sandbox lock.
std::optional<ToolResult> active_fault(const std::string& fault);

// The fault's kind when its switch is on. The caller holds the sandbox lock.
const FaultKind* fault_on(const std::string& fault);

// `winsim fault set NAME | clear [NAME] | list`
ToolResult fault_command(const std::vector<std::string>& args);

}  // namespace winsim
