#include "launch/dink_import.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <optional>
#include <system_error>

#include "platform/file_io.h"
#include "platform/text.h"
#include "platform/utf8.h"
#include "platform/utf8_path.h"
#include "platform/win_paths.h"
#include "core/ps_command.h"
#include "core/system_tools.h"

namespace zorv {

namespace {

constexpr double kPowerShellTimeout = 8.0;
constexpr double kFocusPause = 0.15;

// One import at a time in the process: two of them would share the one
// clipboard and the one foreground window, and could paste one account's
// text or type into the other's window.
std::mutex& import_mutex() {
    static std::mutex m;
    return m;
}

struct Box {
    std::string title;
    std::string text;
};

const char* const kFocusFailedText = "مش قادر أعمل Focus على RuneLite.\nافتحه قدامك وجرب تاني.";

// The packaged text, or the box that refuses it.
struct ImportText {
    std::string text;
    std::optional<Box> refusal;
};

ImportText read_import_text(const std::string& path) {
    const auto refuse = [](const std::string& why) {
        return ImportText{{}, Box{"Read error", std::string("مش قادر أقرا ") + kDinkImportsFile + "\n" + why}};
    };
    std::error_code ec;
    const auto size = std::filesystem::file_size(path_from_utf8(path), ec);
    if (!ec && size > kDinkImportsMaxBytes)
        return refuse("the file is " + std::to_string(size) + " bytes; an import text is at most " +
                      std::to_string(kDinkImportsMaxBytes) + " bytes");
    std::string bytes;
    if (!read_file(path_from_utf8(path), bytes)) return refuse("cannot read " + path);
    if (bytes.size() > kDinkImportsMaxBytes) return refuse("the file grew past " + std::to_string(kDinkImportsMaxBytes) + " bytes");
    for (size_t i = 0; i < bytes.size();) {
        const size_t n = utf8_sequence_length(bytes, i);
        if (n == 0) return refuse("it is not UTF-8 text (invalid byte at offset " + std::to_string(i) + ")");
        i += n;
    }
    // Editors on Windows may start the file with a byte-order mark; it is no
    // part of the text the plugin reads.
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
    return {trim(bytes), std::nullopt};
}

void set_clipboard(const DinkImportDeps& deps, const std::string& text) {
    if (deps.clipboard && deps.clipboard->set_text(text)) return;
    if (!deps.runner) return;
    Command c = ps_bypass_command(dink_clipboard_script());
    c.stdin_data = text;
    c.capture = false;
    c.timeout_s = kPowerShellTimeout;
    deps.runner->run(c);  // a failure of this second way is not reported
}

// A process id the window-focus functions can take.
bool is_window_pid(Pid p) { return p > 0 && p <= static_cast<Pid>(UINT32_MAX); }

std::vector<Pid> window_pids(std::vector<Pid> pids) {
    std::erase_if(pids, [](Pid p) { return !is_window_pid(p); });
    return pids;
}

// What the steps from the clipboard to the keys came to: a box when one
// refuses, a log line when the typing was stopped.
struct Handed {
    std::optional<Box> refusal;
    std::string stopped;
};

// Each group goes right after a check that RuneLite's window is in front,
// with no process start in between, so a window raised meanwhile gets at
// most the group typed in the moment after the check.
Handed type_key_groups(const std::string& u, std::uint32_t pid, const DinkImportDeps& deps) {
    KeyboardFacility* kb = deps.keyboard;
    if (!kb || !kb->available()) return {Box{"SendKeys error", "No keyboard to type with on this desktop."}, {}};
    for (std::size_t i = 0; i < std::size(kDinkKeyGroups); ++i) {
        if (i && deps.sleep) deps.sleep(kDinkKeyPauseS);
        if (deps.focus->foreground_window_pid() != pid)
            return {Box{"Focus failed", kFocusFailedText}, dink_stopped_line(u, i)};
        const DinkKeyGroup& g = kDinkKeyGroups[i];
        if (Status sent = g.text ? kb->type_text(g.keys) : kb->press(g.keys); !sent)
            return {Box{"SendKeys error", sent.error()}, {}};
    }
    // Keys wait in the input queue until the window in front reads them (a
    // busy client may take a while): a window raised in that time may have
    // had the last Enter.
    if (deps.sleep) deps.sleep(kDinkConfirmPauseS);
    if (deps.focus->foreground_window_pid() != pid)
        return {std::nullopt, dink_stopped_line(u, std::size(kDinkKeyGroups))};
    return {};
}

Handed hand_over(const std::string& u, const std::string& text, const DinkImportDeps& deps) {
    std::lock_guard<std::mutex> lock(import_mutex());
    // The clipboard first: it holds the text even when a later step refuses.
    set_clipboard(deps, text);

    const std::vector<Pid> census = window_pids(deps.list_runelite_pids ? deps.list_runelite_pids(u) : std::vector<Pid>{});
    if (census.empty()) return {Box{"RuneLite", "RuneLite مش شغال لليوزر: " + u}, {}};
    const Pid sticky = deps.read_sticky_pid ? deps.read_sticky_pid(u) : 0;
    const auto pid = static_cast<std::uint32_t>(choose_runelite_pid(census, is_window_pid(sticky) ? sticky : 0));

    if (!deps.focus || !deps.focus->focus_window_for_pid(pid)) return {Box{"Focus failed", kFocusFailedText}, {}};
    if (deps.sleep) deps.sleep(kFocusPause);
    return type_key_groups(u, pid, deps);
}

std::string join_windows_path(std::string dir, const std::string& rest) {
    while (dir.size() > 3 && dir.back() == '\\') dir.pop_back();  // keep "C:\" whole
    if (!dir.empty() && dir.back() != '\\') dir += '\\';
    return dir + rest;
}

bool host_folder_exists(const std::string& windows_path) {
    std::error_code ec;
    return std::filesystem::is_directory(path_from_utf8(host_path(windows_path)), ec);
}

}  // namespace

Pid choose_runelite_pid(const std::vector<Pid>& census, Pid sticky_pid) {
    if (census.empty()) return 0;
    if (sticky_pid != 0 && std::find(census.begin(), census.end(), sticky_pid) != census.end()) return sticky_pid;
    return *std::max_element(census.begin(), census.end());
}

std::string dink_clipboard_script() {
    return "$__zin = New-Object System.IO.StreamReader([Console]::OpenStandardInput(), "
           "(New-Object System.Text.UTF8Encoding $false)); "
           "Set-Clipboard -Value $__zin.ReadToEnd()";
}

std::string dink_stopped_line(const std::string& user, std::size_t typed) {
    if (typed >= std::size(kDinkKeyGroups))
        return "[ERROR] Dink import for " + user + " not confirmed: another window came to the front as the last " +
               kDinkKeyGroups[typed - 1].shown + " was typed; it may have gone to that window.\n";
    std::string what = "before anything was typed";
    if (typed > 0) {
        what = "after ";
        for (std::size_t i = 0; i < typed; ++i)
            what += std::string(i ? " and " : "") + kDinkKeyGroups[i].shown;
        what += typed > 1 ? " were typed; nothing more was typed" : " was typed; nothing more was typed";
    }
    return "[ERROR] Dink import for " + user + " stopped: another window came to the front " + what + ".\n";
}

void dink_imports_for_user(const std::string& username, const DinkImportDeps& deps) {
    const std::string u = trim(username);
    if (u.empty()) return;
    const auto box = [&](const Box& b) {
        if (deps.ui) deps.ui->native_box(NativeBox::Error, b.title, b.text);
    };

    const std::string path = deps.find_packaged_file ? deps.find_packaged_file(kDinkImportsFile) : std::string();
    if (path.empty()) return box({"Missing file", std::string(kDinkImportsFile) + " مش موجود جنب البرنامج."});
    const ImportText imported = read_import_text(path);
    if (imported.refusal) return box(*imported.refusal);
    if (imported.text.empty()) return box({"Empty", std::string(kDinkImportsFile) + " فاضي."});

    // The box is shown after the lock is let go, so an import waiting for it
    // does not wait for the user to dismiss another one's box.
    const Handed handed = hand_over(u, imported.text, deps);
    if (!handed.stopped.empty() && deps.ui) deps.ui->log(handed.stopped);
    if (handed.refusal) return box(*handed.refusal);
    if (!handed.stopped.empty()) return;
    if (deps.ui) deps.ui->log("[OK] Dink Imports applied for " + u + "\n");
}

std::vector<std::string> screenshots_folder_candidates(const std::string& home_dir) {
    if (home_dir.empty()) return {};
    return {join_windows_path(home_dir, ".runelite\\screenshots"), join_windows_path(home_dir, "Pictures\\RuneLite")};
}

bool open_runelite_screenshots_folder(const std::string& target_username, const ScreenshotsDeps& deps) {
    const std::string u = trim(target_username);
    if (u.empty()) return false;
    const std::string home = deps.user_home_dir ? deps.user_home_dir(u) : std::string();
    for (const std::string& folder : screenshots_folder_candidates(home)) {
        const bool exists = deps.is_folder ? deps.is_folder(folder) : host_folder_exists(folder);
        if (!exists || !deps.runner) continue;
        if (deps.runner->start_detached(system_tool_command("explorer.exe", {folder}))) return true;
    }
    if (deps.ui) deps.ui->native_box(NativeBox::Error, "Folder not found", "Couldn't find screenshots folder for: " + u);
    return false;
}

}  // namespace zorv
