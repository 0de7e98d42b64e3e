// The one writer for the files that have an exact written form: members and
// elements on lines of their own, indented, ": " between key and value, empty
// containers as "{}" / "[]", no final line break.
#pragma once

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace zorv {

using ojson = nlohmann::ordered_json;

enum class NonAscii { Escape, Keep };

// Strings escape '"', '\\', and control characters (\n, \r, \t by name, the
// rest as \u00xx); non-ASCII text is written as \uxxxx escapes (surrogate
// pairs beyond the BMP) or kept as UTF-8. The slash is never escaped.
std::string write_json_form(const ojson& value, int indent, NonAscii non_ascii);

// Writes bytes to path through a temporary file in the same folder that is
// then renamed over the old file. Throws std::runtime_error on failure.
void write_file_atomically(const std::filesystem::path& path, const std::string& bytes);

// Reads a whole file; nullopt-like failure is reported by returning false.
bool read_file(const std::filesystem::path& path, std::string& out);

}  // namespace zorv
