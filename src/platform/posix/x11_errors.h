// X errors on the program's own Xlib connections. Xlib's default handler ends
// the process on any error; connections adopted here have their errors noted
// instead, to be picked up with take_error after an XSync. Errors on other
// connections go to the handler that was installed before.
#pragma once

#include <X11/Xlib.h>

namespace zorv::x11 {

void adopt_display(Display* d);
void forget_display(Display* d);
// The error code noted on d since the last call, or 0; clears it.
int take_error(Display* d);

// An adopted connection to $DISPLAY, closed when it goes.
class OwnDisplay {
public:
    OwnDisplay();
    ~OwnDisplay();
    OwnDisplay(const OwnDisplay&) = delete;
    OwnDisplay& operator=(const OwnDisplay&) = delete;
    Display* get() const { return d_; }
    explicit operator bool() const { return d_ != nullptr; }

private:
    Display* d_ = nullptr;
};

}  // namespace zorv::x11
