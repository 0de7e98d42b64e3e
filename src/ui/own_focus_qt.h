// Whether a window of this program has the keyboard focus, for code that
// runs off the UI thread (the expansion engine's key handler).
#pragma once

#include <functional>

namespace zorv {

// A check that is true while one of the program's windows has the keyboard
// focus; cheap and safe to call from any thread. Made on the UI thread once
// the QApplication exists; every call shares one tracker.
std::function<bool()> own_window_focus_check();

}  // namespace zorv
