// The global keyboard facility: a key handler that sees every key press and
// release on the desktop, and synthetic key presses and typing into whatever
// application has the focus. Windows uses a low-level keyboard hook with
// SendInput; X11 desktops use the RECORD and XTest extensions.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/utf8.h"

namespace zorv {

// One key event as the facility reports it.
//  name:       the key's character when it produces one (its unshifted form,
//              e.g. "/" also while Shift is held, "a" or "A"), otherwise a
//              name such as "space", "enter", "backspace", "tab", "shift",
//              "ctrl", "alt", "windows", "left", "f5", "num 7".
//  event_type: "down" or "up".
//  modifiers:  the modifier keys held at that moment, among "shift", "ctrl",
//              "alt" and "windows".
struct KeyEvent {
    std::string name;
    std::string event_type;
    std::vector<std::string> modifiers;
};

using KeyHandler = std::function<void(const KeyEvent&)>;
using KeyHookHandle = std::uint64_t;  // 0 is never a valid handle

class KeyboardFacility {
public:
    virtual ~KeyboardFacility() = default;

    // False when this desktop offers no global hook (no X server, offscreen
    // platform, missing extension). Then nothing else does anything useful.
    virtual bool available() const = 0;

    // Installs a handler called on the facility's own event thread for every
    // key event on the desktop; it only observes (the key still reaches the
    // focused application). The facility's own synthetic keys are not
    // reported. Throws std::runtime_error when it cannot be installed.
    virtual KeyHookHandle install(KeyHandler handler) = 0;

    // Removes a handler. When this returns, the handler is not running and is
    // never called again. Unknown handles are ignored.
    virtual void remove(KeyHookHandle handle) = 0;

    // Presses and releases a key or a combination such as "backspace",
    // "enter", "shift+enter", "tab". Throws std::runtime_error on failure.
    virtual void press(const std::string& combo) = 0;

    // Types UTF-8 text into the focused application, every character as it
    // is; a line break arrives as an Enter key press. Throws on failure.
    virtual void type_text(const std::string& utf8) = 0;
};

// The keys of a combination such as "shift+enter", in the order written. A
// '+' at the start or right after the '+' between two keys is itself a key,
// so "ctrl++" is Ctrl with the plus key. Throws std::runtime_error when the
// combination or one of its keys is empty ("", "shift+").
std::vector<std::string> split_key_combo(const std::string& combo);

// The installed handlers of a facility. Handlers run one event at a time
// under its mutex, so remove() returns only once a running call has ended.
// Neither add_and_start nor remove_and_stop_if_last may be called from
// inside a handler.
class KeyHandlerSet {
public:
    KeyHookHandle add(KeyHandler handler);
    // Adds the handler, then runs start (which brings the hook up); when
    // start throws, the handler is taken out again and the failure goes on.
    KeyHookHandle add_and_start(KeyHandler handler, const std::function<void()>& start);
    void remove(KeyHookHandle handle);
    // Removes the handler and, when no handler is left, runs stop (which
    // takes the hook down), so that a hook costs nothing while nobody
    // listens. Start and stop never overlap.
    void remove_and_stop_if_last(KeyHookHandle handle, const std::function<void()>& stop);
    size_t size();
    // Calls every handler with ev; a handler's failure does not reach the
    // others or the caller.
    void dispatch(const KeyEvent& ev);

private:
    std::mutex lifecycle_;  // add_and_start against remove_and_stop_if_last
    std::mutex mutex_;
    std::map<KeyHookHandle, KeyHandler> handlers_;
    KeyHookHandle next_ = 0;
};

// Tells a facility's own synthetic key events from the others, for a
// backend that observes its own output among everything typed (X11 RECORD).
// Each send is one batch: its key events are expected before they are sent,
// and a sentinel that the backend sends right after them, and that reaches
// the observer after every event of the batch the server did handle, closes
// it. An expected event still missing then was dropped by the server (as a
// press of a key that is already down is) and is forgotten, so a lost or
// reordered event never puts the filter out of step; an observed event takes
// the first matching expected event of any open batch, wherever it stands.
// A batch whose sentinel never shows up closes after `keep` all the same.
// Not thread-safe: the backend guards it.
class OwnKeyFilter {
public:
    using Clock = std::chrono::steady_clock;

    explicit OwnKeyFilter(std::chrono::milliseconds keep = std::chrono::milliseconds(2000)) : keep_(keep) {}

    // Opens a batch; the events expected next belong to it.
    void begin_batch();
    void expect(unsigned keycode, bool press);
    // The batch has been sent and its sentinel follows it; from `now` the
    // batch is given `keep` at most.
    void end_batch(Clock::time_point now = Clock::now());
    // The sentinel of the oldest sent batch was observed: that batch closes.
    void sentinel_seen();
    // An observed key event: true (and the expectation is used up) when it
    // is one of ours.
    bool is_own(unsigned keycode, bool press, Clock::time_point now = Clock::now());
    // Own events are still on their way (a batch is open).
    bool pending(Clock::time_point now = Clock::now());

private:
    struct Expected {
        unsigned keycode;
        bool press;
        bool seen;
    };
    struct Batch {
        std::vector<Expected> events;
        bool sent = false;
        Clock::time_point deadline{};
    };
    void expire(Clock::time_point now);

    std::chrono::milliseconds keep_;
    std::deque<Batch> batches_;  // oldest first
};

// A facility that is never available (for hosts without a keyboard hook).
class UnavailableKeyboard final : public KeyboardFacility {
public:
    bool available() const override { return false; }
    KeyHookHandle install(KeyHandler handler) override;
    void remove(KeyHookHandle) override {}
    void press(const std::string& combo) override;
    void type_text(const std::string& utf8) override;
};

// The facility of this host, built from its environment: the Win32 hook on
// Windows; elsewhere X11 when DISPLAY names a server with RECORD and XTest
// and QT_QPA_PLATFORM is not "offscreen"; otherwise an unavailable one.
std::unique_ptr<KeyboardFacility> make_system_keyboard();

// The one facility of the process, made on first use and never destroyed.
KeyboardFacility& system_keyboard();

}  // namespace zorv
