#include "addons/instant_engine.h"

#include <algorithm>
#include <thread>

#include "platform/text.h"

namespace zorv {

const std::map<std::string, char32_t, std::less<>> NAME_TO_CHAR = {
    {"space", U' '},        {"enter", U'\n'},        {"tab", U'\t'},
    {"slash", U'/'},        {"backslash", U'\\'},    {"dot", U'.'},
    {"period", U'.'},       {"comma", U','},         {"minus", U'-'},
    {"equals", U'='},       {"semicolon", U';'},     {"apostrophe", U'\''},
    {"left bracket", U'['}, {"right bracket", U']'}, {"grave", U'`'},
    {"asterisk", U'*'},     {"star", U'*'},          {"divide", U'/'},
    {"multiply", U'*'},     {"plus", U'+'},
    {"num 0", U'0'},        {"num 1", U'1'},         {"num 2", U'2'},
    {"num 3", U'3'},        {"num 4", U'4'},         {"num 5", U'5'},
    {"num 6", U'6'},        {"num 7", U'7'},         {"num 8", U'8'},
    {"num 9", U'9'},
    {"num divide", U'/'},   {"num multiply", U'*'},  {"num add", U'+'},
    {"num subtract", U'-'}, {"num decimal", U'.'},
};

const std::map<char32_t, char32_t> SHIFTED = {
    {U'/', U'?'}, {U'\\', U'|'}, {U'.', U'>'}, {U',', U'<'}, {U'-', U'_'}, {U'=', U'+'},
    {U';', U':'}, {U'\'', U'"'}, {U'[', U'{'}, {U']', U'}'}, {U'`', U'~'},
};

const std::u32string_view BOUNDARY_CHARS = U" \t\r\n.,;:!?()[]{}<>\"'\\/|-+=*";

const std::regex SPECIAL(R"(\{([A-Z+\-]+)\})");

bool is_boundary(std::optional<char32_t> ch) {
    return !ch || BOUNDARY_CHARS.find(*ch) != std::u32string_view::npos;
}

namespace {

// Compares a key name, ignoring ASCII case, with a lower-case name.
bool name_is(std::string_view name, std::string_view lower) {
    if (name.size() != lower.size()) return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (ascii_lower(name[i]) != lower[i]) return false;
    return true;
}

// The character of a key-name table entry, looked up without building a
// lower-cased copy on the heap (every name of the table is short).
std::optional<char32_t> table_char(std::string_view name) {
    char lowered[16];
    if (name.size() > sizeof lowered) return std::nullopt;
    for (size_t i = 0; i < name.size(); ++i) lowered[i] = ascii_lower(name[i]);
    auto it = NAME_TO_CHAR.find(std::string_view(lowered, name.size()));
    if (it == NAME_TO_CHAR.end()) return std::nullopt;
    return it->second;
}

void keep_last(std::u32string& buffer, size_t n) {
    if (buffer.size() > n) buffer.erase(0, buffer.size() - n);
}

struct Unmute {
    std::atomic<bool>& flag;
    ~Unmute() { flag.store(false); }
};

}  // namespace

InstantEngine::InstantEngine(KeyboardFacility& kb, std::chrono::microseconds pause)
    : kb_(kb), pause_(pause) {}

InstantEngine::~InstantEngine() { disable(); }

void InstantEngine::set_map(const Pairs& pairs) {
    std::vector<Trigger> m;
    std::map<std::u32string, size_t> place;
    int longest = 0;
    for (const auto& [trigger, replacement] : pairs) {
        if (trigger.empty()) continue;
        std::u32string t = utf8_to_u32(trigger);
        auto it = place.find(t);
        if (it != place.end()) {
            m[it->second].replacement = replacement;
            continue;
        }
        place.emplace(t, m.size());
        longest = std::max(longest, static_cast<int>(t.size()));
        m.push_back({std::move(t), replacement});
    }
    std::vector<std::u32string> triggers;
    triggers.reserve(m.size());
    for (const Trigger& t : m) triggers.push_back(t.trigger);
    TriggerTrie built(triggers);

    {
        std::lock_guard<std::mutex> lock(mutex_);
        map_ = std::move(m);
        trie_ = std::move(built);
        max_len_ = longest;
        keep_last(buffer_, static_cast<size_t>(max_len_) + 1);
    }
    if (enabled_.load()) prepare_output();
}

void InstantEngine::prepare_output() {
    // Every replacement's text, and the triggers' last characters, whose
    // keys are still down when the replacement is typed.
    std::u32string chars, last_keys;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const Trigger& t : map_) {
            last_keys += t.trigger.back();
            for (const OutputPiece& piece : replacement_output(t.replacement))
                if (piece.kind == OutputPiece::Kind::text) chars += utf8_to_u32(piece.value);
        }
    }
    kb_.prepare(chars, last_keys);
}

void InstantEngine::set_own_focus_check(std::function<bool()> check) {
    std::lock_guard<std::mutex> lock(mutex_);
    own_window_focused_ = std::move(check);
}

namespace {

std::string lowered(std::string text) {
    for (char& c : text) c = ascii_lower(c);
    return text;
}

}  // namespace

void InstantEngine::set_off_in(const std::vector<std::string>& programs) {
    std::vector<std::string> names;
    for (const std::string& p : programs)
        if (!p.empty()) names.push_back(lowered(p));
    std::lock_guard<std::mutex> lock(mutex_);
    off_in_ = std::move(names);
}

void InstantEngine::set_boundary(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    boundary_mode_ = on;
}

void InstantEngine::enable() {
    std::lock_guard<std::mutex> lock(hook_mutex_);
    if (enabled_.load() || !kb_.available()) return;
    enabled_.store(true);
    const Result<KeyHookHandle> hook = kb_.install([this](const KeyEvent& ev) { on_event(ev); });
    if (!hook || *hook == 0) {
        hook_ = 0;
        enabled_.store(false);
        return;
    }
    hook_ = *hook;
    prepare_output();
}

void InstantEngine::disable() {
    std::lock_guard<std::mutex> lock(hook_mutex_);
    if (!enabled_.load()) return;
    // The handler may be running; remove() waits for it, so the engine's
    // own mutex must not be held here.
    kb_.remove(hook_);
    hook_ = 0;
    enabled_.store(false);
    kb_.prepare({}, {});
    std::lock_guard<std::mutex> state(mutex_);
    buffer_.clear();
}

std::optional<char32_t> InstantEngine::name_to_char(const KeyEvent& ev) {
    const std::string& name = ev.name;
    std::optional<char32_t> ch;
    // A name of one character is that character; a lone invalid byte counts
    // as one character too (U+FFFD), as it does everywhere in the program.
    if (name.size() == 1) {
        const auto b = static_cast<unsigned char>(name[0]);
        ch = b < 0x80 ? to_lower(static_cast<char32_t>(b)) : U'\uFFFD';
    } else if (const size_t len = name.empty() ? 0 : utf8_sequence_length(name, 0); len != 0 && len == name.size()) {
        ch = to_lower(utf8_decode(name, 0, len));
    } else {
        ch = table_char(name);
    }
    if (ch && ev.modifiers.has(Modifier::shift)) {
        auto s = SHIFTED.find(*ch);
        if (s != SHIFTED.end()) ch = s->second;
    }
    return ch;
}

void InstantEngine::on_event(const KeyEvent& ev) {
    if (!enabled_.load() || muted_.load()) return;
    if (ev.type == KeyEventType::up) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (ev.type == KeyEventType::context_change || ev.modifiers.has(Modifier::alt) ||
        ev.modifiers.has(Modifier::ctrl) || ev.modifiers.has(Modifier::windows)) {
        buffer_.clear();
        return;
    }
    if (name_is(ev.name, "backspace")) {
        if (!buffer_.empty()) buffer_.pop_back();
        return;
    }
    const std::optional<char32_t> ch = name_to_char(ev);
    if (!ch) {
        buffer_.clear();
        return;
    }
    buffer_ += *ch;
    keep_last(buffer_, static_cast<size_t>(max_len_) + 1);
    if (map_.empty() || max_len_ == 0) return;

    const std::optional<size_t> found = trie_.longest_match(buffer_, boundary_mode_);
    if (!found || !may_expand_here()) return;
    expand(map_[*found]);
}

// Never into the program's own windows, nor into a password field, nor into
// a program the engine stays off in.
bool InstantEngine::may_expand_here() const {
    if (own_window_focused_ && own_window_focused_()) return false;
    if (kb_.focus_is_secret()) return false;
    if (off_in_.empty()) return true;
    const std::string program = lowered(kb_.foreground_program());
    return program.empty() || std::find(off_in_.begin(), off_in_.end(), program) == off_in_.end();
}

void InstantEngine::expand(const Trigger& t) {
    muted_.store(true);
    Unmute unmute{muted_};
    // On a failure what was sent stays sent; the buffer is kept.
    if (kb_.expand({t.trigger.size(), replacement_output(t.replacement), pause_})) buffer_.clear();
}

TriggerTrie::TriggerTrie(const std::vector<std::u32string>& triggers) {
    // Built with maps first, then laid out flat: every node's edges side by
    // side in edges_, sorted, so a step is one binary search.
    std::vector<std::map<char32_t, std::uint32_t>> kids(1);
    std::vector<std::int32_t> ends(1, -1);
    for (size_t i = 0; i < triggers.size(); ++i) {
        std::uint32_t node = 0;
        for (auto c = triggers[i].rbegin(); c != triggers[i].rend(); ++c) {
            auto [it, added] = kids[node].try_emplace(*c, static_cast<std::uint32_t>(kids.size()));
            if (added) {
                kids.emplace_back();
                ends.push_back(-1);
            }
            node = it->second;
        }
        if (node != 0) ends[node] = static_cast<std::int32_t>(i);
    }
    nodes_.resize(kids.size());
    for (size_t n = 0; n < kids.size(); ++n) {
        nodes_[n].first_edge = static_cast<std::uint32_t>(edges_.size());
        nodes_[n].edge_count = static_cast<std::uint32_t>(kids[n].size());
        nodes_[n].trigger = ends[n];
        for (const auto& [ch, child] : kids[n]) edges_.push_back({ch, child});
    }
}

std::optional<size_t> TriggerTrie::longest_match(std::u32string_view text, bool boundary_mode) const {
    if (nodes_.empty()) return std::nullopt;
    std::optional<size_t> best;
    const Node* node = &nodes_[0];
    for (size_t i = text.size(); i > 0; --i) {
        const char32_t c = text[i - 1];
        const Edge* first = edges_.data() + node->first_edge;
        const Edge* last = first + node->edge_count;
        const Edge* e = std::lower_bound(first, last, c, [](const Edge& x, char32_t ch) { return x.ch < ch; });
        if (e == last || e->ch != c) break;
        node = &nodes_[e->node];
        // The trigger fills text[i - 1, end); in boundary mode the character
        // before it, if any, must be a boundary character.
        if (node->trigger >= 0 &&
            (!boundary_mode || is_boundary(i >= 2 ? std::optional<char32_t>(text[i - 2]) : std::nullopt)))
            best = static_cast<size_t>(node->trigger);
    }
    return best;
}

// The braces of a special token.
constexpr char kTokenOpen = '{', kTokenClose = '}';

std::optional<SpecialToken> next_special_token(const std::string& text, size_t from) {
    auto name_char = [](char c) { return (c >= 'A' && c <= 'Z') || c == '+' || c == '-'; };
    for (size_t open = text.find(kTokenOpen, from); open != std::string::npos; open = text.find(kTokenOpen, open + 1)) {
        size_t end = open + 1;
        while (end < text.size() && name_char(text[end])) ++end;
        if (end > open + 1 && end < text.size() && text[end] == kTokenClose)
            return SpecialToken{open, end - open + 1, text.substr(open + 1, end - open - 1)};
    }
    return std::nullopt;
}

namespace {

// The keys of a special token's name, or none.
const char* token_combo(std::string name) {
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (name == "ENTER") return "enter";
    if (name == "SHIFT+ENTER" || name == "SHIFT-ENTER") return "shift+enter";
    if (name == "TAB") return "tab";
    return nullptr;
}

// How many Left presses take the caret back over pieces: one a character,
// a line break (CR LF as one) or a key combination.
size_t caret_steps(std::vector<OutputPiece>::const_iterator from, std::vector<OutputPiece>::const_iterator to) {
    size_t steps = 0;
    for (auto piece = from; piece != to; ++piece) {
        if (piece->kind == OutputPiece::Kind::combo) {
            ++steps;
            continue;
        }
        const std::u32string chars = utf8_to_u32(piece->value);
        for (size_t i = 0; i < chars.size(); ++i)
            if (!(chars[i] == U'\r' && i + 1 < chars.size() && chars[i + 1] == U'\n')) ++steps;
    }
    return steps;
}

}  // namespace

std::vector<OutputPiece> replacement_output(const std::string& text) {
    std::vector<OutputPiece> out;
    std::optional<size_t> cursor;  // the pieces before the first {CURSOR}
    size_t done = 0;
    while (auto tok = next_special_token(text, done)) {
        if (tok->pos > done) out.push_back({OutputPiece::Kind::text, text.substr(done, tok->pos - done)});
        if (const char* combo = token_combo(tok->name)) out.push_back({OutputPiece::Kind::combo, combo});
        else if (tok->name == "CURSOR" && !cursor) cursor = out.size();
        done = tok->pos + tok->len;
    }
    if (done < text.size()) out.push_back({OutputPiece::Kind::text, text.substr(done)});
    if (cursor) {
        const size_t steps = caret_steps(out.begin() + static_cast<std::ptrdiff_t>(*cursor), out.end());
        for (size_t i = 0; i < steps; ++i) out.push_back({OutputPiece::Kind::combo, "left"});
    }
    return out;
}

std::string InstantEngine::buffer_text() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return u32_to_utf8(buffer_);
}

int InstantEngine::max_length() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return max_len_;
}

bool InstantEngine::boundary() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return boundary_mode_;
}

InstantEngine::Pairs InstantEngine::map_pairs() const {
    std::lock_guard<std::mutex> lock(mutex_);
    Pairs out;
    for (const Trigger& t : map_) out.emplace_back(u32_to_utf8(t.trigger), t.replacement);
    return out;
}

}  // namespace zorv
