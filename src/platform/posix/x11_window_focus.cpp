// Window focus on X11. A process's windows are found through _NET_WM_PID,
// which toolkits set on their top-level windows. With a window manager the
// window is activated through _NET_ACTIVE_WINDOW (a request the manager
// carries out); on a bare server it is given the input focus directly.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "platform/posix/x11_errors.h"
#include "platform/window_focus.h"

namespace zorv {

namespace {

// How long an activation may take to show in the foreground window.
constexpr auto kActivationWait = std::chrono::milliseconds(1000);

std::optional<unsigned long> window_cardinal(Display* d, Window w, Atom prop, Atom type) {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<unsigned long> out;
    if (XGetWindowProperty(d, w, prop, 0, 1, False, type, &actual, &format, &count, &after, &data) == Success &&
        data && actual == type && format == 32 && count == 1)
        out = static_cast<unsigned long>(*reinterpret_cast<long*>(data));  // format 32 comes as long
    if (data) XFree(data);
    x11::take_error(d);  // a window that went away meanwhile
    return out;
}

class X11Session {
    x11::OwnDisplay d_;  // first: the atoms below are read through it

public:
    X11Session()
        : pid_atom_(d_ ? XInternAtom(d_.get(), "_NET_WM_PID", False) : None),
          active_atom_(d_ ? XInternAtom(d_.get(), "_NET_ACTIVE_WINDOW", False) : None),
          check_atom_(d_ ? XInternAtom(d_.get(), "_NET_SUPPORTING_WM_CHECK", False) : None),
          wm_state_atom_(d_ ? XInternAtom(d_.get(), "WM_STATE", False) : None) {}

    bool ok() const { return static_cast<bool>(d_); }
    Display* dpy() const { return d_.get(); }
    Window root() const { return DefaultRootWindow(d_.get()); }

    std::uint32_t pid_of(Window w) {
        auto v = window_cardinal(dpy(), w, pid_atom_, XA_CARDINAL);
        return v ? static_cast<std::uint32_t>(*v) : 0;
    }

    // A window manager that follows the desktop conventions is running: the
    // root names a check window that names itself.
    bool wm_running() {
        auto child = window_cardinal(dpy(), root(), check_atom_, XA_WINDOW);
        if (!child || *child == None) return false;
        auto self = window_cardinal(dpy(), static_cast<Window>(*child), check_atom_, XA_WINDOW);
        return self && *self == *child;
    }

    // The top-level windows, front to back: the root's children, and for a
    // window manager's frame the client window inside it.
    std::vector<Window> top_levels() {
        std::vector<Window> out;
        for (Window w : children(root())) {
            if (pid_of(w) != 0 || has_wm_state(w)) {
                out.push_back(w);
                continue;
            }
            for (Window inner : children(w))
                if (pid_of(inner) != 0 || has_wm_state(inner)) out.push_back(inner);
        }
        return out;
    }

    bool viewable(Window w) {
        XWindowAttributes a;
        const bool got = XGetWindowAttributes(dpy(), w, &a) != 0;
        x11::take_error(dpy());
        return got && a.map_state == IsViewable;
    }

    void activate(Window w) {
        XMapRaised(dpy(), w);
        if (wm_running()) {
            XEvent ev{};
            ev.xclient.type = ClientMessage;
            ev.xclient.window = w;
            ev.xclient.message_type = active_atom_;
            ev.xclient.format = 32;
            ev.xclient.data.l[0] = 2;  // the request comes from a tool acting for the user
            ev.xclient.data.l[1] = CurrentTime;
            XSendEvent(dpy(), root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
        } else {
            XSetInputFocus(dpy(), w, RevertToPointerRoot, CurrentTime);
        }
        XSync(dpy(), False);
        x11::take_error(dpy());
    }

    // The window in front: the manager's active window, else the window
    // holding the input focus (or its nearest ancestor that names a process).
    std::uint32_t foreground_pid() {
        if (wm_running()) {
            auto active = window_cardinal(dpy(), root(), active_atom_, XA_WINDOW);
            return active && *active != None ? pid_of(static_cast<Window>(*active)) : 0;
        }
        Window focus = None;
        int revert = 0;
        XGetInputFocus(dpy(), &focus, &revert);
        for (Window w = focus; w != None && w != PointerRoot && w != root();) {
            if (std::uint32_t pid = pid_of(w)) return pid;
            std::optional<Window> up = parent(w);
            if (!up) break;
            w = *up;
        }
        return 0;
    }

private:
    std::vector<Window> children(Window w) {
        Window root_ret = None, parent_ret = None;
        Window* kids = nullptr;
        unsigned int n = 0;
        std::vector<Window> out;
        if (XQueryTree(dpy(), w, &root_ret, &parent_ret, &kids, &n) && kids) {
            // XQueryTree lists bottom to top.
            for (unsigned int i = n; i > 0; --i) out.push_back(kids[i - 1]);
        }
        if (kids) XFree(kids);
        x11::take_error(dpy());
        return out;
    }

    std::optional<Window> parent(Window w) {
        Window root_ret = None, parent_ret = None;
        Window* kids = nullptr;
        unsigned int n = 0;
        const bool got = XQueryTree(dpy(), w, &root_ret, &parent_ret, &kids, &n) != 0;
        if (kids) XFree(kids);
        x11::take_error(dpy());
        if (!got) return std::nullopt;
        return parent_ret;
    }

    bool has_wm_state(Window w) {
        Atom actual = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const bool got = XGetWindowProperty(dpy(), w, wm_state_atom_, 0, 0, False, AnyPropertyType, &actual,
                                            &format, &count, &after, &data) == Success &&
                         actual != None;
        if (data) XFree(data);
        x11::take_error(dpy());
        return got;
    }

    Atom pid_atom_, active_atom_, check_atom_, wm_state_atom_;
};

class X11WindowFocus final : public WindowFocus {
public:
    bool focus_window_for_pid(std::uint32_t pid) override {
        if (pid == 0) return false;
        X11Session s;
        if (!s.ok()) return false;
        Window found = None;
        for (Window w : s.top_levels()) {
            if (!s.viewable(w)) continue;
            if (s.pid_of(w) == pid) {
                found = w;
                break;
            }
        }
        if (found == None) return false;
        s.activate(found);
        // As SetForegroundWindow does, answer whether it really came to the front.
        const auto deadline = std::chrono::steady_clock::now() + kActivationWait;
        for (;;) {
            if (s.foreground_pid() == pid) return true;
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    std::uint32_t foreground_window_pid() override {
        X11Session s;
        return s.ok() ? s.foreground_pid() : 0;
    }
};

}  // namespace

std::unique_ptr<WindowFocus> make_system_window_focus() { return std::make_unique<X11WindowFocus>(); }

// X has no foreground lock: the window manager activates what asks for it.
bool allow_foreground(std::uint32_t pid) { return pid != 0; }

}  // namespace zorv
