/*
 * Routes Xlib errors by connection: one process-wide handler, installed at the first adoption,
 * notes codes for adopted displays under a mutex and passes the rest on.
 */
#include "platform/posix/x11_errors.h"

#include <map>
#include <mutex>
#include <set>

namespace zorv::x11 {

namespace {

std::mutex g_err_mutex;
std::set<Display*> g_our_displays;
std::map<Display*, int> g_errors;
XErrorHandler g_prev_handler = nullptr;

int on_x_error(Display* d, XErrorEvent* e) {
    {
        std::lock_guard<std::mutex> lock(g_err_mutex);
        if (g_our_displays.count(d)) {
            // Overwrites an unread code: after errors 3 and 8, take_error gives 8, then 0.
            g_errors[d] = e->error_code;
            return 0;
        }
    }
    // Runs after the lock is released, so the earlier handler may call take_error without
    // deadlocking.
    return g_prev_handler ? g_prev_handler(d, e) : 0;
}

}  // namespace

void adopt_display(Display* d) {
    std::lock_guard<std::mutex> lock(g_err_mutex);
    static std::once_flag once;
    std::call_once(once, [] { g_prev_handler = XSetErrorHandler(on_x_error); });
    g_our_displays.insert(d);
}

void forget_display(Display* d) {
    std::lock_guard<std::mutex> lock(g_err_mutex);
    g_our_displays.erase(d);
    g_errors.erase(d);
}

int take_error(Display* d) {
    std::lock_guard<std::mutex> lock(g_err_mutex);
    auto it = g_errors.find(d);
    if (it == g_errors.end()) return 0;
    int code = it->second;
    g_errors.erase(it);
    return code;
}

OwnDisplay::OwnDisplay() : d_(XOpenDisplay(nullptr)) {
    if (d_) adopt_display(d_);
}

OwnDisplay::~OwnDisplay() {
    if (!d_) return;
    // Closing flushes the last requests, so the display must stay adopted until their errors are
    // in.
    XCloseDisplay(d_);
    forget_display(d_);
}

}  // namespace zorv::x11
