// Checks of the desktop shortcut seam's Windows side: the shell's own link
// object writes the .lnk, read back with the tests' reader.
#pragma once

#include <string>

namespace zorv::wine_checks {

using CheckFn = void (*)(bool ok, const std::string& what, const std::string& detail);

// Writes shortcuts into scratch (a folder) and checks what the files hold.
void check_shortcuts(CheckFn check, const std::string& scratch);

}  // namespace zorv::wine_checks
