// The log box's lines as they are shown. Names and texts from outside (a
// --launch argument, a user name, a tool's error message) may hold control
// characters; shown raw, a line break would start a second line that looks
// like one of the program's own.
#pragma once

#include <string>
#include <string_view>

namespace zorv {

// line with every control character shown as a visible escape ("\n", "\r",
// "\t", "\x1b", "\u2028" ...) except the one line break that ends it. Control
// characters are those of C0 and C1, DEL, and the line and paragraph
// separators U+2028 and U+2029. Invalid UTF-8 becomes U+FFFD.
std::string log_safe_line(std::string_view line);

}  // namespace zorv
