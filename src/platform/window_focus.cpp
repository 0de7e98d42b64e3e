#include "platform/window_focus.h"

namespace zorv {

WindowFocus& system_window_focus() {
    static const std::unique_ptr<WindowFocus> focus = make_system_window_focus();
    return *focus;
}

bool focus_window_for_pid(std::uint32_t pid) { return system_window_focus().focus_window_for_pid(pid); }

}  // namespace zorv
