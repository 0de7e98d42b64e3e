// Hiding and locking down an account's profile folder: only the account's
// user, the administrator running the program and the local system account
// keep access, and the folder is hidden from Explorer's normal view.
#pragma once

#include <string>
#include <vector>

#include "platform/command_runner.h"
#include "core/app_paths.h"  // AUTO_HIDE_PROFILE_FOLDER

namespace zorv {

// The environment variable USERNAME, trimmed; empty when unset.
std::string current_windows_user();

// "C:\Users\<username>", the name put in as passed.
std::string profile_folder_of(const std::string& username);

// True when username can stand as the last part of "C:\Users\<username>"
// without pointing anywhere else: not empty, not "." or "..", no "\", "/",
// ":", no wildcard or other character Windows refuses in a file name, and not
// made only of dots and blanks (Windows drops those at the end of a path, so
// "C:\Users\ ." would be "C:\Users" itself).
bool is_plain_folder_name(const std::string& username);

// The attrib / icacls commands that lock the folder of username down, given
// the owner's name; empty when the name is not a plain folder name. Groups are
// named by SID, so the commands work on Windows in every language.
std::vector<Command> profile_lockdown_commands(const std::string& username, const std::string& owner);

// Hides and locks down the folder when it exists. Never fails and reports
// nothing: a command that cannot be started ends the sequence silently.
void hide_profile_folder(CommandRunner& runner, const std::string& username);

}  // namespace zorv
