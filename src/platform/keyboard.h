// The global keyboard facility: a key handler that sees every key press and
// release on the desktop (and mouse clicks and focus changes), synthetic key
// presses and typing into whatever application has the focus, and the
// replacing of a typed trigger with what the user typed meanwhile kept
// behind it. Windows uses low-level hooks with SendInput; X11 desktops use
// the RECORD and XTest extensions.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/result.h"
#include "platform/utf8.h"

namespace zorv {

// What a reported event is.
enum class KeyEventType {
    down,            // a key press (automatic repeats of a held key included)
    up,              // a key release
    context_change,  // a mouse button press, or another top-level window got the focus
};

// The modifier keys, as bits of a Modifiers set.
enum class Modifier : std::uint8_t { shift = 1, ctrl = 2, alt = 4, windows = 8 };

// The modifier keys held at one moment.
class Modifiers {
public:
    constexpr Modifiers() = default;
    constexpr Modifiers(std::initializer_list<Modifier> held) {
        for (Modifier m : held) add(m);
    }
    constexpr void add(Modifier m) { bits_ = static_cast<std::uint8_t>(bits_ | static_cast<std::uint8_t>(m)); }
    constexpr bool has(Modifier m) const { return (bits_ & static_cast<std::uint8_t>(m)) != 0; }
    constexpr bool empty() const { return bits_ == 0; }
    friend constexpr bool operator==(Modifiers a, Modifiers b) { return a.bits_ == b.bits_; }

private:
    std::uint8_t bits_ = 0;
};

// One event as the facility reports it.
//  name:       the key's character when it produces one (its unshifted form,
//              e.g. "/" also while Shift is held, "a" or "A"), otherwise a
//              name such as "space", "enter", "backspace", "tab", "shift",
//              "ctrl", "alt", "windows", "left", "f5", "num 7"; empty for a
//              context change.
//  modifiers:  the modifier keys held at that moment.
struct KeyEvent {
    std::string name;
    KeyEventType type = KeyEventType::down;
    Modifiers modifiers;
};

// One piece of the text that replaces a trigger: literal text, typed as it
// is, or a key combination to press and release ("enter", "shift+enter").
struct OutputPiece {
    enum class Kind { text, combo };
    Kind kind = Kind::text;
    std::string value;
};

// A trigger replaced: the characters to erase (the key being handled is the
// last of them), what to type in their place, and the pause between the two
// where the send is not one piece.
struct Expansion {
    size_t erase = 0;
    std::vector<OutputPiece> output;
    std::chrono::microseconds pause{0};
};

using KeyHandler = std::function<void(const KeyEvent&)>;
using KeyHookHandle = std::uint64_t;  // 0 is never a valid handle

class KeyboardFacility {
public:
    virtual ~KeyboardFacility() = default;

    // False when this desktop offers no global hook (no X server, offscreen
    // platform, missing extension). Then nothing else does anything useful.
    virtual bool available() const = 0;

    // Installs a handler called for every key event on the desktop, one
    // event at a time and in the order typed; it only observes (the key
    // still reaches the focused application), unless it calls expand(). The
    // facility's own synthetic keys are not reported. The handle, or why the
    // handler cannot be installed.
    virtual Result<KeyHookHandle> install(KeyHandler handler) = 0;

    // Removes a handler. When this returns, the handler is not running and is
    // never called again. Unknown handles are ignored.
    virtual void remove(KeyHookHandle handle) = 0;

    // Presses and releases a key or a combination such as "backspace",
    // "enter", "shift+enter", "tab"; an error names what failed.
    virtual Status press(const std::string& combo) = 0;

    // Types UTF-8 text into the focused application, every character as it
    // is; a line break arrives as an Enter key press; an error names what
    // failed.
    virtual Status type_text(const std::string& utf8) = 0;

    // Called by a handler for the key down it is handling: replaces the last
    // e.erase characters typed, that key's own included, by e.output. What
    // the user types after that key comes out after the output, in order.
    // This one presses Backspace e.erase times, waits e.pause and types the
    // pieces (a combination that fails is skipped); a facility that can do
    // better does. An error when the erasing or typing fails.
    virtual Status expand(const Expansion& e);

    // Makes the characters of text ready to be typed at once, without the
    // first-use cost some facilities have (a keycode to map), also while a
    // key that types one of held_keys is still down (the last key of a
    // trigger usually is); the next call takes the place of this one. A
    // failure here only costs the first use its time, so none is reported.
    virtual void prepare(const std::u32string& text, const std::u32string& held_keys) {
        (void)text;
        (void)held_keys;
    }

    // True when the control with the keyboard focus is a password field, as
    // far as the platform tells.
    virtual bool focus_is_secret() const { return false; }

    // The file name of the program whose window is in front ("notepad.exe"),
    // or empty when that cannot be told.
    virtual std::string foreground_program() const { return {}; }
};

// The keys of a combination such as "shift+enter", in the order written. A
// '+' at the start or right after the '+' between two keys is itself a key,
// so "ctrl++" is Ctrl with the plus key. An error when the combination or
// one of its keys is empty ("", "shift+").
Result<std::vector<std::string>> split_key_combo(const std::string& combo);

// The installed handlers of a facility. Handlers run one event at a time
// under its mutex, so remove() returns only once a running call has ended.
// Neither add_and_start nor remove_and_stop_if_last may be called from
// inside a handler.
class KeyHandlerSet {
public:
    KeyHookHandle add(KeyHandler handler);
    // Adds the handler, then runs start (which brings the hook up); when
    // start fails, the handler is taken out again and its error returned.
    Result<KeyHookHandle> add_and_start(KeyHandler handler, const std::function<Status()>& start);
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

// A facility that is never available (for hosts without a keyboard hook).
class UnavailableKeyboard final : public KeyboardFacility {
public:
    bool available() const override { return false; }
    Result<KeyHookHandle> install(KeyHandler handler) override;
    void remove(KeyHookHandle) override {}
    Status press(const std::string& combo) override;
    Status type_text(const std::string& utf8) override;
};

// The facility of this host, built from its environment: the Win32 hook on
// Windows; elsewhere X11 when DISPLAY names a server with RECORD and XTest
// and QT_QPA_PLATFORM is not "offscreen"; otherwise an unavailable one.
std::unique_ptr<KeyboardFacility> make_system_keyboard();

// The one facility of the process, made on first use and never destroyed.
KeyboardFacility& system_keyboard();

}  // namespace zorv
