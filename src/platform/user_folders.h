// Folders of the user who runs the program.
#pragma once

#include <string>

namespace zorv {

// The per-user roaming application-data folder: $APPDATA when it is set and
// not empty. Otherwise, on Windows, empty (the caller decides what to use);
// off Windows the sandbox administrator's roaming folder as a host path, so
// that the program started directly finds the same files as through
// scripts/run; empty when the sandbox cannot name it.
std::string roaming_appdata_folder();

// The name of the user who runs the program: $USERNAME as set. Off Windows,
// when it is unset, the sandbox administrator's name (the program runs as
// that administrator there); empty when the sandbox cannot name it.
std::string current_user_name();

}  // namespace zorv
