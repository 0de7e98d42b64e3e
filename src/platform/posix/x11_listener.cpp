#include "platform/posix/x11_listener.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <stdexcept>

#include "platform/posix/x11_errors.h"
#include "platform/posix/x11_keymap.h"
#include "platform/posix/x11_trace.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlibint.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace zorv::x11 {

namespace {

// A batch of own events whose closing request never shows up is given up
// after this long.
constexpr auto kExpectedKeep = std::chrono::milliseconds(1000);
// How long an expansion waits for RECORD to report its fence.
constexpr auto kFenceWait = std::chrono::milliseconds(300);
// How often the event thread runs its idle work when nothing is typed.
constexpr auto kIdleEvery = std::chrono::milliseconds(500);
// How often the focus is looked at where no window manager names the
// active window.
constexpr int kFocusPollMs = 20;

// The top-level window (a child of the root) that holds w, or w.
Window top_level(Display* d, Window w) {
    while (w != None && w != PointerRoot) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(d, w, &root, &parent, &children, &n)) break;
        if (children) XFree(children);
        if (parent == root || parent == None) break;
        w = parent;
    }
    return w;
}

// The window manager's active window, or None; false when the root window
// has no such property (no window manager that keeps it).
bool active_window(Display* d, Atom active, Window& out) {
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    out = None;
    if (XGetWindowProperty(d, DefaultRootWindow(d), active, 0, 1, False, XA_WINDOW, &type, &format, &n, &after,
                           &data) != Success)
        return false;
    const bool has = type == XA_WINDOW && format == 32 && n == 1 && data;
    if (has) out = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
    if (data) XFree(data);
    return has;
}

}  // namespace

X11Listener::X11Listener(Display* ctrl, Display* data, std::mutex& ctrl_mutex, KeyHandlerSet& handlers,
                         std::function<void()> idle)
    : ctrl_(ctrl), data_(data), ctrl_mutex_(ctrl_mutex), handlers_(handlers), idle_(std::move(idle)),
      own_id_base_(ctrl->resource_base), own_(kExpectedKeep) {}

X11Listener::~X11Listener() { stop(); }

void X11Listener::record_callback(XPointer self_ptr, XRecordInterceptData* d) {
    auto* self = reinterpret_cast<X11Listener*>(self_ptr);
    if (d->category == XRecordFromServer && d->data && d->data_len * 4 >= sizeof(xEvent)) {
        const auto* ev = reinterpret_cast<const xEvent*>(d->data);
        const int type = ev->u.u.type & 0x7F;
        RawKey k;
        k.kind = type == KeyPress || type == KeyRelease ? RawKey::Kind::key : RawKey::Kind::button;
        k.press = type == KeyPress || type == ButtonPress;
        k.keycode = ev->u.u.detail;
        k.state = ev->u.keyButtonPointer.state;
        if (type >= KeyPress && type <= ButtonRelease) {
            trace("record %s%s %u state %#x", k.kind == RawKey::Kind::key ? "k" : "b", k.press ? "+" : "-",
                  k.keycode, k.state);
            self->queue_.push(k);
        }
    } else if (d->category == XRecordFromClient && d->data && d->data_len >= 1 && d->id_base == self->own_id_base_) {
        RawKey k;
        k.kind = d->data[0] == X_NoOperation ? RawKey::Kind::batch_end : RawKey::Kind::fence;
        trace("record %s", k.kind == RawKey::Kind::fence ? "fence" : "batch end");
        self->queue_.push(k);
    }
    XRecordFreeData(d);
}

Result<void> X11Listener::start() {
    std::lock_guard<std::mutex> lock(start_mutex_);
    if (started_) return {};
    XRecordRange* range = XRecordAllocRange();
    if (!range) return fail("XRecordAllocRange failed");
    range->device_events.first = KeyPress;
    range->device_events.last = ButtonRelease;
    // Our fence (GetModifierMapping) and batch end (NoOperation), and the
    // unused request codes between them.
    range->core_requests.first = X_GetModifierMapping;
    range->core_requests.last = X_NoOperation;
    XRecordClientSpec clients = XRecordAllClients;
    {
        std::lock_guard<std::mutex> c(ctrl_mutex_);
        ctx_ = XRecordCreateContext(ctrl_, 0, &clients, 1, &range, 1);
        XSync(ctrl_, False);
        if (take_error(ctrl_)) ctx_ = 0;
    }
    XFree(range);
    if (!ctx_) return fail("cannot create a RECORD context");
    queue_.restart();
    stopping_ = false;
    last_focus_ = last_top_ = 0;
    event_thread_ = std::thread([this] { event_loop(); });
    watch_thread_ = std::thread([this] { watch_loop(); });
    record_thread_ = std::thread(
        [this] { XRecordEnableContext(data_, ctx_, &X11Listener::record_callback, reinterpret_cast<XPointer>(this)); });
    started_ = true;
    return {};
}

void X11Listener::stop() {
    std::lock_guard<std::mutex> lock(start_mutex_);
    if (!started_) return;
    {
        std::lock_guard<std::mutex> c(ctrl_mutex_);
        XRecordDisableContext(ctrl_, ctx_);
        XSync(ctrl_, False);
    }
    record_thread_.join();
    stopping_ = true;
    watch_thread_.join();
    queue_.stop();
    event_thread_.join();
    {
        std::lock_guard<std::mutex> c(ctrl_mutex_);
        XRecordFreeContext(ctrl_, ctx_);
        XSync(ctrl_, False);
    }
    ctx_ = 0;
    started_ = false;
}

void X11Listener::event_loop() {
    for (;;) {
        const std::optional<RawKey> k = queue_.pop(std::chrono::duration_cast<std::chrono::milliseconds>(kIdleEvery));
        if (k) {
            handle(*k);
            continue;
        }
        if (queue_.stopped()) return;
        std::lock_guard<std::mutex> c(ctrl_mutex_);
        if (idle_) idle_();
    }
}

// On a connection of its own: every change of the active window (or, with
// no window manager naming it, of the focused top-level window) is queued,
// in its place among the keys.
void X11Listener::watch_loop() {
    OwnDisplay watch;
    if (!watch) return;
    Display* d = watch.get();
    const Atom active = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    XSelectInput(d, DefaultRootWindow(d), PropertyChangeMask);
    Window last = None;
    bool managed = active_window(d, active, last);
    if (managed) last = top_level(d, last);
    else last = top_level(d, [d] { Window f = 0; int r = 0; XGetInputFocus(d, &f, &r); return f; }());
    take_error(d);
    while (!stopping_.load()) {
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        if (XPending(d) == 0) ::poll(&p, 1, managed ? 100 : kFocusPollMs);
        Window now = last;
        bool looked = false;
        while (XPending(d) > 0) {
            XEvent ev;
            XNextEvent(d, &ev);
            if (ev.type == PropertyNotify && ev.xproperty.atom == active) looked = true;
        }
        if (looked && active_window(d, active, now)) {
            managed = true;
            now = top_level(d, now);
        }
        if (!managed) {
            Window f = 0;
            int revert = 0;
            XGetInputFocus(d, &f, &revert);
            now = top_level(d, f);
        }
        take_error(d);
        if (now == last) continue;
        trace("active window %#lx -> %#lx", last, now);
        last = now;
        RawKey k;
        k.kind = RawKey::Kind::focus;
        k.window = now;
        queue_.push(k);
    }
}

void X11Listener::handle(const RawKey& k) {
    switch (k.kind) {
        case RawKey::Kind::fence: return;  // one that came too late for its expansion
        case RawKey::Kind::batch_end:
            if (k.seen == RawKey::Seen::unknown) {
                std::lock_guard<std::mutex> e(expected_mutex_);
                own_.sentinel_seen();
            }
            return;
        case RawKey::Kind::focus:
            if (focus_went_to(k.window)) handlers_.dispatch({"", KeyEventType::context_change, {}});
            return;
        case RawKey::Kind::button:
            if (k.press) handlers_.dispatch({"", KeyEventType::context_change, {}});
            return;
        case RawKey::Kind::key: break;
    }
    const bool own = k.seen == RawKey::Seen::own || (k.seen == RawKey::Seen::unknown && is_own(k));
    trace("handle k%s %u %s", k.press ? "+" : "-", k.keycode, own ? "own" : "user");
    if (own) return;
    if (k.press && focus_moved()) handlers_.dispatch({"", KeyEventType::context_change, {}});
    handlers_.dispatch(name_event(k));
}

bool X11Listener::is_own(const RawKey& k) {
    std::lock_guard<std::mutex> lock(expected_mutex_);
    return own_.is_own(k.keycode, k.press);
}

// A change the watch saw: it counts when the keys went to another window
// (one already noticed at a key that came before it does not).
bool X11Listener::focus_went_to(Window top) {
    std::lock_guard<std::mutex> lock(ctrl_mutex_);
    if (top == last_top_) return false;
    last_top_ = top;
    return true;
}

// The input focus went to another top-level window since the last key.
bool X11Listener::focus_moved() {
    std::lock_guard<std::mutex> lock(ctrl_mutex_);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(ctrl_, &focus, &revert);
    if (focus == last_focus_) return false;
    last_focus_ = focus;
    const Window top = top_level(ctrl_, focus);
    take_error(ctrl_);
    const bool moved = last_top_ != 0 && top != last_top_;
    last_top_ = top;
    return moved;
}

KeyEvent X11Listener::name_event(const RawKey& k) {
    KeyEvent ev;
    ev.type = k.press ? KeyEventType::down : KeyEventType::up;
    if (k.state & ShiftMask) ev.modifiers.add(Modifier::shift);
    if (k.state & ControlMask) ev.modifiers.add(Modifier::ctrl);
    if (k.state & Mod1Mask) ev.modifiers.add(Modifier::alt);
    if (k.state & Mod4Mask) ev.modifiers.add(Modifier::windows);

    KeySym base = NoSymbol, second = NoSymbol;
    {
        std::lock_guard<std::mutex> lock(ctrl_mutex_);
        int per = 0;
        KeySym* syms = XGetKeyboardMapping(ctrl_, static_cast<KeyCode>(k.keycode), 1, &per);
        if (syms) {
            const int group = static_cast<int>((k.state >> 13) & 0x3) == 1 ? 1 : 0;
            const int i = group * 2 < per && syms[group * 2] != NoSymbol ? group * 2 : 0;
            if (per > i) base = syms[i];
            if (per > i + 1) second = syms[i + 1];
            XFree(syms);
        }
    }
    // With Num Lock on, the keypad keys stand for their digits.
    if ((k.state & Mod2Mask) && second != NoSymbol && IsKeypadKey(second)) base = second;
    ev.name = base == NoSymbol ? "unknown" : keysym_name(base);
    return ev;
}

void X11Listener::begin_batch() {
    std::lock_guard<std::mutex> e(expected_mutex_);
    if (started_.load()) own_.begin_batch();
}

void X11Listener::expect(unsigned keycode, bool press) {
    if (!started_.load()) return;
    std::lock_guard<std::mutex> e(expected_mutex_);
    own_.expect(keycode, press);
}

void X11Listener::end_batch() {
    std::lock_guard<std::mutex> e(expected_mutex_);
    own_.end_batch();
}

LateKeys X11Listener::late_keys(bool again) {
    LateKeys late;
    if (!started_.load() || !on_event_thread()) return late;
    XFreeModifiermap(XGetModifierMapping(ctrl_));  // the fence
    const bool seen = queue_.wait_for_item([&](std::deque<RawKey>& q) { return settle_late(q, late, again); }, kFenceWait);
    if (!seen) late.retypable = false;
    return late;
}

// Once the fence is queued: the events before it are judged (and keep their
// verdict for the event thread), the fence goes.
bool X11Listener::settle_late(std::deque<RawKey>& q, LateKeys& late, bool again) {
    auto fence = std::find_if(q.begin(), q.end(), [](const RawKey& k) { return k.kind == RawKey::Kind::fence; });
    if (fence == q.end()) return false;
    late = LateKeys{};
    for (auto it = q.begin(); it != fence; ++it) {
        if (again && it->counted) continue;
        it->counted = true;
        judge_late(*it, late);
    }
    q.erase(fence);
    return true;
}

void X11Listener::judge_late(RawKey& k, LateKeys& late) {
    std::lock_guard<std::mutex> e(expected_mutex_);
    if (k.seen == RawKey::Seen::unknown) {
        switch (k.kind) {
            case RawKey::Kind::batch_end: own_.sentinel_seen(); k.seen = RawKey::Seen::done; return;
            case RawKey::Kind::fence: k.seen = RawKey::Seen::done; return;
            case RawKey::Kind::focus:
            case RawKey::Kind::button: k.seen = RawKey::Seen::user; break;
            case RawKey::Kind::key:
                k.seen = own_.is_own(k.keycode, k.press) ? RawKey::Seen::own : RawKey::Seen::user;
                trace("before the fence: k%s %u %s", k.press ? "+" : "-", k.keycode,
                      k.seen == RawKey::Seen::own ? "own" : "user");
                break;
        }
    }
    if (k.kind == RawKey::Kind::focus) {
        late.retypable = false;  // the keys went to another window
        return;
    }
    if (k.seen != RawKey::Seen::user || !k.press) return;
    // No telling where the text goes after a click.
    if (k.kind == RawKey::Kind::button) late.retypable = false;
    else add_late_char(k, late);
}

// The character a key typed, as the application read it (Shift, Caps Lock
// and Num Lock applied).
void X11Listener::add_late_char(const RawKey& k, LateKeys& late) {
    KeySym ks = NoSymbol;
    unsigned int consumed = 0;
    XkbLookupKeySym(ctrl_, static_cast<KeyCode>(k.keycode), k.state, &consumed, &ks);
    if (ks == NoSymbol || IsModifierKey(ks)) return;
    char32_t c = 0;
    if (!(k.state & (ControlMask | Mod1Mask | Mod4Mask))) {
        if (ks == XK_Return || ks == XK_KP_Enter) c = U'\n';
        else if (ks == XK_Tab) c = U'\t';
        else if (!(c = keypad_char(ks))) c = keysym_to_ucs(ks);
    }
    if (c) late.text += c;
    else late.retypable = false;
}

}  // namespace zorv::x11
