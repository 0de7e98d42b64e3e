// Text helpers over UTF-8: case folding and trimming. The one copy of each
// in the program.
#pragma once

#include <string>
#include <string_view>

namespace zorv {

// The Unicode simple lower-case mapping of one code point (U+0130 gives
// U+0069); code points without one are returned unchanged.
char32_t to_lower(char32_t cp);

// UTF-8 in, UTF-8 out: every letter that has a simple lower-case mapping is
// replaced by it (Latin with all its extensions, Greek, Cyrillic, Armenian,
// Georgian, Cherokee, full-width Latin, ...), as Windows compares account
// names without regard to case. Invalid bytes are kept as they are.
std::string to_lower(std::string_view utf8);

// A..Z to a..z, every other byte unchanged: for names that are ASCII by
// definition (key names, switches), where no allocation may happen.
constexpr char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// True for the Unicode White_Space characters: U+0009-U+000D, U+001C-U+001F
// (the C0 separators), U+0020, U+0085, U+00A0, U+1680, U+2000-U+200A,
// U+2028, U+2029, U+202F, U+205F and U+3000.
bool is_space(char32_t cp);

// Removes the white space of is_space from both ends. Invalid bytes are not
// white space; they and everything between them stay.
std::string trim(std::string_view utf8);

}  // namespace zorv
