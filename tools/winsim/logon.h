// Starting something as a local user of the simulated machine: the
// credential check of Start-Process -Credential, and the profile Windows
// loads (and creates on first use) for the user.
#pragma once

#include <string>
#include <vector>

#include "winsim/machine.h"
#include "winsim/tool_result.h"

namespace winsim {

// The user named, when password is its password and it may log on.
// Otherwise nullptr and why, in Windows' words.
User* logon_user(Machine& m, const std::string& name, const std::string& password, std::string& why);

// The user's profile folder (a Windows path), created with its profile-list
// entry when the user has none yet, as Windows does when a process first
// starts with the user's credentials.
std::string load_user_profile(Machine& m, const User& u);

// The recorded profile folder of a SID, or empty.
std::string profile_path_of(const Machine& m, const std::string& sid);

// Start-Process's error record, as PowerShell writes it to standard error.
std::string start_process_error(const std::string& reason);

// Windows' text of an error a start can fail with (empty for one the
// sandbox does not give), and the error of such a text (0 when unknown).
std::string windows_error_text(int code);
int windows_error_of(const std::string& text);

// `winsim logon-refusal NAME CODE`: starts with NAME's credential fail with
// the Windows error CODE even when the password is right (0 ends that).
ToolResult logon_refusal_command(const std::vector<std::string>& args);

}  // namespace winsim
