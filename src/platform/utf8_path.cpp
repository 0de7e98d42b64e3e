/*
 * Passes text through char8_t strings, which std::filesystem::path always treats as UTF-8,
 * whatever the code page.
 */
#include "platform/utf8_path.h"

#include <cstdlib>

namespace zorv {

std::filesystem::path path_from_utf8(std::string_view utf8) {
    return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string path_to_utf8(const std::filesystem::path& p) {
    const std::u8string s = p.u8string();
    return std::string(reinterpret_cast<const char*>(s.data()), s.size());
}

std::string getenv_utf8(const char* name) {
#ifdef _WIN32
    // Widens the name char by char without decoding, so it must be ASCII; only the value is
    // converted to UTF-8.
    std::wstring wname(name, name + std::char_traits<char>::length(name));
    const wchar_t* v = _wgetenv(wname.c_str());
    return v ? path_to_utf8(std::filesystem::path(v)) : std::string();
#else
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
#endif
}

}  // namespace zorv
