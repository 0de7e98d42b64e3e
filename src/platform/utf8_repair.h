// Repairing byte strings that should be UTF-8 but may not be (a child's output).
#pragma once

#include <string>
#include <string_view>

namespace zorv {

// Valid UTF-8 is returned unchanged; each byte that does not start or continue
// a valid sequence (stray continuation bytes, truncated or overlong sequences,
// surrogates, values above U+10FFFF) becomes U+FFFD. Never fails.
std::string repair_utf8(std::string_view bytes);

}  // namespace zorv
