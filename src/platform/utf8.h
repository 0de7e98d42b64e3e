// UTF-8 text: validation, repair and code points. The one decoder of the
// program; everything that reads UTF-8 byte by byte goes through it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zorv {

// Length of the valid UTF-8 sequence that starts at s[i], or 0 when none
// does (stray continuation bytes, truncated or overlong sequences,
// surrogates, values above U+10FFFF).
size_t utf8_sequence_length(std::string_view s, size_t i);
// The code point of the valid sequence of length len at s[i].
char32_t utf8_decode(std::string_view s, size_t i, size_t len);

bool utf8_valid(std::string_view bytes);
// Valid UTF-8 is returned unchanged; each invalid byte becomes U+FFFD.
std::string repair_utf8(std::string_view bytes);
// Valid UTF-8 is returned unchanged; invalid bytes are dropped.
std::string utf8_drop_invalid(std::string_view bytes);

// Code points of UTF-8 text; an invalid byte becomes U+FFFD.
std::u32string utf8_to_u32(std::string_view utf8);
std::string u32_to_utf8(const std::u32string& text);
std::string u32_to_utf8(char32_t ch);

}  // namespace zorv
