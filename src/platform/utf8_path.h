// UTF-8 text and file-system paths. On Windows a std::filesystem::path built
// from a narrow string, or turned back into one, uses the ANSI code page, so
// an Arabic user folder would be garbled; these keep UTF-8 on both sides.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zorv {

std::filesystem::path path_from_utf8(std::string_view utf8);
std::string path_to_utf8(const std::filesystem::path& p);
// The environment variable as UTF-8; empty when unset.
std::string getenv_utf8(const char* name);

}  // namespace zorv
