// Top-level windows of other processes: bringing one to the front, and
// asking which process owns the window in front.
#pragma once

#include <cstdint>
#include <memory>

namespace zorv {

class WindowFocus {
public:
    virtual ~WindowFocus() = default;
    // True when a visible top-level window of the process was found and made
    // the foreground window. A pid of 0 gives false.
    virtual bool focus_window_for_pid(std::uint32_t pid) = 0;
    // The process that owns the foreground window; 0 when there is none or
    // it cannot be told.
    virtual std::uint32_t foreground_window_pid() = 0;
};

// EnumWindows and SetForegroundWindow on Windows; on X11 the top-level
// window whose _NET_WM_PID is the process, activated through the window
// manager's _NET_ACTIVE_WINDOW (or the input focus when no window manager
// runs). Without a display every call gives false / 0.
std::unique_ptr<WindowFocus> make_system_window_focus();

// The one window-focus facility of the process, made on first use.
WindowFocus& system_window_focus();

// Lets the process pid take the foreground (bring its window to the front
// and take the keyboard): on Windows a process that the user did not just
// start may not, unless the foreground process allows it, as a later start
// does for the running launcher before it hands its arguments over.
// AllowSetForegroundWindow on Windows; off Windows the window manager gives
// the focus, so there is nothing to allow and it gives true. False for pid 0
// or when the system refuses.
bool allow_foreground(std::uint32_t pid);

}  // namespace zorv
