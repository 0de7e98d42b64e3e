// The instant expansion engine: follows what is typed on the desktop and, as
// soon as the last characters typed are a trigger, erases the trigger with
// Backspaces and types its replacement.
#pragma once

#include <atomic>
#include <chrono>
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
extern const std::map<std::string, char32_t> NAME_TO_CHAR;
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

// True when there is no character or it is one of BOUNDARY_CHARS.
bool _is_boundary(std::optional<char32_t> ch);

class InstantEngine {
public:
    using Pairs = std::vector<std::pair<std::string, std::string>>;

    // The pause between the last Backspace and the replacement is 3 ms;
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
    void enable();
    void disable();

    bool is_enabled() const { return enabled.load(); }
    bool facility_available() const { return kb_.available(); }
    KeyboardFacility& facility() const { return kb_; }

    // The key handler the facility calls; never throws.
    void _on_event(const KeyEvent& ev);
    // The character a key event adds to the buffer, if any.
    static std::optional<char32_t> _name_to_char(const KeyEvent& ev);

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

    void _expand(const Trigger& t);   // mutex held; throws on a send failure
    void _emit(const std::string& text);
    void _send_token(const std::string& name);

    KeyboardFacility& kb_;
    const std::chrono::microseconds pause_;

    std::atomic<bool> enabled{false};
    std::atomic<bool> _muted{false};

    mutable std::mutex mutex_;      // map, by_length, max_len, boundary_mode, buffer
    std::vector<Trigger> map;       // row order
    std::vector<Trigger> by_length; // longest first, equal lengths in map order
    int max_len = 0;
    bool boundary_mode = false;
    std::u32string buffer;

    std::mutex hook_mutex_;         // enable/disable against each other
    KeyHookHandle hook = 0;
};

// The engine of the process: disabled, no expansions, on the system facility.
InstantEngine& ENGINE();

}  // namespace zorv
