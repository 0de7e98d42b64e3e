// With ZORV_X11_TRACE set, what the X11 keyboard facility saw and did goes
// to standard error, one line per step, with milliseconds since the first
// line: the events RECORD reported (k+/k- keycode, own or user), the keys
// that got in before an expansion, what was erased and typed, the mapping
// changes.
#pragma once

namespace zorv::x11 {

bool tracing();
void trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace zorv::x11
