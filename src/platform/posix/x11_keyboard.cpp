// The keyboard facility on X11 desktops: listening (x11_listener), the key
// mapping and the spare keycodes (x11_keymap), and here the sending.
//
// Sending: XTest fake key events on the control connection. A character that
// has no key on the current layout is typed through a spare keycode (one with
// no keysym) lent to it (SpareKeycodes); a character the layout has always
// goes through its own key. Clients take a changed mapping in only a while
// later, so the characters of the replacements in force are mapped ahead of
// time (prepare()). Caps Lock is switched off around typed text, which thus
// comes out as written.
//
// Keys still held: the server drops a press of a key that is already down.
// The last key of a trigger usually is still down when its expansion is
// typed, so a key that is down when we need it is let go first (the user's
// own release of it comes to nothing later). A Shift still down would shift
// every character: it is given a moment to come up, and while it stays down
// characters go through spare keycodes, which carry their keysym on both
// levels.
//
// Keys typed around an expansion: RECORD only observes, so the trigger's
// last key and whatever the user typed right after it have reached the
// application before the expansion is sent. The expansion is sent under a
// server grab, so no other client's input (xdotool's and any XTest typing)
// is handled in the middle of it. Right after taking the grab we send the
// fence: the keys reported between the trigger's key and the fence are
// those that reached the application first. They are erased with the
// trigger and typed again after the expansion (or, when one of them is no
// character, such as an arrow key, the expansion is given up), and they
// reach the handlers as typed, after the trigger's key.
//
// Rounds: an expansion that needs more spare keycodes than the server has,
// or keycodes whose keys sent a moment ago may still be unread, goes in
// rounds. Between two rounds the grab is let go until the keys sent are
// read, and the keycodes change; the next round starts with a fence again,
// erases what the user typed meanwhile, and the keys of every round come
// out after the whole expansion, in order.
//
// Every mapping of ours is undone when the facility stops listening, when
// it ends, when the process exits normally and on SIGTERM and SIGINT; one
// left by a run that was killed outright is reclaimed at the next start.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/keyboard.h"
#include "platform/posix/x11_errors.h"
#include "platform/posix/x11_keymap.h"
#include "platform/posix/x11_listener.h"
#include "platform/posix/x11_trace.h"
#include "platform/text.h"
#include "platform/utf8.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/record.h>
#include <X11/keysym.h>

namespace zorv {

namespace {

using namespace x11;

// A lent keycode that no replacement in force needs is cleared after this
// long unused.
constexpr auto kLentKeep = std::chrono::milliseconds(3000);
// How long clients are given to take in a changed mapping.
constexpr auto kRemapSettle = std::chrono::milliseconds(25);
// An expansion that needs more rounds than this is given up.
constexpr int kMaxRounds = 64;
// How long a send waits for a Shift that is still down to come up.
constexpr auto kShiftWait = std::chrono::milliseconds(300);
constexpr const char* kNoFacility = "no X11 keyboard facility";

// One thing an expansion types: a character or a key combination.
struct Item {
    char32_t ch = 0;    // 0 for a combination
    std::string combo;
};

// Line breaks as one '\n' each ("\r\n" and a lone '\r' included).
void add_text_items(const std::u32string& text, std::vector<Item>& items) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') continue;
        items.push_back({text[i] == U'\r' ? U'\n' : text[i], {}});
    }
}

std::vector<Item> output_items(const std::vector<OutputPiece>& output) {
    std::vector<Item> items;
    for (const OutputPiece& piece : output) {
        if (piece.kind == OutputPiece::Kind::text) add_text_items(utf8_to_u32(piece.value), items);
        else items.push_back({0, piece.value});
    }
    return items;
}

// The key events of one send, gathered before they go.
struct Plan {
    Keymap km;
    HeldKeys held;
    int shift_key = 0;
    bool shifted = false;        // a Shift is down: characters go through spare keycodes
    std::vector<std::pair<int, bool>> events;  // keycode, press
    size_t pause_at = 0;         // an expansion's pause goes before this event
    bool remapped = false;       // a keycode was mapped for the events planned
    std::set<int> spares;        // the spare keycodes the events use
    std::set<int> let_go;        // keys that were down, released first
};

// Where an expansion stands between its rounds.
struct Progress {
    size_t erase = 0;            // characters still to erase
    size_t next = 0;             // the first item not yet sent
    std::vector<Item> kept;      // the user's characters that got in, to type again
    size_t kept_next = 0;
    bool caps_off = false;       // Caps Lock was switched off by an earlier round
    bool done = false;           // everything is planned
};

class X11Keyboard;

// The facilities alive in this process, for the clean-up at exit and on a
// signal.
std::mutex g_live_mutex;
std::set<X11Keyboard*> g_live;

void release_all_live();

class X11Keyboard final : public KeyboardFacility {
public:
    X11Keyboard();
    ~X11Keyboard() override;

    bool available() const override { return ok_; }
    Result<KeyHookHandle> install(KeyHandler handler) override;
    void remove(KeyHookHandle handle) override;
    Result<void> press(const std::string& combo) override;
    Result<void> type_text(const std::string& utf8) override;
    Result<void> expand(const Expansion& e) override;
    void prepare(const std::u32string& text, const std::u32string& held_keys) override;
    std::string foreground_program() const override;

    // Clears every mapping of ours (at exit and on a signal).
    void release_mappings();

private:
    class ServerGrab;
    class Batch;

    void stop();
    Result<Plan> make_plan(bool wait_for_shift);
    Result<Progress> plan_round(Plan& p, const std::vector<Item>& items, Progress g);
    bool plan_item(Plan& p, const Item& item);
    bool plan_char(Plan& p, char32_t c);
    Result<void> plan_combo(Plan& p, const std::string& combo);
    void tap(Plan& p, int keycode, bool shift);
    int spare_for(Plan& p, KeySym ks);
    bool plan_caps_tap(Plan& p);
    bool caps_locked();
    Result<void> send_plan(Plan& p, size_t count = SIZE_MAX);
    void settle_mapping();
    void wait_until_read();
    Result<void> send_in_rounds(const std::vector<Item>& items);
    Result<void> expand_rounds(const Expansion& e, const std::vector<Item>& items);

    Display* ctrl_ = nullptr;
    Display* data_ = nullptr;
    bool ok_ = false;
    bool grabbed_ = false;  // under ctrl_mutex_

    mutable std::mutex ctrl_mutex_;
    std::unique_ptr<SpareKeycodes> spares_;  // under ctrl_mutex_
    KeyHandlerSet handlers_;
    std::unique_ptr<X11Listener> listener_;
};

// The server grab of one expansion; under it no other client's request
// (XTest typing included) is handled.
class X11Keyboard::ServerGrab {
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

// One send: the events it expects form a batch of the listener's filter,
// closed by our NoOperation request once they have all been sent. A send
// that fails half-way closes its batch all the same.
class X11Keyboard::Batch {
public:
    explicit Batch(X11Keyboard& kb) : kb_(kb) { kb_.listener_->begin_batch(); }
    ~Batch() {
        if (!closed_) end();
    }
    // Ends the batch and waits for the server; an error on an X error.
    Result<void> close() {
        closed_ = true;
        end();
        if (int code = take_error(kb_.ctrl_)) return fail("X error " + std::to_string(code));
        return {};
    }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

private:
    void end() {
        kb_.listener_->end_batch();
        XNoOp(kb_.ctrl_);
        XSync(kb_.ctrl_, False);
    }
    X11Keyboard& kb_;
    bool closed_ = false;
};

X11Keyboard::X11Keyboard() {
    XInitThreads();
    ctrl_ = XOpenDisplay(nullptr);
    data_ = XOpenDisplay(nullptr);
    if (!ctrl_ || !data_) return;
    adopt_display(ctrl_);
    adopt_display(data_);
    int major = 0, minor = 0, ev = 0, err = 0;
    if (!XRecordQueryVersion(ctrl_, &major, &minor)) return;
    if (!XTestQueryExtension(ctrl_, &ev, &err, &major, &minor)) return;
    const std::string dir = private_runtime_dir();
    const std::string tag = display_tag();
    SpareKeycodes::reclaim_left_over(ctrl_, dir, tag);
    spares_ = std::make_unique<SpareKeycodes>(ctrl_, keycode_record_path(dir, tag));
    listener_ = std::make_unique<X11Listener>(ctrl_, data_, ctrl_mutex_, handlers_,
                                              [this] { spares_->return_idle(kLentKeep); });
    ok_ = true;
    std::lock_guard<std::mutex> live(g_live_mutex);
    g_live.insert(this);
}

X11Keyboard::~X11Keyboard() {
    {
        std::lock_guard<std::mutex> live(g_live_mutex);
        g_live.erase(this);
    }
    if (listener_) listener_->stop();
    listener_.reset();
    release_mappings();
    spares_.reset();
    for (Display* d : {ctrl_, data_}) {
        if (!d) continue;
        XCloseDisplay(d);
        forget_display(d);
    }
}

void X11Keyboard::release_mappings() {
    std::lock_guard<std::mutex> lock(ctrl_mutex_);
    if (spares_) spares_->return_all();
}

Result<KeyHookHandle> X11Keyboard::install(KeyHandler handler) {
    if (!ok_) return fail(kNoFacility);
    return handlers_.add_and_start(std::move(handler), [this] { return listener_->start(); });
}

void X11Keyboard::remove(KeyHookHandle handle) {
    // Waits for a handler call in progress; the last one out stops RECORD.
    handlers_.remove_and_stop_if_last(handle, [this] { stop(); });
}

// Without listening nobody needs the lent keycodes: they are cleared once
// the keys sent with them have been read.
void X11Keyboard::stop() {
    listener_->stop();
    std::lock_guard<std::mutex> lock(ctrl_mutex_);
    if (spares_->unread()) std::this_thread::sleep_until(spares_->last_send() + SpareKeycodes::kReadGrace);
    spares_->return_all();
}

Result<void> X11Keyboard::press(const std::string& combo) {
    if (!ok_) return fail(kNoFacility);
    std::lock_guard<std::mutex> lock(ctrl_mutex_);
    Result<Plan> p = make_plan(false);
    if (!p) return p.error_value();
    if (Result<void> planned = plan_combo(*p, combo); !planned) return planned;
    Batch batch(*this);
    if (p->remapped) settle_mapping();
    if (Result<void> sent = send_plan(*p); !sent) return sent;
    return batch.close();
}

Result<void> X11Keyboard::type_text(const std::string& utf8) {
    if (!ok_) return fail(kNoFacility);
    std::vector<Item> items;
    add_text_items(utf8_to_u32(utf8), items);
    std::lock_guard<std::mutex> lock(ctrl_mutex_);
    return send_in_rounds(items);
}

// Text outside an expansion: no grab and no keys to keep out.
Result<void> X11Keyboard::send_in_rounds(const std::vector<Item>& items) {
    Progress g;
    Batch batch(*this);
    for (int round = 1;; ++round) {
        if (round > kMaxRounds) return fail("the text does not get through");
        Result<Plan> p = make_plan(true);
        if (!p) return p.error_value();
        const Result<Progress> planned = plan_round(*p, items, g);
        if (!planned) return planned.error_value();
        if (p->remapped) settle_mapping();
        if (Result<void> sent = send_plan(*p); !sent) return sent;
        if (planned->done) break;
        if (planned->next == g.next) wait_until_read();
        g = *planned;
    }
    return batch.close();
}

// Under a server grab, in rounds (see above): the trigger and the keys that
// got in after it are erased, the output typed, and those keys typed again.
// A round whose plan needs a keycode mapped sends nothing: the grab is let
// go while clients take the mapping in, and the round is planned again
// after the keys that got in meanwhile.
Result<void> X11Keyboard::expand(const Expansion& e) {
    if (!ok_) return fail(kNoFacility);
    const std::vector<Item> items = output_items(e.output);
    std::lock_guard<std::mutex> lock(ctrl_mutex_);
    trace("expand: erase %zu, %zu items", e.erase, items.size());
    // A Shift still down is waited for before the grab.
    if (Result<Plan> waited = make_plan(true); !waited) return waited.error_value();
    ServerGrab grab(*this);
    Result<void> done = expand_rounds(e, items);
    trace("expand: %s", done ? "done" : done.error().c_str());
    return done;
}

// The rounds of an expansion, under its grab.
Result<void> X11Keyboard::expand_rounds(const Expansion& e, const std::vector<Item>& items) {
    Batch batch(*this);
    Progress g;
    g.erase = e.erase;
    bool first = true;
    for (int round = 1;; ++round) {
        if (round > kMaxRounds) return fail("the expansion does not get through");
        const LateKeys late = listener_->late_keys(round > 1);
        if (!late.retypable) return fail("a key typed after the trigger types no character");
        g.erase += late.text.size();
        add_text_items(late.text, g.kept);
        Result<Plan> p = make_plan(false);
        if (!p) return p.error_value();
        const Result<Progress> planned = plan_round(*p, items, g);
        if (!planned) return planned.error_value();
        if (p->remapped) {
            settle_mapping();
            continue;
        }
        if (first && e.pause.count() > 0) {
            if (Result<void> sent = send_plan(*p, p->pause_at); !sent) return sent;
            std::this_thread::sleep_for(e.pause);
        }
        if (Result<void> sent = send_plan(*p); !sent) return sent;
        first = false;
        const bool moved = planned->next != g.next || planned->kept_next != g.kept_next;
        g = *planned;
        g.erase = 0;
        if (g.done) break;
        if (!moved || spares_->unread()) wait_until_read();
    }
    return batch.close();
}

// One round: Caps Lock off (first round), the erasing, the items from where
// the last round stopped and then the kept keys, as far as keycodes go, and
// Caps Lock on again once everything is planned.
Result<Progress> X11Keyboard::plan_round(Plan& p, const std::vector<Item>& items, Progress g) {
    if (x11::tracing()) {
        std::string down;
        for (int k = 8; k < 256; ++k)
            if (p.held.down(k)) down += std::to_string(k) + " ";
        trace("round: erase %zu from item %zu, kept %zu, keys down %s", g.erase, g.next, g.kept.size(), down.c_str());
    }
    if (!g.caps_off && caps_locked()) g.caps_off = plan_caps_tap(p);
    for (size_t i = 0; i < g.erase; ++i)
        if (Result<void> s = plan_combo(p, "backspace"); !s) return s.error_value();
    p.pause_at = p.events.size();
    for (; g.next < items.size(); ++g.next)
        if (!plan_item(p, items[g.next])) return g;
    for (; g.kept_next < g.kept.size(); ++g.kept_next)
        if (!plan_item(p, g.kept[g.kept_next])) return g;
    if (g.caps_off) plan_caps_tap(p);
    g.done = true;
    return g;
}

// False when no keycode can type the item in this round.
bool X11Keyboard::plan_item(Plan& p, const Item& item) {
    if (item.ch) return plan_char(p, item.ch);
    (void)plan_combo(p, item.combo);  // a combination with no key here is left out
    return true;
}

bool X11Keyboard::plan_char(Plan& p, char32_t c) {
    int keycode = 0;
    bool shift = false;
    if (c == U'\n' || c == U'\t') {
        const KeySym ks = c == U'\n' ? XK_Return : XK_Tab;
        if (!p.km.find_sym(ks, keycode, shift)) keycode = spare_for(p, ks);
        shift = false;
    } else if (p.shifted || !p.km.find_char(c, keycode, shift) || (shift && !p.shift_key)) {
        keycode = spare_for(p, ucs_to_keysym(c));
        shift = false;
    }
    if (!keycode) return false;
    tap(p, keycode, shift);
    return true;
}

// A spare keycode lent to ks for this plan, or 0.
int X11Keyboard::spare_for(Plan& p, KeySym ks) {
    bool mapped = false;
    const int keycode = spares_->lend(p.km, ks, p.spares, mapped);
    if (!keycode) return 0;
    p.remapped = p.remapped || mapped;
    p.spares.insert(keycode);
    return keycode;
}

// A key that is down is let go first: its press would be dropped.
void X11Keyboard::tap(Plan& p, int keycode, bool shift) {
    if (p.held.down(keycode) && p.let_go.insert(keycode).second) p.events.emplace_back(keycode, false);
    if (shift) p.events.emplace_back(p.shift_key, true);
    p.events.emplace_back(keycode, true);
    p.events.emplace_back(keycode, false);
    if (shift) p.events.emplace_back(p.shift_key, false);
}

// A modifier that is down already needs no press (and must keep its own
// release).
Result<void> X11Keyboard::plan_combo(Plan& p, const std::string& combo) {
    const Result<std::vector<std::string>> split = split_key_combo(combo);
    if (!split) return split.error_value();
    const std::vector<std::string>& parts = *split;
    std::vector<int> mods;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        int m = 0;
        bool shift = false;
        const KeySym ks = name_to_keysym(parts[i]);
        if (ks == NoSymbol || !p.km.find_sym(ks, m, shift)) return fail("no key for " + parts[i]);
        if (!p.held.down(m)) mods.push_back(m);
    }
    const KeySym ks = name_to_keysym(parts.back());
    int key = 0;
    bool shift = false;
    if (ks == NoSymbol || !p.km.find_sym(ks, key, shift)) return fail("no key for " + parts.back());
    if (p.held.down(key) && p.let_go.insert(key).second) p.events.emplace_back(key, false);
    for (int m : mods) p.events.emplace_back(m, true);
    p.events.emplace_back(key, true);
    p.events.emplace_back(key, false);
    for (auto it = mods.rbegin(); it != mods.rend(); ++it) p.events.emplace_back(*it, false);
    return {};
}

// A Shift still down from the trigger's last key is given a moment to come
// up (wait_for_shift); while it stays down, characters go through spare
// keycodes, which carry their keysym on both levels.
Result<Plan> X11Keyboard::make_plan(bool wait_for_shift) {
    Result<Keymap> km = Keymap::read(ctrl_);
    if (!km) return km.error_value();
    Plan p;
    p.km = std::move(*km);
    p.km.lent = spares_->keycodes();
    p.held = HeldKeys::query(ctrl_);
    const auto deadline = Clock::now() + kShiftWait;
    while (wait_for_shift && p.km.shift_down(p.held) && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        p.held = HeldKeys::query(ctrl_);
    }
    p.shifted = p.km.shift_down(p.held);
    bool unused = false;
    p.km.find_sym(XK_Shift_L, p.shift_key, unused, &p.held) || p.km.find_sym(XK_Shift_R, p.shift_key, unused, &p.held);
    return p;
}

bool X11Keyboard::caps_locked() {
    XkbStateRec state{};
    return XkbGetState(ctrl_, XkbUseCoreKbd, &state) == Success && (state.locked_mods & LockMask);
}

// A press and release of the Caps Lock key, which switches Caps Lock off
// before typed text and on again after it; false when there is no such key.
bool X11Keyboard::plan_caps_tap(Plan& p) {
    int caps = 0;
    bool shift = false;
    if (!p.km.find_sym(XK_Caps_Lock, caps, shift, &p.held)) return false;
    p.events.emplace_back(caps, true);
    p.events.emplace_back(caps, false);
    return true;
}

// Sends the first `count` planned events (all by default) and waits for the
// server to have them.
Result<void> X11Keyboard::send_plan(Plan& p, size_t count) {
    count = (std::min)(count, p.events.size());
    if (x11::tracing()) {
        std::string line;
        for (size_t i = 0; i < count; ++i)
            line += std::to_string(p.events[i].first) + (p.events[i].second ? "+ " : "- ");
        trace("send: %s", line.c_str());
    }
    for (size_t i = 0; i < count; ++i) {
        const auto [keycode, press] = p.events[i];
        listener_->expect(static_cast<unsigned>(keycode), press);
        if (!XTestFakeKeyEvent(ctrl_, static_cast<unsigned>(keycode), press ? True : False, CurrentTime))
            return fail("XTestFakeKeyEvent failed");
    }
    p.events.erase(p.events.begin(), p.events.begin() + static_cast<std::ptrdiff_t>(count));
    p.pause_at -= (std::min)(p.pause_at, count);
    XSync(ctrl_, False);
    spares_->sent(p.spares);
    return {};
}

// Keys of a keycode that has just been given a keysym go only once clients
// had a moment to take in the new mapping: a client that handles the key
// before its notice of the change finds no keysym and drops the character
// (Tk does, on a busy desktop). Under a grab they could not: it is let go
// for that moment.
void X11Keyboard::settle_mapping() {
    if (grabbed_) XUngrabServer(ctrl_);
    XSync(ctrl_, False);
    std::this_thread::sleep_for(kRemapSettle);
    if (grabbed_) XGrabServer(ctrl_);
    trace("settled");
}

// Until the keys sent have been read (see SpareKeycodes), with the grab let
// go.
void X11Keyboard::wait_until_read() {
    if (grabbed_) XUngrabServer(ctrl_);
    XSync(ctrl_, False);
    std::this_thread::sleep_until(spares_->last_send() + SpareKeycodes::kReadGrace);
    spares_->mark_read();
    if (grabbed_) XGrabServer(ctrl_);
    trace("keys read");
}

// Maps a spare keycode for every character of text the layout lacks, as far
// as free spare keycodes go, and has the lent keycodes of those characters
// lent last. held_keys needs nothing here: a key that is down is let go.
void X11Keyboard::prepare(const std::u32string& text, const std::u32string& held_keys) {
    (void)held_keys;
    if (!ok_) return;
    std::lock_guard<std::mutex> lock(ctrl_mutex_);
    Result<Keymap> read = Keymap::read(ctrl_);
    if (!read) {
        trace("prepare: %s", read.error().c_str());
        return;
    }
    Keymap& km = *read;
    km.lent = spares_->keycodes();
    std::set<KeySym> wanted;
    for (char32_t c : text)
        if (c != U'\n' && c != U'\r' && c != U'\t' && !km.has_char(c)) wanted.insert(ucs_to_keysym(c));
    for (KeySym ks : wanted) {
        bool mapped = false;
        if (!spares_->lend_free(km, ks, mapped)) break;
    }
    spares_->prefer(wanted);
    XSync(ctrl_, False);
    take_error(ctrl_);
}

// One 32-bit value of a window property, or 0.
unsigned long window_cardinal(Display* d, Window w, Atom property, Atom type) {
    Atom got = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    unsigned long value = 0;
    if (XGetWindowProperty(d, w, property, 0, 1, False, type, &got, &format, &n, &after, &data) == Success && data &&
        format == 32 && n == 1)
        value = *reinterpret_cast<unsigned long*>(data);
    if (data) XFree(data);
    return value;
}

// The window manager's active window, or the focused window and those that
// hold it, until one names its process (_NET_WM_PID).
unsigned long foreground_pid(Display* d) {
    const Atom pid_atom = XInternAtom(d, "_NET_WM_PID", False);
    Window w = static_cast<Window>(
        window_cardinal(d, DefaultRootWindow(d), XInternAtom(d, "_NET_ACTIVE_WINDOW", False), XA_WINDOW));
    if (w == None) {
        int revert = 0;
        XGetInputFocus(d, &w, &revert);
    }
    for (int depth = 0; w != None && w != PointerRoot && depth < 64; ++depth) {
        if (const unsigned long pid = window_cardinal(d, w, pid_atom, XA_CARDINAL)) return pid;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(d, w, &root, &parent, &children, &count)) break;
        if (children) XFree(children);
        if (parent == root) break;
        w = parent;
    }
    return 0;
}

// The file name of a process's executable, or empty.
std::string executable_name(unsigned long pid) {
    char target[4096];
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) return {};
    const std::string path(target, static_cast<size_t>(n));
    return path.substr(path.find_last_of('/') + 1);
}

std::string X11Keyboard::foreground_program() const {
    if (!ok_) return {};
    std::lock_guard<std::mutex> lock(ctrl_mutex_);
    const unsigned long pid = foreground_pid(ctrl_);
    take_error(ctrl_);
    return pid ? executable_name(pid) : std::string();
}

// SIGTERM and SIGINT: the mappings are cleared on a thread of ours (a
// signal handler may not talk to the server), then the signal does what it
// would have done.
int g_signal_pipe[2] = {-1, -1};

extern "C" void on_exit_signal(int sig) {
    const char c = static_cast<char>(sig);
    const ssize_t n = ::write(g_signal_pipe[1], &c, 1);
    (void)n;
}

void release_all_live() {
    std::lock_guard<std::mutex> live(g_live_mutex);
    for (X11Keyboard* kb : g_live) kb->release_mappings();
}

void watch_exit_signals() {
    char c = 0;
    while (::read(g_signal_pipe[0], &c, 1) < 0 && errno == EINTR) {
    }
    release_all_live();
    ::signal(static_cast<unsigned char>(c), SIG_DFL);
    ::raise(static_cast<unsigned char>(c));
}

// Once per process; a signal whose disposition is not the default one
// belongs to someone else and is left alone.
void clean_up_at_exit() {
    static std::once_flag once;
    std::call_once(once, [] {
        std::atexit(release_all_live);
        if (::pipe2(g_signal_pipe, O_CLOEXEC) != 0) return;
        bool any = false;
        for (int sig : {SIGTERM, SIGINT}) {
            struct sigaction now {};
            if (::sigaction(sig, nullptr, &now) != 0 || now.sa_handler != SIG_DFL) continue;
            struct sigaction mine {};
            mine.sa_handler = on_exit_signal;
            sigemptyset(&mine.sa_mask);
            ::sigaction(sig, &mine, nullptr);
            any = true;
        }
        if (any) std::thread(watch_exit_signals).detach();
    });
}

}  // namespace

std::unique_ptr<KeyboardFacility> make_system_keyboard() {
    const char* display = std::getenv("DISPLAY");
    const char* qpa = std::getenv("QT_QPA_PLATFORM");
    if (!display || !*display) return std::make_unique<UnavailableKeyboard>();
    if (qpa && std::string(qpa).rfind("offscreen", 0) == 0) return std::make_unique<UnavailableKeyboard>();
    auto kb = std::make_unique<X11Keyboard>();
    if (!kb->available()) return std::make_unique<UnavailableKeyboard>();
    clean_up_at_exit();
    return kb;
}

}  // namespace zorv
