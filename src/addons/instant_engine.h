// The instant expansion engine: follows what is typed on the desktop and, as
// soon as the last characters typed are a trigger, has the facility erase the
// trigger and type its replacement (KeyboardFacility::expand, which keeps
// what the user types meanwhile behind it). A mouse click or another window
// in front forgets what was typed; nothing expands while the program's own
// window has the focus, the focus is in a password field, or the window in
// front belongs to a program the engine is set to stay off in.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/keyboard.h"

namespace zorv {

// Key names (compared lower-cased) that stand for a character.
extern const std::map<std::string, char32_t, std::less<>> NAME_TO_CHAR;
// What a character becomes while Shift is held (letters and digits have no entry).
extern const std::map<char32_t, char32_t> SHIFTED;
// The characters after which a trigger may fire in boundary mode.
extern const std::u32string_view BOUNDARY_CHARS;
// A special token of a replacement: "{" upper-case letters, "+" or "-" "}".
extern const std::regex SPECIAL;

// The next special token of text at or after from, found as SPECIAL finds
// it, without the regex engine (this runs inside the keyboard hook).
struct SpecialToken {
    size_t pos = 0;   // of the opening brace
    size_t len = 0;   // braces included
    std::string name; // between the braces
};
std::optional<SpecialToken> next_special_token(const std::string& text, size_t from);

// What a replacement types: its literal text and the key combinations of its
// special tokens, in order (a token that names no key is left out). The
// first {CURSOR} marks where the caret stands afterwards: Left presses over
// what follows it (a later {CURSOR} is left out like any other token).
std::vector<OutputPiece> replacement_output(const std::string& replacement);

// True when there is no character or it is one of BOUNDARY_CHARS.
bool is_boundary(std::optional<char32_t> ch);

// The triggers, each stored back to front in a trie. Walking it from the last
// character of a text towards the first meets every trigger that ends the
// text, shortest first, so finding the longest one takes at most as many
// steps as the longest trigger has characters, however many triggers there
// are. Triggers must be distinct and non-empty.
class TriggerTrie {
public:
    TriggerTrie() = default;
    explicit TriggerTrie(const std::vector<std::u32string>& triggers);

    // The index of the longest trigger that ends text and, in boundary mode,
    // stands at the start of text or just after a boundary character; none
    // when no trigger qualifies.
    std::optional<size_t> longest_match(std::u32string_view text, bool boundary_mode) const;

private:
    struct Edge {
        char32_t ch;
        std::uint32_t node;
    };
    struct Node {
        std::uint32_t first_edge = 0;  // its edges, sorted by character
        std::uint32_t edge_count = 0;
        std::int32_t trigger = -1;     // the trigger that ends here
    };
    std::vector<Node> nodes_;
    std::vector<Edge> edges_;
};

class InstantEngine {
public:
    using Pairs = std::vector<std::pair<std::string, std::string>>;

    // The pause between the last Backspace and the replacement is 3 ms
    // (where the facility sends them apart; Windows sends both at once);
    // tests and benchmarks may shorten it.
    explicit InstantEngine(KeyboardFacility& kb,
                           std::chrono::microseconds pause = std::chrono::milliseconds(3));
    ~InstantEngine();
    InstantEngine(const InstantEngine&) = delete;
    InstantEngine& operator=(const InstantEngine&) = delete;

    // The expansions in force, in row order; empty triggers are left out, a
    // repeated trigger keeps its first place and takes the later replacement.
    void set_map(const Pairs& pairs);
    void set_boundary(bool boundary_mode);
    // The engine does not expand while own_window_focused() is true (a
    // window of this program has the keyboard focus: its password and
    // trigger fields are never expanded into). Called on the facility's
    // thread for a completed trigger, so it must be cheap and thread-safe.
    void set_own_focus_check(std::function<bool()> own_window_focused);
    // Programs (file names, letter case ignored) in whose windows nothing
    // expands: the facility's foreground_program() is asked for a completed
    // trigger.
    void set_off_in(const std::vector<std::string>& programs);
    void enable();
    void disable();

    bool is_enabled() const { return enabled_.load(); }
    bool facility_available() const { return kb_.available(); }
    KeyboardFacility& facility() const { return kb_; }

    // The key handler the facility calls; never throws.
    void on_event(const KeyEvent& ev);
    // The character a key event adds to the buffer, if any.
    static std::optional<char32_t> name_to_char(const KeyEvent& ev);

    // Read-outs for the status line and for tests.
    std::string buffer_text() const;
    int max_length() const;
    bool boundary() const;
    Pairs map_pairs() const;

private:
    struct Trigger {
        std::u32string trigger;
        std::string replacement;
    };

    void expand(const Trigger& t);   // mutex held; keeps the buffer on a send failure
    bool may_expand_here() const;    // mutex held
    void prepare_output();           // the facility readies the replacements' characters


    KeyboardFacility& kb_;
    const std::chrono::microseconds pause_;

    std::atomic<bool> enabled_{false};
    std::atomic<bool> muted_{false};

    mutable std::mutex mutex_;      // map_, trie_, max_len_, boundary_mode_, buffer_, own_window_focused_, off_in_
    std::vector<Trigger> map_;      // row order
    TriggerTrie trie_;              // the triggers of map_, by their index there
    int max_len_ = 0;
    bool boundary_mode_ = false;
    std::u32string buffer_;
    std::function<bool()> own_window_focused_;
    std::vector<std::string> off_in_;  // lower-cased

    std::mutex hook_mutex_;         // enable/disable against each other
    KeyHookHandle hook_ = 0;
};

}  // namespace zorv
