/*
 * Turns a tool name into a full path below the Windows folder and wraps it in a windowless
 * Command; with_utf8_console then adjusts such a Command for output in UTF-8.
 */
#include "core/system_tools.h"

#include "platform/text.h"
#include "platform/win_paths.h"

namespace zorv {

std::string system_tool_path(std::string_view exe) { return system_tool_path_in(windows_folder(), exe); }

std::string system_tool_path_in(const std::string& windows, std::string_view exe) {
    std::string name(exe);
    if (name.find('.') == std::string::npos) name += ".exe";
    // The lower-cased key only picks the folder; the path keeps the caller's spelling, so
    // "PowerShell" ends in \v1.0\PowerShell.exe.
    const std::string key = to_lower(name);
    const std::string& root = windows;
    if (key == "powershell.exe") return root + "\\System32\\WindowsPowerShell\\v1.0\\" + name;
    if (key == "explorer.exe") return root + "\\" + name;
    return root + "\\System32\\" + name;
}

Command system_tool_command(std::string_view exe, std::vector<std::string> args) {
    Command c;
    c.program = system_tool_path(exe);
    c.args = std::move(args);
    c.no_window = true;
    c.decoding = OutputDecoding::ConsoleCodePage;
    return c;
}

Command with_utf8_console(Command c) {
    c.utf8_console = true;
    // A command set to hand over raw bytes keeps doing so; the other decodings become UTF-8.
    if (c.decoding != OutputDecoding::Bytes) c.decoding = OutputDecoding::Utf8;
    return c;
}

}  // namespace zorv
