#include "accounts/account_shortcut.h"

#include <filesystem>
#include <system_error>

#include "platform/text.h"
#include "platform/utf8_path.h"
#include "platform/windows_cmdline.h"

namespace zorv {

namespace {

bool is_device_name(const std::string& name) {
    const std::string base = to_lower(name.substr(0, name.find('.')));
    for (const char* d : {"con", "prn", "aux", "nul"})
        if (base == d) return true;
    return base.size() == 4 && (base.starts_with("com") || base.starts_with("lpt")) && base[3] >= '1' &&
           base[3] <= '9';
}

// Always in double quotes, read back unchanged by CommandLineToArgvW.
std::string quoted_arg(const std::string& arg) {
    const std::string q = quote_windows_arg(arg);
    if (q.starts_with('"')) return q;
    size_t backslashes = 0;
    while (backslashes < arg.size() && arg[arg.size() - 1 - backslashes] == '\\') ++backslashes;
    return '"' + arg + std::string(backslashes, '\\') + '"';
}

// The folder of a full path, Windows' or the host's ("C:\\" for a file at a
// drive's root).
std::string folder_of(const std::string& path) {
    const size_t at = path.find_last_of("\\/");
    if (at == std::string::npos) return {};
    std::string folder = path.substr(0, at);
    if (folder.empty() || folder.back() == ':') folder += path[at];
    return folder;
}

}  // namespace

std::string shortcut_file_name(const std::string& account) {
    std::string name;
    for (char c : account) {
        const auto u = static_cast<unsigned char>(c);
        const bool bad = u < 0x20 || u == 0x7F || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos;
        name += bad ? '_' : c;
    }
    while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
    if (name.empty()) name = "_";
    if (is_device_name(name)) name += '_';
    name += ".lnk";
    return name;
}

ShortcutFields account_shortcut(const std::string& account, const std::string& exe_path) {
    ShortcutFields s;
    s.target = exe_path;
    s.arguments = "--launch " + quoted_arg(account);
    s.working_dir = folder_of(exe_path);
    s.icon_path = exe_path;
    s.icon_index = 0;
    s.description = "Start " + account + " with Zorv Launcher";
    return s;
}

Result<std::string> account_shortcut_path(const std::string& account) {
    Result<std::string> desktop = desktop_folder();
    if (!desktop) return desktop;
    return path_to_utf8(path_from_utf8(*desktop) / path_from_utf8(shortcut_file_name(account)));
}

Result<std::string> create_account_shortcut(const std::string& account, const std::string& exe_path) {
    if (exe_path.empty()) return fail("The program's own path is not known");
    Result<std::string> path = account_shortcut_path(account);
    if (!path) return path;
    if (Status s = write_shortcut(*path, account_shortcut(account, exe_path)); !s) return s.error_value();
    return path;
}

bool has_account_shortcut(const std::string& account) {
    Result<std::string> path = account_shortcut_path(account);
    std::error_code ec;
    return path && std::filesystem::is_regular_file(path_from_utf8(*path), ec);
}

Status remove_account_shortcut(const std::string& account) {
    Result<std::string> path = account_shortcut_path(account);
    if (!path) return path.error_value();
    return remove_shortcut(*path);
}

void create_shortcut_for_row(UiPort& ui, const std::string& account, const std::string& exe_path) {
    Result<std::string> path = create_account_shortcut(account, exe_path);
    if (path) ui.log("[OK] Desktop shortcut for '" + account + "' created.\n");
    else ui.log("[ERROR] Desktop shortcut for '" + account + "' not created: " + path.error() + "\n");
}

void offer_shortcut_update(UiPort& ui, const std::string& old_name, const std::string& new_name,
                           const std::string& exe_path) {
    if (!has_account_shortcut(old_name)) return;
    if (!ui.ask_yes_no("Desktop shortcut", "'" + old_name + "' has a desktop shortcut. Update it to start '" +
                                               new_name + "'?"))
        return;
    Result<std::string> made = create_account_shortcut(new_name, exe_path);
    if (!made) {
        ui.log("[ERROR] Desktop shortcut for '" + new_name + "' not created: " + made.error() + "\n");
        return;
    }
    if (shortcut_file_name(old_name) != shortcut_file_name(new_name)) {
        if (Status s = remove_account_shortcut(old_name); !s) {
            ui.log("[WARN] Desktop shortcut for '" + old_name + "' left: " + s.error() + "\n");
            return;
        }
    }
    ui.log("[OK] Desktop shortcut updated for '" + new_name + "'.\n");
}

void drop_account_shortcut(UiPort& ui, const std::string& account) {
    if (!has_account_shortcut(account)) return;
    if (Status s = remove_account_shortcut(account); !s)
        ui.log("[WARN] Desktop shortcut for '" + account + "' left: " + s.error() + "\n");
}

}  // namespace zorv
