// The keyboard facility on X11 desktops.
//
// Listening: the RECORD extension reports every key and button event of the
// server. A data connection of its own runs XRecordEnableContext on a record
// thread, which only queues the raw events; an event thread names them and
// calls the handlers, so a slow handler never holds up the X connection. A
// button press, and a key typed into another top-level window than the key
// before, are reported as context changes.
//
// Sending: XTest fake key events on the control connection. A character that
// has no key on the current layout is typed through a spare keycode (one with
// no keysym) mapped to it. Clients take a changed mapping in only a while
// later, so the characters of the replacements in force are mapped ahead of
// time (prepare()), and a keycode mapped for a character keeps it until it
// has been idle for a while; only others are mapped when they are typed.
// Caps Lock is switched off around typed text, which thus comes out as
// written.
//
// Keys still held: the server drops a press of a key that is already down
// (and our release would then end the user's press). The last key of a
// trigger usually is still down when its expansion is typed, so a key that
// is down when we send is never pressed by us: its keysym goes through a
// spare keycode instead.
//
// Keys typed around an expansion: RECORD only observes, so the trigger's
// last key and whatever the user typed right after it have reached the
// application before the expansion is sent. The expansion is sent under a
// server grab, so no other client's input (xdotool's and any XTest typing)
// is handled in the middle of it. Right after taking the grab we send a
// request that RECORD reports too (the fence): the keys reported between the
// trigger's key and the fence are those that reached the application first.
// They are erased with the trigger and typed again after the expansion (or,
// when one of them is no character, such as an arrow key, the expansion is
// given up), and they reach the handlers as typed, after the trigger's key.
//
// Our own keys: RECORD reports XTest events like any other. Every send is one
// batch of expected events (keycode, press or release) in an OwnKeyFilter,
// followed by a NoOperation request of our own that RECORD reports too. The
// server handles our requests in the order sent, so that request reaches the
// record thread after every event of the batch that the server handled: then
// the batch closes, and what it still expected was dropped by the server and
// is forgotten. Until then an incoming event that matches an expected one is
// ours and is dropped; anything else passes in the order typed.
//
// The RECORD context and its threads run only while a handler is installed.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/text.h"
#include "platform/keyboard.h"
#include "platform/posix/x11_key_events.h"
#include "platform/posix/x11_errors.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/record.h>
#include <X11/keysym.h>

namespace zorv {

namespace {

using Clock = std::chrono::steady_clock;

// A keycode borrowed for a character is cleared after this long unused
// (unless the replacements in force need it); one that must change
// character waits kLentReuseWait after the keys sent with it.
constexpr auto kLentKeep = std::chrono::milliseconds(3000);
constexpr auto kLentReuseWait = std::chrono::milliseconds(500);
constexpr auto kRemapSettle = std::chrono::milliseconds(25);
// How often an expansion lets the grab go for a mapping to settle before it
// gives up (each time, keys that got in meanwhile may need another keycode).
constexpr int kSettleRounds = 8;
// How long a send waits for a Shift that is still down to come up.
constexpr auto kShiftWait = std::chrono::milliseconds(300);
// A batch of own events whose closing request never shows up is given up
// after this long.
constexpr auto kExpectedKeep = std::chrono::milliseconds(1000);
// How long an expansion waits for RECORD to report its fence.
constexpr auto kFenceWait = std::chrono::milliseconds(300);

using x11::adopt_display;
using x11::forget_display;
using x11::take_error;

// With ZORV_X11_TRACE set, what the facility saw and did goes to standard
// error, one line per step, with milliseconds since the facility started:
// the events RECORD reported (k+/k- keycode, own or user), the keys that got
// in before an expansion, what was erased and typed, the mapping changes.
bool tracing() {
    static const bool on = [] {
        const char* v = std::getenv("ZORV_X11_TRACE");
        return v && *v && std::string(v) != "0";
    }();
    return on;
}

void trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
void trace(const char* format, ...) {
    if (!tracing()) return;
    static const auto t0 = Clock::now();
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    std::fprintf(stderr, "[x11 %9.1f] %s\n", ms, line);
}

// The character of a keysym, or 0: Latin-1, Unicode keysyms, and the older
// Arabic, Cyrillic, Greek and Hebrew keysym blocks.
char32_t keysym_to_ucs(KeySym ks) {
    if ((ks >= 0x20 && ks <= 0x7E) || (ks >= 0xA0 && ks <= 0xFF)) return static_cast<char32_t>(ks);
    if ((ks & 0xFF000000UL) == 0x01000000UL) {
        const unsigned long u = ks & 0x00FFFFFFUL;
        return (u >= 0x20 && u <= 0x10FFFF) ? static_cast<char32_t>(u) : 0;
    }
    if (ks == 0x5AC) return 0x060C;
    if (ks == 0x5BB) return 0x061B;
    if (ks == 0x5BF) return 0x061F;
    if (ks >= 0x5C1 && ks <= 0x5DA) return static_cast<char32_t>(0x0621 + (ks - 0x5C1));
    if (ks >= 0x5E0 && ks <= 0x5F2) return static_cast<char32_t>(0x0640 + (ks - 0x5E0));
    if (ks == 0x6A3) return 0x0451;
    if (ks == 0x6B3) return 0x0401;
    if (ks >= 0x6C0 && ks <= 0x6FF) {
        // KOI8-R order of the lower-case letters; capitals follow 0x20 later.
        static const char32_t koi[32] = {0x44E, 0x430, 0x431, 0x446, 0x434, 0x435, 0x444, 0x433,
                                         0x445, 0x438, 0x439, 0x43A, 0x43B, 0x43C, 0x43D, 0x43E,
                                         0x43F, 0x44F, 0x440, 0x441, 0x442, 0x443, 0x436, 0x432,
                                         0x44C, 0x44B, 0x437, 0x448, 0x44D, 0x449, 0x447, 0x44A};
        const char32_t lower = koi[(ks - 0x6C0) & 0x1F];
        return ks >= 0x6E0 ? lower - 0x20 : lower;
    }
    if (ks >= 0x7C1 && ks <= 0x7D9 && ks != 0x7D2) return static_cast<char32_t>(0x0391 + (ks - 0x7C1));
    if (ks >= 0x7E1 && ks <= 0x7F9) return static_cast<char32_t>(0x03B1 + (ks - 0x7E1));
    if (ks >= 0xCE0 && ks <= 0xCFA) return static_cast<char32_t>(0x05D0 + (ks - 0xCE0));
    return 0;
}

// The keysym to map a spare keycode to for a character.
KeySym ucs_to_keysym(char32_t c) {
    if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF)) return c;
    return 0x01000000UL | c;
}

std::string keysym_name(KeySym ks) {
    switch (ks) {
        case XK_space: case XK_KP_Space: return "space";
        case XK_Return: case XK_KP_Enter: case XK_ISO_Enter: return "enter";
        case XK_BackSpace: return "backspace";
        case XK_Tab: case XK_ISO_Left_Tab: case XK_KP_Tab: return "tab";
        case XK_Shift_L: case XK_Shift_R: return "shift";
        case XK_Control_L: case XK_Control_R: return "ctrl";
        case XK_Alt_L: case XK_Alt_R: case XK_Meta_L: case XK_Meta_R: return "alt";
        case XK_Super_L: case XK_Super_R: case XK_Hyper_L: case XK_Hyper_R: return "windows";
        case XK_ISO_Level3_Shift: return "alt gr";
        case XK_Caps_Lock: return "caps lock";
        case XK_Num_Lock: return "num lock";
        case XK_Scroll_Lock: return "scroll lock";
        case XK_Escape: return "esc";
        case XK_Left: case XK_KP_Left: return "left";
        case XK_Right: case XK_KP_Right: return "right";
        case XK_Up: case XK_KP_Up: return "up";
        case XK_Down: case XK_KP_Down: return "down";
        case XK_Home: case XK_KP_Home: return "home";
        case XK_End: case XK_KP_End: return "end";
        case XK_Prior: case XK_KP_Prior: return "page up";
        case XK_Next: case XK_KP_Next: return "page down";
        case XK_Insert: case XK_KP_Insert: return "insert";
        case XK_Delete: case XK_KP_Delete: return "delete";
        case XK_KP_Begin: return "clear";
        case XK_Menu: return "menu";
        case XK_Print: return "print screen";
        case XK_Pause: return "pause";
        case XK_KP_Divide: return "num divide";
        case XK_KP_Multiply: return "num multiply";
        case XK_KP_Add: return "num add";
        case XK_KP_Subtract: return "num subtract";
        case XK_KP_Decimal: case XK_KP_Separator: return "num decimal";
        default: break;
    }
    if (ks >= XK_KP_0 && ks <= XK_KP_9) return std::string("num ").append(std::to_string(ks - XK_KP_0));
    if (ks >= XK_F1 && ks <= XK_F35) return std::string("f").append(std::to_string(ks - XK_F1 + 1));
    if (char32_t c = keysym_to_ucs(ks)) return u32_to_utf8(c);
    if (const char* s = XKeysymToString(ks)) {
        std::string n = s;
        for (char& ch : n) ch = ascii_lower(ch);
        if (n.size() > 1) return n;
    }
    return "unknown";
}

KeySym name_to_keysym(const std::string& name) {
    static const std::map<std::string, KeySym> names = {
        {"backspace", XK_BackSpace}, {"enter", XK_Return},   {"tab", XK_Tab},
        {"space", XK_space},         {"esc", XK_Escape},     {"delete", XK_Delete},
        {"left", XK_Left},           {"right", XK_Right},    {"up", XK_Up},
        {"down", XK_Down},           {"home", XK_Home},      {"end", XK_End},
        {"shift", XK_Shift_L},       {"ctrl", XK_Control_L}, {"alt", XK_Alt_L},
        {"windows", XK_Super_L},
    };
    auto it = names.find(name);
    if (it != names.end()) return it->second;
    const std::u32string u = utf8_to_u32(name);
    if (u.size() == 1) return ucs_to_keysym(u[0]);
    return NoSymbol;
}

// The character a keypad keysym types, or 0.
char32_t keypad_char(KeySym ks) {
    if (ks >= XK_KP_0 && ks <= XK_KP_9) return static_cast<char32_t>(U'0' + (ks - XK_KP_0));
    switch (ks) {
        case XK_KP_Space: return U' ';
        case XK_KP_Add: return U'+';
        case XK_KP_Subtract: return U'-';
        case XK_KP_Multiply: return U'*';
        case XK_KP_Divide: return U'/';
        case XK_KP_Decimal: return U'.';
        case XK_KP_Equal: return U'=';
        default: return 0;
    }
}

struct RawKey {
    enum class Kind { key, button, batch_end, fence };
    // Whether a key is one of ours, when that was settled before it was
    // taken off the queue.
    enum class Seen { unknown, own, user, done };
    Kind kind = Kind::key;
    bool press = false;
    unsigned keycode = 0;
    unsigned state = 0;
    Seen seen = Seen::unknown;
};

struct Lent {
    KeySym sym;
    Clock::time_point used;
    bool pinned = false;  // a replacement in force needs it
};

// The user's keys that reached the application between a trigger's key and
// its expansion: what they typed, or that one of them typed no character.
struct LateKeys {
    bool retypable = true;
    std::u32string text;
};

// The keys that are down on the server, as XQueryKeymap reports them.
struct HeldKeys {
    char bits[32] = {};
    bool down(int keycode) const {
        return keycode >= 0 && keycode < 256 && (bits[keycode / 8] >> (keycode % 8)) & 1;
    }
};

// The server's key mapping, read once per send.
struct Keymap {
    int min = 0, max = 0, per = 0;
    std::vector<KeySym> syms;

    KeySym at(int keycode, int index) const {
        if (keycode < min || keycode > max || index >= per) return NoSymbol;
        return syms[static_cast<size_t>((keycode - min) * per + index)];
    }
    bool empty_key(int keycode) const {
        for (int i = 0; i < per; ++i)
            if (at(keycode, i) != NoSymbol) return false;
        return per > 0;
    }
    // Keycode and whether Shift is needed for a keysym in group 1; keys that
    // are down (when held is given) are passed over.
    bool find_sym(KeySym ks, int& keycode, bool& shift, const HeldKeys* held = nullptr) const {
        for (int level = 0; level < 2; ++level)
            for (int k = min; k <= max; ++k)
                if (at(k, level) == ks && !(held && held->down(k))) {
                    keycode = k;
                    shift = level == 1;
                    return true;
                }
        return false;
    }
    bool find_char(char32_t c, int& keycode, bool& shift, const HeldKeys& held) const {
        for (int level = 0; level < 2; ++level)
            for (int k = min; k <= max; ++k) {
                const KeySym ks = at(k, level);
                if (ks != NoSymbol && !held.down(k) && keysym_to_ucs(ks) == c) {
                    keycode = k;
                    shift = level == 1;
                    return true;
                }
            }
        return false;
    }
};

class X11Keyboard final : public KeyboardFacility {
public:
    X11Keyboard() {
        XInitThreads();
        ctrl_ = XOpenDisplay(nullptr);
        data_ = XOpenDisplay(nullptr);
        if (!ctrl_ || !data_) return;
        adopt_display(ctrl_);
        adopt_display(data_);
        int major = 0, minor = 0, ev = 0, err = 0;
        if (!XRecordQueryVersion(ctrl_, &major, &minor)) return;
        if (!XTestQueryExtension(ctrl_, &ev, &err, &major, &minor)) return;
        own_id_base_ = ctrl_->resource_base;
        ok_ = true;
    }

    ~X11Keyboard() override {
        stop();
        if (ctrl_) return_spares(std::chrono::milliseconds(0), true);
        for (Display* d : {ctrl_, data_}) {
            if (!d) continue;
            XCloseDisplay(d);
            forget_display(d);
        }
    }

    bool available() const override { return ok_; }

    KeyHookHandle install(KeyHandler handler) override {
        if (!ok_) throw std::runtime_error("no X11 keyboard facility");
        return handlers_.add_and_start(std::move(handler), [this] { start(); });
    }

    void remove(KeyHookHandle handle) override {
        // Waits for a handler call in progress; the last one out stops RECORD.
        handlers_.remove_and_stop_if_last(handle, [this] { stop(); });
    }

    void press(const std::string& combo) override {
        if (!ok_) throw std::runtime_error("no X11 keyboard facility");
        std::lock_guard<std::mutex> lock(ctrl_mutex_);
        Plan p = make_plan(false);
        plan_combo(p, combo);
        Batch batch(*this);
        send_plan(p);
        batch.close();
    }

    void type_text(const std::string& utf8) override {
        if (!ok_) throw std::runtime_error("no X11 keyboard facility");
        std::lock_guard<std::mutex> lock(ctrl_mutex_);
        Plan p = make_plan(true);
        Batch batch(*this);
        const bool caps = caps_locked() && plan_caps_tap(p);
        plan_text(p, utf8_to_u32(utf8));
        if (caps) plan_caps_tap(p);
        send_plan(p);
        batch.close();
    }

    // Under a server grab: the trigger and the keys that got in after it
    // are erased, the output typed, and those keys typed again. A keycode
    // that must be mapped for it is mapped before anything is sent; the grab
    // is let go while clients take the mapping in, and the keys that get in
    // meanwhile are found by the next fence and typed again too. Nothing is
    // sent until a plan needs no further mapping, so the whole send goes in
    // one piece under the grab.
    void expand(const Expansion& e) override {
        if (!ok_) throw std::runtime_error("no X11 keyboard facility");
        std::lock_guard<std::mutex> lock(ctrl_mutex_);
        trace("expand: erase %zu", e.erase);
        Plan p = make_plan(true);  // a Shift still down is waited for before the grab
        p.may_send = false;
        ServerGrab grab(*this);
        Batch batch(*this);
        for (int round = 1;; ++round) {
            const LateKeys late = late_keys();
            if (!late.retypable) throw std::runtime_error("a key typed after the trigger types no character");
            plan_expansion(p, e, late);
            if (!p.remapped || p.sent_part) break;
            if (round == kSettleRounds) throw std::runtime_error("the key mapping does not settle");
            settle_mapping(p);
        }
        if (e.pause.count() > 0) {
            send_plan(p, p.pause_at);
            std::this_thread::sleep_for(e.pause);
        }
        send_plan(p);
        batch.close();
        trace("expand: done");
    }

    // Maps a spare keycode for every character of text that the layout
    // lacks or whose key types one of held_keys, as far as spare keycodes
    // go, and keeps them mapped. The space bar counts as held too: it is the
    // key most often still down from the typing right after a trigger.
    void prepare(const std::u32string& text, const std::u32string& last_keys) override {
        if (!ok_) return;
        const std::u32string held_keys = text.empty() ? last_keys : last_keys + U' ';
        try {
            std::lock_guard<std::mutex> lock(ctrl_mutex_);
            for (auto& [keycode, lent] : lent_) lent.pinned = false;
            Keymap km = read_keymap();
            HeldKeys held;  // the keys of held_keys, as if they were down
            for (char32_t c : held_keys) {
                int keycode = 0;
                bool shift = false;
                if (km.find_char(c, keycode, shift, held))
                    held.bits[keycode / 8] |= static_cast<char>(1 << (keycode % 8));
            }
            std::set<char32_t> seen;
            for (char32_t c : text)
                if (c != U'\n' && c != U'\r' && c != U'\t' && seen.insert(c).second &&
                    !pin_spare_for(km, c, held))
                    break;
            XSync(ctrl_, False);
            take_error(ctrl_);
        } catch (const std::exception&) {
        }
    }

private:
    // Keeps a spare keycode mapped to c unless a key that is not in held
    // types it; false when no spare keycode is left.
    bool pin_spare_for(Keymap& km, char32_t c, const HeldKeys& held) {
        const KeySym ks = ucs_to_keysym(c);
        int keycode = lent_keycode_for(ks, held);
        bool shift = false;
        if (!keycode && km.find_char(c, keycode, shift, held)) return true;
        if (!keycode && !(keycode = free_spare(km))) return false;
        if (!lent_.count(keycode)) map_spare(km, keycode, ks);
        lent_[keycode].pinned = true;
        lent_[keycode].used = Clock::now();
        trace("pinned keycode %d for U+%04X", keycode, static_cast<unsigned>(c));
        return true;
    }

    // The key events of one send, gathered before they go.
    struct Plan {
        Keymap km;
        HeldKeys held;
        int shift_key = 0;
        bool shifted = false;  // a Shift is down: characters go through spare keycodes
        std::vector<std::pair<int, bool>> events;  // keycode, press
        size_t pause_at = 0;   // an expansion's pause goes before this event
        bool remapped = false;  // a keycode was mapped for the events planned
        // A keycode lent to another character may change only once clients
        // had the keys sent with it; when the send may go in parts, the
        // planned part is sent and waited for, otherwise the settle waits.
        bool may_send = true;
        bool sent_part = false;  // part of an expansion went already
        Clock::time_point reuse_from{};
    };

    // The server grab of one expansion; under it no other client's request
    // (XTest typing included) is handled.
    class ServerGrab {
    public:
        explicit ServerGrab(X11Keyboard& kb) : kb_(kb) {
            XGrabServer(kb_.ctrl_);
            kb_.grabbed_ = true;
        }
        ~ServerGrab() {
            XUngrabServer(kb_.ctrl_);
            XSync(kb_.ctrl_, False);
            kb_.grabbed_ = false;
        }
        ServerGrab(const ServerGrab&) = delete;
        ServerGrab& operator=(const ServerGrab&) = delete;

    private:
        X11Keyboard& kb_;
    };

    // A Shift still down from the trigger's last key would shift every
    // character: it is given a moment to come up (wait_for_shift), and
    // while it stays down characters go through spare keycodes, which carry
    // their keysym on both levels.
    Plan make_plan(bool wait_for_shift) {
        Plan p;
        p.km = read_keymap();
        p.held = query_held();
        if (wait_for_shift && shift_down(p.km, p.held)) p.held = await_shift_up(p.km);
        p.shifted = shift_down(p.km, p.held);
        bool unused = false;
        p.km.find_sym(XK_Shift_L, p.shift_key, unused, &p.held) ||
            p.km.find_sym(XK_Shift_R, p.shift_key, unused, &p.held);
        return p;
    }

    void tap(Plan& p, int keycode, bool shift) {
        touch_lent(keycode);
        if (shift) p.events.emplace_back(p.shift_key, true);
        p.events.emplace_back(keycode, true);
        p.events.emplace_back(keycode, false);
        if (shift) p.events.emplace_back(p.shift_key, false);
    }

    // A key of its own (Return, Tab); when that key is down, a spare one
    // stands in for it.
    int key_for(Plan& p, KeySym ks) {
        int k = 0;
        bool shift = false;
        if (p.km.find_sym(ks, k, shift, &p.held) && !shift) return k;
        if (!p.km.find_sym(ks, k, shift)) return 0;
        return borrow_spare(p, ks);
    }

    void plan_text(Plan& p, const std::u32string& text) {
        for (size_t i = 0; i < text.size(); ++i) {
            const char32_t c = text[i];
            if (c == U'\r' || c == U'\n') {
                if (c == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') continue;
                const int return_key = key_for(p, XK_Return);
                if (!return_key) throw std::runtime_error("no Return key");
                tap(p, return_key, false);
                continue;
            }
            if (c == U'\t') {
                if (const int tab_key = key_for(p, XK_Tab)) {
                    tap(p, tab_key, false);
                    continue;
                }
            }
            int keycode = 0;
            bool shift = false;
            if (p.shifted) {
                keycode = lent_keycode_for(ucs_to_keysym(c), p.held);
                if (!keycode) keycode = borrow_spare(p, ucs_to_keysym(c));
            } else if (!p.km.find_char(c, keycode, shift, p.held) || (shift && !p.shift_key)) {
                keycode = borrow_spare(p, ucs_to_keysym(c));
                shift = false;
            }
            tap(p, keycode, shift);
        }
    }

    // A modifier that is down already needs no press (and must keep its own
    // release); the key itself never goes through a key that is down.
    void plan_combo(Plan& p, const std::string& combo) {
        const std::vector<std::string> parts = split_key_combo(combo);
        std::vector<int> mods;
        for (size_t i = 0; i + 1 < parts.size(); ++i) {
            const int m = keycode_for(p.km, parts[i]);
            if (!p.held.down(m)) mods.push_back(m);
        }
        const KeySym ks = name_to_keysym(parts.back());
        if (ks == NoSymbol) throw std::runtime_error("no key for " + parts.back());
        int key = 0;
        bool shift = false;
        if (!p.km.find_sym(ks, key, shift, &p.held)) {
            int anywhere = 0;
            if (!p.km.find_sym(ks, anywhere, shift)) throw std::runtime_error("no key for " + parts.back());
            key = borrow_spare(p, ks);
        }
        touch_lent(key);
        for (int m : mods) p.events.emplace_back(m, true);
        p.events.emplace_back(key, true);
        p.events.emplace_back(key, false);
        for (auto it = mods.rbegin(); it != mods.rend(); ++it) p.events.emplace_back(*it, false);
    }

    // The events of an expansion, planned afresh in every round: Caps Lock
    // off, the erasing of the trigger and of the keys that got in after it,
    // the output, those keys again, Caps Lock back on.
    void plan_expansion(Plan& p, const Expansion& e, const LateKeys& late) {
        p.events.clear();
        p.held = query_held();
        p.shifted = shift_down(p.km, p.held);
        if (tracing()) {
            std::string down;
            for (int k = 8; k < 256; ++k)
                if (p.held.down(k)) down += std::to_string(k) + " ";
            trace("expand: got in first \"%s\", keys down %s", u32_to_utf8(late.text).c_str(), down.c_str());
        }
        const bool caps = caps_locked() && plan_caps_tap(p);
        for (size_t i = 0; i < e.erase + late.text.size(); ++i) plan_combo(p, "backspace");
        p.pause_at = p.events.size();
        for (const OutputPiece& piece : e.output) {
            if (piece.kind == OutputPiece::Kind::text) {
                plan_text(p, utf8_to_u32(piece.value));
                continue;
            }
            try {
                plan_combo(p, piece.value);
            } catch (const std::exception&) {
            }
        }
        plan_text(p, late.text);
        if (caps) plan_caps_tap(p);
    }

    bool caps_locked() {
        XkbStateRec state{};
        return XkbGetState(ctrl_, XkbUseCoreKbd, &state) == Success && (state.locked_mods & LockMask);
    }

    // A press and release of the Caps Lock key, which switches Caps Lock
    // off before typed text and on again after it; false when there is no
    // such key.
    bool plan_caps_tap(Plan& p) {
        int caps = 0;
        bool shift = false;
        if (!p.km.find_sym(XK_Caps_Lock, caps, shift, &p.held)) return false;
        p.events.emplace_back(caps, true);
        p.events.emplace_back(caps, false);
        return true;
    }

    // Sends the first `count` planned events (all by default), once clients
    // had the mapping changed for them.
    void send_plan(Plan& p, size_t count = SIZE_MAX) {
        count = (std::min)(count, p.events.size());
        if (tracing()) {
            std::string line;
            for (size_t i = 0; i < count; ++i)
                line += std::to_string(p.events[i].first) + (p.events[i].second ? "+ " : "- ");
            trace("send%s: %s", p.remapped ? " (after a settle)" : "", line.c_str());
        }
        if (p.remapped) settle_mapping(p);
        for (size_t i = 0; i < count; ++i) send_key(p.events[i].first, p.events[i].second);
        p.events.erase(p.events.begin(), p.events.begin() + static_cast<std::ptrdiff_t>(count));
        p.pause_at -= (std::min)(p.pause_at, count);
        XFlush(ctrl_);
    }

    // Keys of a keycode that has just been given a keysym go only once
    // clients had a moment to take in the new mapping: a client that
    // handles the key before its notice of the change finds no keysym and
    // drops the character (Tk does, on a busy desktop). Under a grab they
    // could not: it is let go for that moment.
    void settle_mapping(Plan& p) {
        if (grabbed_) XUngrabServer(ctrl_);
        XSync(ctrl_, False);
        std::this_thread::sleep_until((std::max)(Clock::now() + kRemapSettle, p.reuse_from));
        if (grabbed_) XGrabServer(ctrl_);
        p.remapped = false;
        trace("settled");
    }

    int free_spare(const Keymap& km) const {
        for (int k = km.max; k >= km.min; --k)
            if (km.empty_key(k)) return k;
        return 0;
    }

    void map_spare(Keymap& km, int spare, KeySym ks) {
        KeySym syms[2] = {ks, ks};
        trace("map keycode %d to keysym %#lx", spare, ks);
        XChangeKeyboardMapping(ctrl_, spare, 2, syms, 1);
        for (int i = 0; i < km.per; ++i)
            km.syms[static_cast<size_t>((spare - km.min) * km.per + i)] = i < 2 ? ks : NoSymbol;
        lent_[spare] = {ks, Clock::now(), false};
    }

    // Maps a keycode without keysyms to the keysym (on both levels, so that
    // Shift makes no difference). With none left, a borrowed one changes
    // character (reuse_lent).
    int borrow_spare(Plan& p, KeySym ks) {
        int spare = free_spare(p.km);
        if (!spare) spare = reuse_lent(p);
        map_spare(p.km, spare, ks);
        p.remapped = true;
        return spare;
    }

    // A borrowed keycode to give another character. One of the planned
    // events' keycodes cannot change before they went; a send that may go
    // in parts sends them and waits for clients to have them when it must.
    // An expansion needs more characters off the layout than there are
    // spare keycodes only with a replacement far out of the ordinary: then
    // it goes in parts too, letting the grab go in between.
    int reuse_lent(Plan& p) {
        int keycode = oldest_lent(p);
        if (!keycode && !p.may_send) {
            p.may_send = true;
            p.sent_part = true;
        }
        if (p.may_send && !p.events.empty() && (!keycode || lent_[keycode].used + kLentReuseWait > Clock::now())) {
            send_plan(p);
            if (grabbed_) XUngrabServer(ctrl_);
            XSync(ctrl_, False);
            std::this_thread::sleep_for(kLentReuseWait);
            if (grabbed_) XGrabServer(ctrl_);
            keycode = oldest_lent(p);
        }
        if (!keycode) throw std::runtime_error("no spare keycode to type a character");
        p.reuse_from = (std::max)(p.reuse_from, lent_[keycode].used + kLentReuseWait);
        return keycode;
    }

    // The borrowed keycode idle longest (one the replacements in force need
    // last) that no planned event uses and that is not down, or 0.
    int oldest_lent(const Plan& p) const {
        auto in_plan = [&p](int keycode) {
            return std::any_of(p.events.begin(), p.events.end(), [&](const auto& ev) { return ev.first == keycode; });
        };
        auto oldest = lent_.end();
        for (auto it = lent_.begin(); it != lent_.end(); ++it)
            if (!in_plan(it->first) && !p.held.down(it->first) &&
                (oldest == lent_.end() || std::make_pair(it->second.pinned, it->second.used) <
                                              std::make_pair(oldest->second.pinned, oldest->second.used)))
                oldest = it;
        return oldest == lent_.end() ? 0 : oldest->first;
    }

    void touch_lent(int keycode) {
        auto lent = lent_.find(keycode);
        if (lent != lent_.end()) lent->second.used = Clock::now();
    }

    static bool shift_down(const Keymap& km, const HeldKeys& held) {
        for (int k = km.min; k <= km.max; ++k) {
            const KeySym ks = km.at(k, 0);
            if ((ks == XK_Shift_L || ks == XK_Shift_R) && held.down(k)) return true;
        }
        return false;
    }

    HeldKeys await_shift_up(const Keymap& km) {
        const auto deadline = Clock::now() + kShiftWait;
        HeldKeys held = query_held();
        while (shift_down(km, held) && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            held = query_held();
        }
        return held;
    }

    int lent_keycode_for(KeySym ks, const HeldKeys& held) const {
        for (const auto& [keycode, lent] : lent_)
            if (lent.sym == ks && !held.down(keycode)) return keycode;
        return 0;
    }

    HeldKeys query_held() {
        HeldKeys held;
        XQueryKeymap(ctrl_, held.bits);
        return held;
    }

    // The keys typed after the key being handled that reached the
    // application before our grab: every user key still queued before the
    // fence (keys typed again after an earlier expansion included: they
    // stand after this key too). Only a handler on the event thread has
    // them; elsewhere there are none. When RECORD does not report the fence
    // in time, what got in is unknown and counts as not retypable.
    LateKeys late_keys() {
        LateKeys late;
        if (!started_.load() || std::this_thread::get_id() != event_thread_.get_id()) return late;
        XFreeModifiermap(XGetModifierMapping(ctrl_));  // the fence
        const bool seen = queue_.wait_for_item([&](std::deque<RawKey>& q) { return settle_late(q, late); }, kFenceWait);
        if (!seen) late.retypable = false;
        return late;
    }

    // Once the fence is queued: the events before it are judged (and keep
    // their verdict for the event thread), the fence goes.
    bool settle_late(std::deque<RawKey>& q, LateKeys& late) {
        auto fence = std::find_if(q.begin(), q.end(), [](const RawKey& k) { return k.kind == RawKey::Kind::fence; });
        if (fence == q.end()) return false;
        late = LateKeys{};
        for (auto it = q.begin(); it != fence; ++it) judge_late(*it, late);
        q.erase(fence);
        return true;
    }

    void judge_late(RawKey& k, LateKeys& late) {
        std::lock_guard<std::mutex> e(expected_mutex_);
        if (k.seen == RawKey::Seen::unknown) {
            switch (k.kind) {
                case RawKey::Kind::batch_end: own_.sentinel_seen(); k.seen = RawKey::Seen::done; return;
                case RawKey::Kind::fence: k.seen = RawKey::Seen::done; return;
                case RawKey::Kind::button: k.seen = RawKey::Seen::user; break;
                case RawKey::Kind::key:
                    k.seen = own_.is_own(k.keycode, k.press) ? RawKey::Seen::own : RawKey::Seen::user;
                    trace("before the fence: k%s %u %s", k.press ? "+" : "-", k.keycode,
                          k.seen == RawKey::Seen::own ? "own" : "user");
                    break;
            }
        }
        if (k.seen != RawKey::Seen::user || !k.press) return;
        // No telling where the text goes after a click.
        if (k.kind == RawKey::Kind::button) late.retypable = false;
        else add_late_char(k, late);
    }

    // The character a key typed, as the application read it (Shift, Caps
    // Lock and Num Lock applied).
    void add_late_char(const RawKey& k, LateKeys& late) {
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

    // One send: the events it expects form a batch of the filter, closed by
    // our NoOperation request once they have all been sent. A send that
    // fails half-way closes its batch all the same.
    class Batch {
    public:
        explicit Batch(X11Keyboard& kb) : kb_(kb) {
            std::lock_guard<std::mutex> e(kb_.expected_mutex_);
            if (kb_.started_.load()) kb_.own_.begin_batch();
        }
        ~Batch() {
            if (!closed_) end();
        }
        // Ends the batch and waits for the server; throws on an X error.
        void close() {
            closed_ = true;
            end();
            if (int code = take_error(kb_.ctrl_)) throw std::runtime_error("X error " + std::to_string(code));
        }

    private:
        void end() {
            {
                std::lock_guard<std::mutex> e(kb_.expected_mutex_);
                kb_.own_.end_batch();
            }
            XNoOp(kb_.ctrl_);
            XSync(kb_.ctrl_, False);
        }
        X11Keyboard& kb_;
        bool closed_ = false;
    };

    // Clears borrowed keycodes idle for longer than `idle` (all with zero
    // and `all`), except those the replacements in force need.
    void return_spares(std::chrono::milliseconds idle, bool all = false) {
        const auto now = Clock::now();
        KeySym none[2] = {NoSymbol, NoSymbol};
        bool changed = false;
        for (auto it = lent_.begin(); it != lent_.end();) {
            if ((all || !it->second.pinned) && now - it->second.used >= idle) {
                trace("return keycode %d", it->first);
                XChangeKeyboardMapping(ctrl_, it->first, 2, none, 1);
                it = lent_.erase(it);
                changed = true;
            } else {
                ++it;
            }
        }
        if (changed) {
            XSync(ctrl_, False);
            take_error(ctrl_);
        }
    }

    static void record_callback(XPointer self_ptr, XRecordInterceptData* d) {
        auto* self = reinterpret_cast<X11Keyboard*>(self_ptr);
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
        } else if (d->category == XRecordFromClient && d->data && d->data_len >= 1 &&
                   d->id_base == self->own_id_base_) {
            RawKey k;
            k.kind = d->data[0] == X_NoOperation ? RawKey::Kind::batch_end : RawKey::Kind::fence;
            trace("record %s", k.kind == RawKey::Kind::fence ? "fence" : "batch end");
            self->queue_.push(k);
        }
        XRecordFreeData(d);
    }

    void start() {
        std::lock_guard<std::mutex> lock(start_mutex_);
        if (started_) return;
        XRecordRange* range = XRecordAllocRange();
        if (!range) throw std::runtime_error("XRecordAllocRange failed");
        range->device_events.first = KeyPress;
        range->device_events.last = ButtonRelease;
        // Our fence (GetModifierMapping) and batch end (NoOperation), and
        // the unused request codes between them.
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
        if (!ctx_) throw std::runtime_error("cannot create a RECORD context");
        queue_.restart();
        last_focus_ = last_top_ = 0;
        event_thread_ = std::thread([this] { event_loop(); });
        record_thread_ = std::thread([this] { XRecordEnableContext(data_, ctx_, &X11Keyboard::record_callback,
                                                                   reinterpret_cast<XPointer>(this)); });
        started_ = true;
    }

    void stop() {
        std::lock_guard<std::mutex> lock(start_mutex_);
        if (!started_) return;
        {
            std::lock_guard<std::mutex> c(ctrl_mutex_);
            XRecordDisableContext(ctrl_, ctx_);
            XSync(ctrl_, False);
        }
        record_thread_.join();
        queue_.stop();
        event_thread_.join();
        {
            std::lock_guard<std::mutex> c(ctrl_mutex_);
            XRecordFreeContext(ctrl_, ctx_);
            XSync(ctrl_, False);
            // Without the event thread nobody returns borrowed keycodes
            // later; those idle long enough go now, the rest at the next
            // start or when the facility ends.
            return_spares(kLentKeep);
        }
        ctx_ = 0;
        started_ = false;
    }

    void event_loop() {
        for (;;) {
            const std::optional<RawKey> k = queue_.pop(std::chrono::milliseconds(500));
            if (k) {
                handle(*k);
                continue;
            }
            if (queue_.stopped()) return;
            std::lock_guard<std::mutex> c(ctrl_mutex_);
            return_spares(kLentKeep);
        }
    }

    void handle(const RawKey& k) {
        switch (k.kind) {
            case RawKey::Kind::fence: return;  // one that came too late for its expansion
            case RawKey::Kind::batch_end:
                if (k.seen == RawKey::Seen::unknown) {
                    std::lock_guard<std::mutex> e(expected_mutex_);
                    own_.sentinel_seen();
                }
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

    bool is_own(const RawKey& k) {
        std::lock_guard<std::mutex> lock(expected_mutex_);
        return own_.is_own(k.keycode, k.press);
    }

    // The input focus went to another top-level window since the last key.
    bool focus_moved() {
        std::lock_guard<std::mutex> lock(ctrl_mutex_);
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(ctrl_, &focus, &revert);
        if (focus == last_focus_) return false;
        last_focus_ = focus;
        Window top = focus;
        while (top != None && top != PointerRoot) {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned int n = 0;
            if (!XQueryTree(ctrl_, top, &root, &parent, &children, &n)) break;
            if (children) XFree(children);
            if (parent == root || parent == None) break;
            top = parent;
        }
        take_error(ctrl_);
        const bool moved = last_top_ != 0 && top != last_top_;
        last_top_ = top;
        return moved;
    }

    KeyEvent name_event(const RawKey& k) {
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

    Keymap read_keymap() {
        Keymap km;
        XDisplayKeycodes(ctrl_, &km.min, &km.max);
        KeySym* syms = XGetKeyboardMapping(ctrl_, static_cast<KeyCode>(km.min), km.max - km.min + 1, &km.per);
        if (!syms) throw std::runtime_error("cannot read the key mapping");
        km.syms.assign(syms, syms + static_cast<size_t>((km.max - km.min + 1) * km.per));
        XFree(syms);
        return km;
    }

    int keycode_for(const Keymap& km, const std::string& name) {
        int keycode = 0;
        bool shift = false;
        const KeySym ks = name_to_keysym(name);
        if (ks == NoSymbol || !km.find_sym(ks, keycode, shift)) throw std::runtime_error("no key for " + name);
        return keycode;
    }

    void send_key(int keycode, bool press) {
        if (started_.load()) {
            std::lock_guard<std::mutex> e(expected_mutex_);
            own_.expect(static_cast<unsigned>(keycode), press);
        }
        if (!XTestFakeKeyEvent(ctrl_, static_cast<unsigned>(keycode), press ? True : False, CurrentTime))
            throw std::runtime_error("XTestFakeKeyEvent failed");
    }

    Display* ctrl_ = nullptr;
    Display* data_ = nullptr;
    bool ok_ = false;

    std::mutex start_mutex_;
    std::atomic<bool> started_{false};
    XRecordContext ctx_ = 0;
    std::thread record_thread_;
    std::thread event_thread_;

    std::mutex ctrl_mutex_;
    std::map<int, Lent> lent_;  // borrowed keycodes; under ctrl_mutex_
    bool grabbed_ = false;      // under ctrl_mutex_
    Window last_focus_ = 0, last_top_ = 0;  // the event thread's, under ctrl_mutex_

    EventQueue<RawKey> queue_;
    KeyHandlerSet handlers_;

    std::mutex expected_mutex_;
    OwnKeyFilter own_{kExpectedKeep};
    XID own_id_base_ = 0;  // of the control connection, as RECORD names clients
};

}  // namespace

std::unique_ptr<KeyboardFacility> make_system_keyboard() {
    const char* display = std::getenv("DISPLAY");
    const char* qpa = std::getenv("QT_QPA_PLATFORM");
    if (!display || !*display) return std::make_unique<UnavailableKeyboard>();
    if (qpa && std::string(qpa).rfind("offscreen", 0) == 0) return std::make_unique<UnavailableKeyboard>();
    auto kb = std::make_unique<X11Keyboard>();
    if (!kb->available()) return std::make_unique<UnavailableKeyboard>();
    return kb;
}

}  // namespace zorv
