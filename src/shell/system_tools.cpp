/*
 * Builds a tool's full path under windows_folder(), with two names sent to folders of their own.
 */
#include "shell/system_tools.h"

#include "platform/text.h"
#include "platform/win_paths.h"

namespace zorv {

std::string system_tool_path(std::string_view exe) {
    std::string name(exe);
    if (!to_lower(name).ends_with(".exe")) name += ".exe";
    // Used for comparing only; the path keeps the caller's spelling, so "CMD" ends in
    // \System32\CMD.exe.
    const std::string key = to_lower(name);
    const std::string root = windows_folder();
    if (key == "powershell.exe") return root + "\\System32\\WindowsPowerShell\\v1.0\\" + name;
    if (key == "explorer.exe") return root + "\\" + name;
    return root + "\\System32\\" + name;
}

}  // namespace zorv
