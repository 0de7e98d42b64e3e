// The two helpers of a row for an account's RuneLite: the Dink plugin import
// (the packaged import text onto the clipboard, the account's RuneLite window
// to the front, "::dinkimport" typed into its chat) and the account's
// screenshots folder opened in Explorer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/pid.h"
#include "platform/clipboard.h"
#include "platform/command_runner.h"
#include "platform/keyboard.h"
#include "platform/window_focus.h"
#include "core/ui_port.h"

namespace zorv {

inline constexpr const char* kDinkImportsFile = "dinkimports.txt";
// A larger file is refused as not being an import text (one is a few KB).
inline constexpr std::size_t kDinkImportsMaxBytes = 1u << 20;

// What the import needs from the rest of the program.
struct DinkImportDeps {
    UiPort* ui = nullptr;
    CommandRunner* runner = nullptr;
    ClipboardAccess* clipboard = nullptr;  // null: only the PowerShell way is tried
    WindowFocus* focus = nullptr;
    // Types the keys (SendInput on Windows); null or unavailable: the keys
    // cannot be sent.
    KeyboardFacility* keyboard = nullptr;
    // The packaged file's path, or empty when it is not found.
    std::function<std::string(const std::string& fname)> find_packaged_file;
    // The census: the account's RuneLite process ids.
    std::function<std::vector<Pid>(const std::string& username)> list_runelite_pids;
    // The account's sticky process id, 0 when none.
    std::function<Pid(const std::string& username)> read_sticky_pid;
    std::function<void(double seconds)> sleep;
};

// The key groups typed into RuneLite's chat, in order: Enter, the text
// "::dinkimport", Enter, 80 ms apart. Right before each group, and 300 ms
// after the last, the window in front must still be RuneLite's; when it is
// not, nothing more is typed and the import is not reported as applied.
struct DinkKeyGroup {
    const char* shown;  // as the log names it
    bool text;          // typed as text, else pressed as a key
    const char* keys;
};
inline constexpr DinkKeyGroup kDinkKeyGroups[] = {
    {"Enter", false, "enter"}, {"::dinkimport", true, "::dinkimport"}, {"Enter", false, "enter"}};
inline constexpr double kDinkKeyPauseS = 0.08;
inline constexpr double kDinkConfirmPauseS = 0.3;

// Runs on a background worker. Every refusal is one native error box
// (handed to the UI thread); success is one log line, and so is an import
// stopped because another window came to the front.
void dink_imports_for_user(const std::string& username, const DinkImportDeps& deps);

// The process to type into: the sticky id when the census holds it, else
// the largest id of the census; 0 for an empty census.
Pid choose_runelite_pid(const std::vector<Pid>& census, Pid sticky_pid);

// The PowerShell script that sets the clipboard when the program cannot. It
// holds no outside value: the text arrives on standard input.
std::string dink_clipboard_script();

// The log line of an import stopped before a key group because another
// window was in front; typed: the groups typed before (0 to 2), or all of
// them (3) when the window in front changed right after the last one.
std::string dink_stopped_line(const std::string& user, std::size_t typed);

// What the folder icon needs.
struct ScreenshotsDeps {
    UiPort* ui = nullptr;
    CommandRunner* runner = nullptr;
    // The account's real profile folder (a Windows path).
    std::function<std::string(const std::string& username)> user_home_dir;
    // Whether a Windows path names an existing folder (through host_path by default).
    std::function<bool(const std::string& windows_path)> is_folder;
};

// The candidate folders below a profile folder, in the order they are tried.
std::vector<std::string> screenshots_folder_candidates(const std::string& home_dir);

// Runs on the UI thread. True when Explorer was started on a folder;
// otherwise shows "Folder not found" (nothing for an empty name).
bool open_runelite_screenshots_folder(const std::string& target_username, const ScreenshotsDeps& deps);

}  // namespace zorv
