// The Windows tools the program starts, each named by its full path in the
// system folder, so that a program of the same name in the program's own
// folder, the working folder or on PATH is never run in its place.
#pragma once

#include <string>
#include <string_view>

namespace zorv {

// "powershell.exe" -> <Windows>\System32\WindowsPowerShell\v1.0\powershell.exe,
// "explorer.exe"   -> <Windows>\explorer.exe,
// any other tool   -> <Windows>\System32\<exe> ("tasklist.exe", "taskkill.exe",
// "reg.exe", "attrib.exe", "icacls.exe", "cmd.exe", ...).
// <Windows> is windows_folder() (platform/win_paths.h). The name is matched
// without regard to case; ".exe" is added when it is missing.
std::string system_tool_path(std::string_view exe);

}  // namespace zorv
