// Window focus on Windows: the first visible top-level window of the process
// in EnumWindows order is shown and made the foreground window.
#include <windows.h>

#include "platform/window_focus.h"

namespace zorv {

namespace {

struct Search {
    DWORD pid = 0;
    HWND found = nullptr;
};

BOOL CALLBACK visit_window(HWND hwnd, LPARAM param) {
    auto* s = reinterpret_cast<Search*>(param);
    if (!IsWindowVisible(hwnd)) return TRUE;
    DWORD owner = 0;
    GetWindowThreadProcessId(hwnd, &owner);
    if (owner != s->pid) return TRUE;
    s->found = hwnd;
    return FALSE;  // stops the walk
}

class Win32WindowFocus final : public WindowFocus {
public:
    bool focus_window_for_pid(std::uint32_t pid) override {
        if (pid == 0) return false;
        Search s;
        s.pid = static_cast<DWORD>(pid);
        // EnumWindows reports FALSE also when the callback stopped the walk,
        // so only the remembered window tells whether one was found.
        EnumWindows(visit_window, reinterpret_cast<LPARAM>(&s));
        if (!s.found) return false;
        ShowWindow(s.found, SW_SHOW);  // 5: current size and position; failure ignored
        return SetForegroundWindow(s.found) != FALSE;
    }

    std::uint32_t foreground_window_pid() override {
        HWND fg = GetForegroundWindow();
        if (!fg) return 0;
        DWORD owner = 0;
        GetWindowThreadProcessId(fg, &owner);
        return static_cast<std::uint32_t>(owner);
    }
};

}  // namespace

std::unique_ptr<WindowFocus> make_system_window_focus() { return std::make_unique<Win32WindowFocus>(); }

bool allow_foreground(std::uint32_t pid) {
    return pid != 0 && AllowSetForegroundWindow(static_cast<DWORD>(pid)) != FALSE;
}

}  // namespace zorv
