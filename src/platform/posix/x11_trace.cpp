#include "platform/posix/x11_trace.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace zorv::x11 {

bool tracing() {
    static const bool on = [] {
        const char* v = std::getenv("ZORV_X11_TRACE");
        return v && *v && std::string(v) != "0";
    }();
    return on;
}

void trace(const char* format, ...) {
    if (!tracing()) return;
    static const auto t0 = std::chrono::steady_clock::now();
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::fprintf(stderr, "[x11 %9.1f] %s\n", ms, line);
}

}  // namespace zorv::x11
