// The machine a fresh sandbox starts with: "ZORV-PC", the host's user as
// its administrator, four demo game accounts (two of each type), a disabled
// old account and the disabled built-in accounts.
#pragma once

#include <string>

#include "winsim/machine.h"

namespace winsim {

inline constexpr const char* kMachineName = "ZORV-PC";
// The password of every seeded account (see README.md).
inline constexpr const char* kDemoPassword = "demo123";
// Where the seed installs the Jagex Launcher (the launcher's fixed path).
inline constexpr const char* kSeededJagexLauncher = "C:\\Program Files (x86)\\Jagex Launcher\\JagexLauncher.exe";

// The host user's name made a valid Windows user name; "Admin" when there
// is none or it would clash with a seeded account.
std::string host_admin_name();

// Builds the seed and creates its files under the sandbox drive: the
// profile folders, the administrator's roaming application-data folder and
// the account type store that records the demo accounts' types.
Machine seed_machine();

// "C:\Users\<name>\AppData\Roaming"
std::string roaming_appdata_of(const std::string& user_name);

}  // namespace winsim
