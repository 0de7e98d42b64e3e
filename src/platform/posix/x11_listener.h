// The listening side of the X11 keyboard facility.
//
// The RECORD extension reports every key and button event of the server. A
// data connection of its own runs XRecordEnableContext on a record thread,
// which only queues the raw events; an event thread names them and calls
// the handlers, so a slow handler never holds up the X connection. A button
// press, another top-level window getting the focus (the window manager's
// _NET_ACTIVE_WINDOW on the root window changing, watched on a connection
// of its own; without such a window manager, the focus polled), and a key
// typed into another top-level window than the key before, are reported as
// context changes.
//
// Our own keys: RECORD reports XTest events like any other. Every send is
// one batch of expected events (keycode, press or release) in an
// OwnKeyFilter, followed by a NoOperation request of our own that RECORD
// reports too. The server handles our requests in the order sent, so that
// request reaches the record thread after every event of the batch that the
// server handled: then the batch closes, and what it still expected was
// dropped by the server and is forgotten. Until then an incoming event that
// matches an expected one is ours and is dropped; anything else passes in
// the order typed.
//
// The fence of an expansion: a GetModifierMapping request of ours, which
// RECORD reports too; the user's keys reported before it reached the
// application before the expansion (late_keys()).
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// Before Xlib, which defines Status as a macro (see x11_keymap.h).
#include "platform/keyboard.h"
#include "platform/posix/x11_key_events.h"

#include <X11/Xlib.h>
#include <X11/extensions/record.h>

namespace zorv::x11 {

struct RawKey {
    enum class Kind { key, button, batch_end, fence, focus };
    // Whether a key is one of ours, when that was settled before it was
    // taken off the queue.
    enum class Seen { unknown, own, user, done };
    Kind kind = Kind::key;
    bool press = false;
    unsigned keycode = 0;
    unsigned state = 0;
    Window window = 0;  // a focus change's new top-level window
    Seen seen = Seen::unknown;
    bool counted = false;  // taken in by a round of the expansion under way
};

// The user's keys that reached the application between a trigger's key and
// an expansion: what they typed, or that one of them typed no character.
struct LateKeys {
    bool retypable = true;
    std::u32string text;
};

class X11Listener {
public:
    // ctrl: the control connection, used under ctrl_mutex; data: RECORD's
    // own. idle runs on the event thread, under ctrl_mutex, when nothing
    // was typed for a while.
    X11Listener(Display* ctrl, Display* data, std::mutex& ctrl_mutex, KeyHandlerSet& handlers,
                std::function<void()> idle);
    ~X11Listener();
    X11Listener(const X11Listener&) = delete;
    X11Listener& operator=(const X11Listener&) = delete;

    // An error when RECORD cannot be set up.
    Result<void> start();
    void stop();
    bool started() const { return started_.load(); }
    bool on_event_thread() const { return std::this_thread::get_id() == event_thread_.get_id(); }

    // The batches of our own events (see above); the facility calls these
    // around every send, expect() under ctrl_mutex before the event goes.
    void begin_batch();
    void expect(unsigned keycode, bool press);
    void end_batch();

    // Under ctrl_mutex, on the event thread: sends the fence and returns
    // the user's keys queued before it (keys typed again after an earlier
    // expansion included: they stand after the key being handled too).
    // Elsewhere there are none. When RECORD does not report the fence in
    // time, what got in is unknown and counts as not retypable. A later
    // round of the same expansion (`again`) gets only the keys that came
    // in since the round before.
    LateKeys late_keys(bool again);

private:
    static void record_callback(XPointer self, XRecordInterceptData* d);
    void event_loop();
    void watch_loop();
    void handle(const RawKey& k);
    bool is_own(const RawKey& k);
    bool focus_moved();
    bool focus_went_to(Window top);
    KeyEvent name_event(const RawKey& k);
    bool settle_late(std::deque<RawKey>& q, LateKeys& late, bool again);
    void judge_late(RawKey& k, LateKeys& late);
    void add_late_char(const RawKey& k, LateKeys& late);

    Display* ctrl_;
    Display* data_;
    std::mutex& ctrl_mutex_;
    KeyHandlerSet& handlers_;
    std::function<void()> idle_;
    XID own_id_base_ = 0;  // of the control connection, as RECORD names clients

    std::mutex start_mutex_;
    std::atomic<bool> started_{false};
    std::atomic<bool> stopping_{false};
    XRecordContext ctx_ = 0;
    std::thread record_thread_;
    std::thread event_thread_;
    std::thread watch_thread_;
    Window last_focus_ = 0, last_top_ = 0;  // the event thread's, under ctrl_mutex_

    EventQueue<RawKey> queue_;
    std::mutex expected_mutex_;
    OwnKeyFilter own_;
};

}  // namespace zorv::x11
