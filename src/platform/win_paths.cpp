#include "platform/win_paths.h"

#include <cstdlib>
#include <filesystem>

namespace zorv {

std::string sandbox_root() {
    auto env = [](const char* n) -> std::string {
        const char* v = std::getenv(n);
        return v ? v : "";
    };
    if (!env("ZORV_SANDBOX").empty()) return env("ZORV_SANDBOX");
    if (!env("XDG_DATA_HOME").empty()) return env("XDG_DATA_HOME") + "/zorv-sandbox";
    std::string home = env("HOME").empty() ? std::string("/tmp") : env("HOME");
    return home + "/.local/share/zorv-sandbox";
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
    if (!rest.empty() && rest[0] != '/') out += '/';
    return out + rest;
#endif
}

}  // namespace zorv
