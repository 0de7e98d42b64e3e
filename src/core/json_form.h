// The one writer for the files that have an exact written form: members and
// elements on lines of their own, indented, ": " between key and value, empty
// containers as "{}" / "[]", no final line break.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace zorv {

using ojson = nlohmann::ordered_json;

enum class NonAscii { Escape, Keep };

// Strings escape '"', '\\', and control characters (\n, \r, \t by name, the
// rest as \u00xx); non-ASCII text is written as \uxxxx escapes (surrogate
// pairs beyond the BMP) or kept as UTF-8. The slash is never escaped.
std::string write_json_form(const ojson& value, int indent, NonAscii non_ascii);

// The one-line form: ", " between members and elements, ": " between key and
// value, no line break at the end ({"pid": 123}).
std::string write_json_line(const ojson& value, NonAscii non_ascii);

}  // namespace zorv
