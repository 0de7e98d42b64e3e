// The key one Windows user is known by wherever user names are compared
// (a listing's owner cell, an account's name, a lock file's name).
#pragma once

#include <string>
#include <string_view>

namespace zorv {

// The normalised user key: trimmed, lower-cased, without its machine or
// domain prefix (only what follows the first backslash is kept, untrimmed).
std::string norm_user(std::string_view u);

}  // namespace zorv
