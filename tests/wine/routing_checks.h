// Checks of a sandbox Wine prefix (scripts/wine_sandbox.sh) made with
// tests/wine/tool_echo.sh in winsim's place: each console tool the program
// starts by its system path reaches the Linux side with its arguments,
// standard input, output and exit status unchanged.
#pragma once

#include <string>

namespace zorv::wine_checks {

using RoutingCheckFn = void (*)(bool ok, const std::string& what, const std::string& detail);

// Runs every routing check; scratch is a folder for the checks' files.
void check_tool_routing(RoutingCheckFn check, const std::string& scratch);

}  // namespace zorv::wine_checks
