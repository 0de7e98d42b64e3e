/*
 * Builds the window-focus object on first call; C++ makes that initialisation thread-safe.
 */
#include "platform/window_focus.h"

namespace zorv {

WindowFocus& system_window_focus() {
    static const std::unique_ptr<WindowFocus> focus = make_system_window_focus();
    return *focus;
}

}  // namespace zorv
