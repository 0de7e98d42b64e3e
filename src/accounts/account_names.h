// Which account names Windows would refuse as local user names. Checked before
// anything runs, so a refused name never leaves a half-made account behind.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zorv {

inline constexpr size_t kMaxWindowsUserNameLength = 20;  // UTF-16 code units

// Nothing when Windows accepts name as a user name; otherwise the rule it
// breaks, as one sentence for the user. name is already trimmed.
std::optional<std::string> windows_name_problem(std::string_view name);

}  // namespace zorv
