// Starting an installed program of the simulated drive: the marker file at
// the path names the stand-in client's image, which starts as the given user
// with the program's folder as its working folder.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "winsim/machine.h"
#include "winsim/tool_result.h"

namespace winsim {

// The stand-in's PID, or nullopt with *error set (no marker, no start).
std::optional<long long> start_program_as(Machine& m, const User& user, const std::string& windows_path,
                                          std::string* error);

// Start-Process as the machine carries it out: the credential's logon and
// profile, then what the file is. A simulated console tool (cmd.exe,
// powershell.exe, ... by their system paths) is named for the caller to run
// once it has let go of the machine; an installer stand-in installs when its
// switches are in the argument text; a program marker starts its stand-in.
struct StartRequest {
    std::string file;               // Windows path
    std::string arguments;          // the argument text of the command line
    std::string working_directory;  // Windows path; empty when not given
    std::optional<std::string> user;  // the credential; none: the administrator
    std::string password;
};
struct Started {
    std::optional<long long> pid;  // the stand-in client started
    std::string tool;              // a console tool to run, with its arguments
    std::vector<std::string> tool_args;
};
// nullopt and *why, in Windows' words, when the start fails.
std::optional<Started> start_process(Machine& m, const StartRequest& r, std::string* why);

// `winsim run PATH [ARGS...]`: the program started directly by the
// administrator (the sandbox runner turns a started "C:\...exe" into this).
ToolResult run_program(const std::vector<std::string>& args);

// `winsim shellexecute VERB FILE PARAMS SHOW`: a request to the desktop
// shell, recorded in the machine state ("shell_requests"); a request for a
// simulated tool (taskkill.exe) is then carried out with the parameters.
ToolResult shell_execute(const std::vector<std::string>& args,
                         ToolResult (*dispatch)(const std::string& tool, const std::vector<std::string>& args));

}  // namespace winsim
