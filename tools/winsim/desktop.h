// The administrator's desktop in the sandbox: the clipboard as PowerShell's
// Set-Clipboard sets it, and Explorer opening a folder with the desktop's
// file manager. (The program types keys itself, through its keyboard
// facility: XTest on the sandbox's X server.)
//
// Every request is recorded, one JSON object a line, in the file
// "desktop_events.jsonl" of the sandbox folder, so tests and checks can see
// what reached the desktop even without a display:
//   {"event": "clipboard", "text": "..."}
//   {"event": "explorer", "path": "C:\\Users\\...", "host_path": "/...", "opener": "xdg-open"}
#pragma once

#include <string>
#include <vector>

#include "winsim/machine.h"
#include "winsim/ps_scripts.h"
#include "winsim/tool_result.h"

namespace winsim {

std::string desktop_events_file();
// Appends one event to the file; the caller holds the sandbox lock.
void record_desktop_event(const ojson& event);

// `winsim explorer [folder]`: records the request and, with a display and an
// xdg-open on PATH, opens the mapped folder with it, not waiting for it.
ToolResult run_explorer(const std::vector<std::string>& args);

}  // namespace winsim
