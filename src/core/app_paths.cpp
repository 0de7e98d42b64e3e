#include "core/app_paths.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <nlohmann/json.hpp>

#include "platform/file_io.h"
#include "core/json_read.h"
#include "platform/text.h"
#include "platform/utf8.h"
#include "platform/user_folders.h"
#include "platform/utf8_path.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace zorv {

namespace fs = std::filesystem;

std::string appdata_dir_from_env() {
    const std::string a = roaming_appdata_folder();
    fs::path base = !a.empty() ? path_from_utf8(a) : fs::path(".");
    return path_to_utf8(base / "ZorvLauncher");
}

std::string running_exe_path() {
#ifdef _WIN32
    wchar_t buf[MAX_PATH * 4];
    DWORD n = GetModuleFileNameW(nullptr, buf, static_cast<DWORD>(std::size(buf)));
    if (n == 0 || n >= std::size(buf)) return {};
    return path_to_utf8(fs::path(std::wstring(buf, n)));
#else
    std::error_code ec;
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : path_to_utf8(p);
#endif
}

static std::string exe_dir() {
    const std::string exe = running_exe_path();
    return exe.empty() ? std::string() : path_to_utf8(path_from_utf8(exe).parent_path());
}

PackageDirs package_dirs_from_process(const std::string& appdata_dir) {
    PackageDirs d;
    d.exe_dir = exe_dir();
    d.appdata_dir = appdata_dir;
    return d;
}

std::string resource_path(const PackageDirs& dirs, const std::string& relative_path) {
    if (dirs.exe_dir.empty()) return {};
    return path_to_utf8(path_from_utf8(dirs.exe_dir) / path_from_utf8(relative_path));
}

std::string find_packaged_file(const PackageDirs& dirs, const std::string& fname) {
    for (const std::string* dir : {&dirs.exe_dir, &dirs.appdata_dir}) {
        if (dir->empty()) continue;
        fs::path p = path_from_utf8(*dir) / path_from_utf8(fname);
        std::error_code ec;
        // With the error code, a folder that cannot be read counts as holding no such file instead
        // of throwing, and the search goes on.
        if (fs::is_regular_file(p, ec)) return path_to_utf8(p);
    }
    return {};
}

InstallSettings parse_install_settings(const std::string& json_text) {
    InstallSettings s;
    const std::optional<nlohmann::ordered_json> doc = parse_json_bounded(json_text);
    if (!doc || !doc->is_object()) return s;
    // A member of another type, such as a number or null, reads as if it were missing, since
    // get<std::string>() would throw on it.
    auto get = [&](const char* key) {
        auto it = doc->find(key);
        return (it != doc->end() && it->is_string()) ? it->get<std::string>() : std::string();
    };
    s.community_link_1 = get("community_link_1");
    s.community_link_2 = get("community_link_2");
    s.webhook_url = get("webhook_url");
    return s;
}

bool is_web_link(std::string_view url) {
    if (!utf8_valid(url)) return false;
    // Bytes from 0x80 up pass here, having been checked as UTF-8 above.
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7F) return false;
    const std::string lower = to_lower(url);
    size_t rest = 0;
    if (lower.starts_with("https://")) rest = 8;
    else if (lower.starts_with("http://")) rest = 7;
    else return false;
    // A host must follow: not empty, not another slash or a backslash.
    return rest < url.size() && std::string_view("/\\?#@").find(url[rest]) == std::string_view::npos;
}

namespace {

// Why the settings' text cannot be used; empty when it can.
std::string settings_problem(FileRead r, const std::string& text) {
    if (r != FileRead::Ok) return file_read_problem(r, kSettingsSizeLimit);
    const std::optional<nlohmann::ordered_json> doc = parse_json_bounded(text);
    if (!doc) return "it is not valid JSON";
    if (!doc->is_object()) return "it does not hold a JSON object";
    return {};
}

std::string set_aside_settings(const std::string& path, const std::string& why) {
    const std::string head = "[WARN] " + path + " was damaged (" + why +
                             "): the community links and the duplicate alerts are off.";
    try {
        const std::filesystem::path copy = move_to_numbered_copy(path_from_utf8(path), ".damaged");
        return head + " It is kept as " + path_to_utf8(copy) + "\n";
    } catch (const std::exception& e) {
        return head + " It could not be set aside: " + e.what() + "\n";
    }
}

}  // namespace

InstallSettings load_install_settings(const PackageDirs& dirs, std::string* note) {
    const std::string path = find_packaged_file(dirs, kSettingsFileName);
    if (path.empty()) return {};
    std::string text;
    const FileRead r = read_file_within(path_from_utf8(path), kSettingsSizeLimit, text);
    if (r == FileRead::Missing) return {};
    if (const std::string why = settings_problem(r, text); !why.empty()) {
        const std::string line = set_aside_settings(path, why);
        if (note) *note = line;
        return {};
    }
    return parse_install_settings(text);
}

}  // namespace zorv
