// The key mapping side of the X11 keyboard facility: keysyms and the
// characters and key names they stand for, the server's mapping as read at
// one moment, and the spare keycodes (those with no keysym) lent to
// characters the layout has no key for.
#pragma once

// Before Xlib, which defines Status as a macro (int): the alias is declared
// first, and code after an X11 header names it Result<void>.
#include "core/result.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <X11/Xlib.h>

namespace zorv::x11 {

using Clock = std::chrono::steady_clock;

// The character of a keysym, or 0: Latin-1, Unicode keysyms, and the older
// Arabic, Cyrillic, Greek and Hebrew keysym blocks.
char32_t keysym_to_ucs(KeySym ks);
// The keysym to map a spare keycode to for a character.
KeySym ucs_to_keysym(char32_t c);
// The facility's name of a key (see KeyEvent::name).
std::string keysym_name(KeySym ks);
// The keysym of a key name of a combination ("enter", "a"), or NoSymbol.
KeySym name_to_keysym(const std::string& name);
// The character a keypad keysym types, or 0.
char32_t keypad_char(KeySym ks);

// The keys that are down on the server, as XQueryKeymap reports them.
struct HeldKeys {
    char bits[32] = {};
    bool down(int keycode) const {
        return keycode >= 0 && keycode < 256 && (bits[keycode / 8] >> (keycode % 8)) & 1;
    }
    void set(int keycode) {
        if (keycode >= 0 && keycode < 256) bits[keycode / 8] = static_cast<char>(bits[keycode / 8] | (1 << (keycode % 8)));
    }
    static HeldKeys query(Display* d);
};

// The server's key mapping, read once per send.
struct Keymap {
    int min = 0, max = 0, per = 0;
    std::vector<KeySym> syms;
    std::set<int> lent;  // spare keycodes of ours: not keys of the layout

    // An error when the server does not answer.
    static Result<Keymap> read(Display* d);
    KeySym at(int keycode, int index) const;
    bool empty_key(int keycode) const;
    // Keycode and whether Shift is needed for a keysym in group 1; keys that
    // are down (when held is given) are passed over.
    bool find_sym(KeySym ks, int& keycode, bool& shift, const HeldKeys* held = nullptr) const;
    // The same for a character, found by what the keysyms stand for, on a
    // key of the layout (one we lent is passed over).
    bool find_char(char32_t c, int& keycode, bool& shift) const;
    // A key of the layout (not one we lent) types c.
    bool has_char(char32_t c) const {
        int k = 0;
        bool s = false;
        return find_char(c, k, s);
    }
    bool shift_down(const HeldKeys& held) const;
    void set_key(int keycode, KeySym ks);  // our copy, after a change we made
};

// The spare keycodes lent to characters. A keycode's keysym may change only
// once the keys sent with it have been read by the clients: a client that
// reads a key after the new mapping takes it for the new character (the
// fault this prevents: an earlier expansion's letters coming out as a later
// one's). Every send ends with a round trip (XSync), so the server has
// handed its keys to the clients' connections. That the clients have read
// them is what mark_read() says: the facility calls it once kReadGrace has
// passed since that round trip, with the keycodes' keysyms left as they
// were (a client busier than that for longer can still misread a key; no X
// request tells when a client has read its events). Keycodes are lent again
// least recently used first.
//
// Every keycode we map is recorded in a file of the private runtime folder,
// so that a run that was killed before it could clear them is recognised at
// the next start and its mappings reclaimed (reclaim_left_over()).
class SpareKeycodes {
public:
    static constexpr auto kReadGrace = std::chrono::milliseconds(300);

    SpareKeycodes(Display* d, std::string record_path);
    ~SpareKeycodes();
    SpareKeycodes(const SpareKeycodes&) = delete;
    SpareKeycodes& operator=(const SpareKeycodes&) = delete;

    // The keycode to type ks with, mapped now where needed (km follows):
    // one lent to ks already, a free one, or the least recently used one
    // whose keys were read and that `busy` does not hold; 0 when none may
    // change yet. `mapped` tells whether a mapping changed.
    int lend(Keymap& km, KeySym ks, const std::set<int>& busy, bool& mapped);
    // The same without changing a keycode lent to another keysym.
    int lend_free(Keymap& km, KeySym ks, bool& mapped);
    // Keys of these keycodes were sent and the server has them.
    void sent(const std::set<int>& keycodes);
    // Every key sent so far has been read.
    void mark_read();
    // Keys were sent that have not been read (as far as we know).
    bool unread() const { return sent_seq_ > read_seq_; }
    Clock::time_point last_send() const { return last_send_; }
    // The replacements in force need these keysyms: lent last.
    void prefer(const std::set<KeySym>& keysyms);
    // Clears keycodes unused for `idle` whose keys were read.
    void return_idle(std::chrono::milliseconds idle);
    // Clears every keycode we mapped.
    void return_all();
    size_t lent_count() const { return lent_.size(); }
    // The keycodes lent now.
    std::set<int> keycodes() const;

    // Clears the mappings recorded by runs of ours on this display that no
    // longer run (a keycode that changed since is left alone), and their
    // records.
    static void reclaim_left_over(Display* d, const std::string& record_dir, const std::string& display_tag);

private:
    struct Lent {
        KeySym sym = NoSymbol;
        Clock::time_point used{};
        std::uint64_t seq = 0;  // of the last send with it
        bool preferred = false;
    };
    int least_recent(const std::set<int>& busy) const;
    void map(Keymap& km, int keycode, KeySym ks);
    void clear(int keycode);
    void save_record() const;

    Display* d_;
    std::string record_path_;
    std::map<int, Lent> lent_;
    std::uint64_t sent_seq_ = 0, read_seq_ = 0;
    Clock::time_point last_send_{};
};

// The private runtime folder of this user ($XDG_RUNTIME_DIR, or a 0700
// folder of ours in the temporary folder), or empty when there is none.
std::string private_runtime_dir();
// The file of this process's mapping record for the display in use.
std::string keycode_record_path(const std::string& dir, const std::string& display_tag);
// $DISPLAY made safe as a part of a file name.
std::string display_tag();

}  // namespace zorv::x11
