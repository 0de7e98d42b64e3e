// The registry value that hides a local user from the Windows sign-in screen:
// a REG_DWORD 0 named after the user under the Winlogon UserList key. It is
// created, moved and deleted together with the account.
#pragma once

#include <string>

#include "platform/command_runner.h"

namespace zorv {

inline constexpr const char* kSignInHidingKey =
    "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\\SpecialAccounts\\UserList";

// reg add <key> /v <name> /t REG_DWORD /d 0 /f; the name is an argument of
// its own. Output is discarded.
Command reg_add_hiding_value(const std::string& user_name);
// reg delete <key> /v <name> /f; output is discarded.
Command reg_delete_hiding_value(const std::string& user_name);

}  // namespace zorv
