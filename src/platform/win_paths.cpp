/*
 * Maps Windows paths onto the host. Off Windows, host_path places a drive path under
 * sandbox_root(), which is read from the environment on each call. windows_folder passes
 * SystemRoot through sound_windows_folder on Windows and falls back to a fixed folder when the
 * result is empty.
 */
#include "platform/win_paths.h"

#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "platform/utf8_path.h"

namespace zorv {

std::string sandbox_root() {
    auto env = [](const char* n) -> std::string {
        const char* v = std::getenv(n);
        return v ? v : "";
    };
    // A variable set to an empty string counts as unset and falls through to the next choice.
    if (!env("ZORV_SANDBOX").empty()) return env("ZORV_SANDBOX");
    if (!env("XDG_DATA_HOME").empty()) return env("XDG_DATA_HOME") + "/zorv-sandbox";
    std::string home = env("HOME").empty() ? std::string("/tmp") : env("HOME");
    return home + "/.local/share/zorv-sandbox";
}

std::string sound_windows_folder(const std::string& value) {
    std::string v = value;
    while (v.size() > 3 && v.back() == '\\') v.pop_back();
    const bool drive = v.size() >= 3 && ((v[0] >= 'A' && v[0] <= 'Z') || (v[0] >= 'a' && v[0] <= 'z')) &&
                       v[1] == ':' && v[2] == '\\';
    // A bare drive root is refused: "C:\\\" is stripped to "C:\", whose size is 3.
    if (!drive || v.size() == 3) return {};
    // Starts after the drive prefix, because its own colon is among the refused characters.
    for (size_t i = 3; i < v.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(v[i]);
        if (c < 0x20 || c == 0x7F || std::string_view("\"%<>|?*/:").find(static_cast<char>(c)) != std::string_view::npos)
            return {};
    }
    // Every part between backslashes is a real name: not empty, not "." or "..".
    size_t start = 3;
    while (start <= v.size()) {
        size_t end = v.find('\\', start);
        if (end == std::string::npos) end = v.size();
        const std::string_view part(v.data() + start, end - start);
        // "C:\a\\b" yields the parts "a" and "", so it is refused here.
        if (part.empty() || part == "." || part == "..") return {};
        start = end + 1;
    }
    return v;
}

std::string windows_folder() {
#ifdef _WIN32
    std::string root = sound_windows_folder(getenv_utf8("SystemRoot"));
    return root.empty() ? std::string("C:\\Windows") : root;
#else
    return "C:\\Windows";
#endif
}

std::string host_path(const std::string& windows_path) {
#ifdef _WIN32
    return windows_path;
#else
    const std::string& p = windows_path;
    bool drive = p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
    if (!drive) return p;
    std::string rest = p.substr(2);
    for (char& c : rest)
        if (c == '\\') c = '/';
    char letter = static_cast<char>(p[0] >= 'a' ? p[0] - 'a' + 'A' : p[0]);
    std::string out = sandbox_root() + "/" + std::string(1, letter);
    // "c:x" has no separator after the colon, so one is added: "<sandbox>/C/x".
    if (!rest.empty() && rest[0] != '/') out += '/';
    return out + rest;
#endif
}

}  // namespace zorv
