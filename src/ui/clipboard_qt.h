// The clipboard through Qt, for hosts where the UI toolkit owns it (an X11
// selection is served by the program that holds it). Callable from any
// thread: a worker's call runs on the UI thread and waits for it.
#pragma once

#include <memory>

#include "platform/clipboard.h"

namespace zorv {

std::unique_ptr<ClipboardAccess> make_qt_clipboard();

// The platform's own clipboard where there is one, else Qt's.
std::unique_ptr<ClipboardAccess> make_app_clipboard();

}  // namespace zorv
