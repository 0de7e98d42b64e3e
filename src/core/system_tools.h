// The Windows tools the program starts, each named by its full path in the
// system folder, so that a program of the same name in the program's own
// folder, the working folder or on PATH is never run in its place.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/command_runner.h"

namespace zorv {

// "powershell.exe" -> <Windows>\System32\WindowsPowerShell\v1.0\powershell.exe,
// "explorer.exe"   -> <Windows>\explorer.exe,
// any other tool   -> <Windows>\System32\<exe> ("tasklist.exe", "taskkill.exe",
// "reg.exe", "attrib.exe", "icacls.exe", "cmd.exe", ...).
// <Windows> is windows_folder() (platform/win_paths.h). The name is matched
// without regard to case; ".exe" is added to a name without an extension
// ("chcp.com" stays as it is).
std::string system_tool_path(std::string_view exe);
// The same under a given Windows folder ("C:\\Windows", "C:\\windows", ...).
std::string system_tool_path_in(const std::string& windows, std::string_view exe);

// A console tool by its system path, with separate arguments, no console
// window, and its output read in the console (OEM) code page.
Command system_tool_command(std::string_view exe, std::vector<std::string> args);

// The same tool run with its console switched to UTF-8 (see
// Command::utf8_console) and its output read as UTF-8: for output that must
// keep every character, such as the owner names in tasklist's answer. The
// arguments must not hold a double quote, a percent sign or a line break.
Command with_utf8_console(Command c);

}  // namespace zorv
