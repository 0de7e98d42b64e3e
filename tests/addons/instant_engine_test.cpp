#include "addons/instant_engine.h"

#include <algorithm>
#include <random>
#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "addons/fake_keyboard.h"

namespace zorv {
namespace {

using test::FakeKeyboard;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using Keys = std::vector<std::string>;
using Sent = std::vector<std::string>;

const InstantEngine::Pairs kDefault = {{"//", "rodero"}};

// The engine works on kb, so kb is declared first and destroyed last. The pause is zero to keep
// the tests quick; EnginePause measures the real one.
struct EngineFixture : ::testing::Test {
    FakeKeyboard kb;
    InstantEngine engine{kb, std::chrono::microseconds(0)};

    void start(const InstantEngine::Pairs& pairs, bool boundary = false) {
        engine.set_map(pairs);
        engine.set_boundary(boundary);
        engine.enable();
        ASSERT_TRUE(engine.is_enabled());
    }
};

// Typing scenarios: what the engine sends and what its buffer holds after.
struct TypingCase {
    const char* what;
    InstantEngine::Pairs pairs;
    // When true, a trigger expands only if the character before it is a boundary or the buffer
    // holds nothing before it.
    bool boundary;
    Keys keys;
    Sent sent;
    // Holds at most the longest trigger's length plus one; the extra character is the one the
    // boundary test looks at.
    std::string buffer;
};

class TypingTest : public EngineFixture, public ::testing::WithParamInterface<TypingCase> {};

TEST_P(TypingTest, SendsAndKeeps) {
    const TypingCase& c = GetParam();
    start(c.pairs, c.boundary);
    kb.keys(c.keys);
    EXPECT_THAT(kb.sent, ElementsAreArray(c.sent)) << c.what;
    EXPECT_EQ(engine.buffer_text(), c.buffer) << c.what;
}

// One Backspace for each character of "//", then the text.
const Sent kRodero = {"press:backspace", "press:backspace", "type:rodero"};

// With "abc" as the only trigger the buffer holds four characters, so z y x w v leaves "yxwv";
// with no usable trigger it holds one, so a b leaves "b". A key that gives no character empties
// the buffer, which is why "//" after the left arrow counts as standing at the start although an x
// was typed before. A finished expansion empties it too, so a third slash stands alone.
INSTANTIATE_TEST_SUITE_P(
    Engine, TypingTest,
    ::testing::Values(
        TypingCase{"longer trigger wins", {{"//", "A"}, {"b//", "B"}}, false, {"b", "/", "/"},
                   {"press:backspace", "press:backspace", "press:backspace", "type:B"}, ""},
        TypingCase{"shorter trigger after other text", {{"//", "A"}, {"b//", "B"}}, false, {"a", "/", "/"},
                   {"press:backspace", "press:backspace", "type:A"}, ""},
        TypingCase{"default example", kDefault, false, {"a", "/", "/"}, kRodero, ""},
        TypingCase{"third slash starts a new buffer", kDefault, false, {"/", "/", "/"}, kRodero, "/"},
        TypingCase{"boundary: letter before", kDefault, true, {"x", "/", "/"}, {}, "x//"},
        TypingCase{"boundary: space before", kDefault, true, {"space", "/", "/"}, kRodero, ""},
        TypingCase{"boundary: after an arrow key", kDefault, true, {"x", "left", "/", "/"}, kRodero, ""},
        TypingCase{"boundary: low line is no boundary", kDefault, true, {"shift+-", "/", "/"}, {}, "_//"},
        TypingCase{"boundary: line feed is one", kDefault, true, {"x", "enter", "/", "/"}, kRodero, ""},
        TypingCase{"boundary: at the start", kDefault, true, {"/", "/"}, kRodero, ""},
        TypingCase{"backspace removes the typo", kDefault, false, {"/", "x", "backspace", "/"}, kRodero, ""},
        TypingCase{"ctrl empties", kDefault, false, {"a", "/", "ctrl+v", "/"}, {}, "/"},
        TypingCase{"alt empties", kDefault, false, {"a", "/", "alt+x"}, {}, ""},
        TypingCase{"windows key empties", kDefault, false, {"a", "/", "windows+d"}, {}, ""},
        TypingCase{"ctrl+backspace empties", kDefault, false, {"a", "b", "ctrl+backspace"}, {}, ""},
        TypingCase{"backspace removes one", kDefault, false, {"a", "b", "backspace"}, {}, "a"},
        TypingCase{"shift+backspace removes one", kDefault, false, {"a", "b", "shift+backspace"}, {}, "a"},
        TypingCase{"backspace on nothing", kDefault, false, {"backspace", "backspace"}, {}, ""},
        TypingCase{"shift with slash gives ?", {{"?", "Q"}}, false, {"shift+/"}, {"press:backspace", "type:Q"}, ""},
        TypingCase{"shift alone empties", {{"a?", "X"}}, false, {"a", "shift", "shift+/"}, {}, "?"},
        TypingCase{"shifted letter is lower case", {{"A", "X"}}, false, {"shift+A"}, {}, "a"},
        TypingCase{"upper-case name lower-cased", {{"ab", "X"}}, false, {"A", "B"},
                   {"press:backspace", "press:backspace", "type:X"}, ""},
        TypingCase{"key names from the table", {{"a.b", "X"}}, false, {"a", "period", "b"},
                   {"press:backspace", "press:backspace", "press:backspace", "type:X"}, ""},
        TypingCase{"keypad names", {{"1+", "X"}}, false, {"num 1", "num add"},
                   {"press:backspace", "press:backspace", "type:X"}, ""},
        TypingCase{"shift applies to keypad characters", {{"_", "X"}}, false, {"shift+num subtract"},
                   {"press:backspace", "type:X"}, ""},
        TypingCase{"function key empties", kDefault, false, {"/", "f5", "/"}, {}, "/"},
        TypingCase{"a click or another window forgets", kDefault, false, {"/", "<context>", "/"}, {}, "/"},
        TypingCase{"missing name empties", kDefault, false, {"/", "", "/"}, {}, "/"},
        TypingCase{"releases change nothing", kDefault, false, {"a", "/", "up:backspace", "up:enter", "up:x"}, {},
                   "a/"},
        TypingCase{"buffer keeps max_len + 1", {{"abc", "X"}}, false, {"z", "y", "x", "w", "v"}, {}, "yxwv"},
        TypingCase{"non-ASCII trigger counts characters", {{"سل", "سلام"}}, false, {"س", "ل"},
                   {"press:backspace", "press:backspace", "type:سلام"}, ""},
        TypingCase{"later duplicate wins", {{"//", "first"}, {"x", "y"}, {"//", "second"}}, false, {"/", "/"},
                   {"press:backspace", "press:backspace", "type:second"}, ""},
        TypingCase{"no usable pair never expands", {{"", "x"}}, false, {"a", "b"}, {}, "b"}),
    [](const auto& info) {
        std::string n = info.param.what;
        // Test names may hold only letters, digits and underscores and must differ, so "boundary:
        // at the start" becomes "boundary__at_the_start", and two descriptions may not differ in
        // punctuation alone. The cast is needed because isalnum is undefined for negative char
        // values.
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

// Replacements and what the facility is asked to do for each.
struct EmitCase {
    std::string replacement;
    Sent sent_after_backspaces;
};

class EmitTest : public EngineFixture, public ::testing::WithParamInterface<EmitCase> {};

TEST_P(EmitTest, TypesTextAndTokens) {
    // The trigger is a single character, so exactly one Backspace comes before whatever the
    // replacement produces.
    start({{"x", GetParam().replacement}});
    kb.key("x");
    Sent expected = {"press:backspace"};
    for (const auto& s : GetParam().sent_after_backspaces) expected.push_back(s);
    EXPECT_THAT(kb.sent, ElementsAreArray(expected));
}

// Tokens are matched in upper case only: {enter} is typed as it stands, and so are {F5}, {} and {
// A}, which run together into one text. {ESC} has the form of a token but no key to press here, so
// it is dropped. Line feeds and a written-out \n stay inside the text, and an empty replacement
// just erases the trigger.
INSTANTIATE_TEST_SUITE_P(
    Engine, EmitTest,
    ::testing::Values(EmitCase{"Hi{ENTER}there", {"type:Hi", "press:enter", "type:there"}},
                      EmitCase{"{TAB}{TAB}", {"press:tab", "press:tab"}},
                      EmitCase{"{enter}", {"type:{enter}"}},
                      EmitCase{"{ESC}x", {"type:x"}},
                      EmitCase{"a{SHIFT+ENTER}b{SHIFT-ENTER}", {"type:a", "press:shift+enter", "type:b",
                                                                "press:shift+enter"}},
                      EmitCase{"{F5}{} { A}", {"type:{F5}{} { A}"}},
                      EmitCase{"line one\nline two\\n", {"type:line one\nline two\\n"}},
                      EmitCase{"", {}}));

// The hand-written token scanner finds exactly what the SPECIAL pattern finds.
TEST(SpecialTokens, ScannerAgreesWithThePattern) {
    const std::string texts[] = {"{{ENTER}}", "{ENTER", "{A{B}", "{}", "{A-}x{+}", "x{TAB}y{", "{AB}{CD}",
                                 "{a}{Ab}{A b}", "\xD8\xB9{\xD8\xB9}{TAB}", "}{X}{", ""};
    for (const std::string& text : texts) {
        std::vector<std::string> by_regex, by_scanner;
        // Position and name are both recorded, so a token found at the wrong offset fails too; in
        // "x{TAB}y{" the token starts at 1.
        for (auto it = std::sregex_iterator(text.begin(), text.end(), SPECIAL); it != std::sregex_iterator(); ++it)
            by_regex.push_back(std::to_string(it->position(0)) + ":" + it->str(1));
        size_t from = 0;
        while (auto t = next_special_token(text, from)) {
            by_scanner.push_back(std::to_string(t->pos) + ":" + t->name);
            // Goes on behind the whole token, as the regex iterator does; without this the loop
            // would find the same token forever.
            from = t->pos + t->len;
        }
        EXPECT_EQ(by_scanner, by_regex) << text;
    }
}

// The matching rule written out plainly: triggers longest first (equal
// lengths in map order), the first that ends the text and passes the
// boundary test wins.
std::optional<size_t> longest_match_by_scan(const std::vector<std::u32string>& triggers, const std::u32string& text,
                                            bool boundary_mode) {
    std::vector<size_t> order(triggers.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Indexes are sorted, not the triggers, because the result is a position in the caller's list.
    // An unstable sort could swap triggers of equal length.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return triggers[a].size() > triggers[b].size(); });
    for (size_t i : order) {
        const std::u32string& t = triggers[i];
        // The length is tested first, since the unsigned subtraction would wrap around for a text
        // shorter than the trigger.
        if (text.size() < t.size() || text.compare(text.size() - t.size(), t.size(), t) != 0) continue;
        if (boundary_mode) {
            std::optional<char32_t> before;
            if (text.size() > t.size()) before = text[text.size() - t.size() - 1];
            // A refused trigger does not end the search, as a shorter one may pass: with "/a" and
            // "a" on the text "b/a", the longer has b before it and fails, while the shorter has
            // the boundary "/" before it and wins.
            if (!is_boundary(before)) continue;
        }
        return i;
    }
    return std::nullopt;
}

// Random triggers over a small alphabet (so that they overlap a lot) and
// random texts: the trie finds what the plain scan finds.
TEST(TriggerTrieTest, FindsWhatAScanOfAllTriggersFinds) {
    const std::u32string alphabet = U"ab/ .\u0634_";
    // A fixed seed gives the same sequence on every run, so a failure can be repeated.
    std::mt19937 rng(42);
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
    auto random_text = [&](size_t len) {
        std::u32string t;
        for (size_t i = 0; i < len; ++i) t += alphabet[pick(rng)];
        return t;
    };
    size_t matched = 0, checked = 0;
    for (int round = 0; round < 40; ++round) {
        // Two triggers of equal length that both end a text would have to be equal, so with
        // distinct ones the expected index is unique.
        std::set<std::u32string> distinct;
        const size_t count = std::uniform_int_distribution<size_t>(1, 60)(rng);
        while (distinct.size() < count) distinct.insert(random_text(std::uniform_int_distribution<size_t>(1, 6)(rng)));
        std::vector<std::u32string> triggers(distinct.begin(), distinct.end());
        // The set hands the triggers out sorted; shuffling makes sure the trie does not depend on
        // that order.
        std::shuffle(triggers.begin(), triggers.end(), rng);
        const TriggerTrie trie(triggers);
        for (int k = 0; k < 200; ++k) {
            // Up to eight characters against triggers of at most six, so there is often a
            // character before the match, and sometimes no text at all.
            const std::u32string text = random_text(std::uniform_int_distribution<size_t>(0, 8)(rng));
            for (bool boundary : {false, true}) {
                const auto expected = longest_match_by_scan(triggers, text, boundary);
                ASSERT_EQ(trie.longest_match(text, boundary), expected)
                    << "text " << u32_to_utf8(text) << " boundary " << boundary;
                ++checked;
                if (expected) ++matched;
            }
        }
    }
    // Both outcomes were exercised plenty.
    EXPECT_GT(matched, checked / 10);
    // 40 rounds of 200 texts in two modes make 16000 checks, so the matches must number more than
    // 1600 and fewer than 14400.
    EXPECT_LT(matched, checked - checked / 10);
}

TEST(TriggerTrieTest, EmptyTrieMatchesNothing) {
    EXPECT_EQ(TriggerTrie().longest_match(U"abc", false), std::nullopt);
    EXPECT_EQ(TriggerTrie(std::vector<std::u32string>{}).longest_match(U"", true), std::nullopt);
    EXPECT_EQ(TriggerTrie(std::vector<std::u32string>{U"ab"}).longest_match(U"", false), std::nullopt);
}

TEST_F(EngineFixture, DuplicateTriggerKeepsItsFirstPlace) {
    // The third row replaces the value of the first but not its place, and the row with an empty
    // trigger is left out.
    engine.set_map({{"//", "first"}, {"x", "y"}, {"//", "second"}, {"", "skipped"}});
    EXPECT_THAT(engine.map_pairs(), ElementsAre(std::pair<std::string, std::string>{"//", "second"},
                                                std::pair<std::string, std::string>{"x", "y"}));
    EXPECT_EQ(engine.max_length(), 2);
}

TEST_F(EngineFixture, SetMapCutsTheBuffer) {
    start({{"abcdef", "X"}});
    kb.keys({"q", "w", "e", "r", "t"});
    EXPECT_EQ(engine.buffer_text(), "qwert");
    engine.set_map(kDefault);
    // The longest trigger is now two characters, so the buffer is cut to its last three.
    EXPECT_EQ(engine.buffer_text(), "ert");
    engine.set_map({});
    EXPECT_EQ(engine.max_length(), 0);
    // Without triggers the limit is zero plus one, which leaves the last character. An empty map
    // does not switch the engine off.
    EXPECT_EQ(engine.buffer_text(), "t");
    EXPECT_TRUE(engine.is_enabled());
}

TEST_F(EngineFixture, EnableTwiceInstallsOneHandlerAndDisableEmptiesTheBuffer) {
    // Disabling an engine that was never enabled must not ask the keyboard to remove a handler.
    engine.disable();
    EXPECT_EQ(kb.removes, 0);
    start(kDefault);
    engine.enable();
    EXPECT_EQ(kb.installs, 1);
    EXPECT_EQ(kb.handler_count(), 1u);
    kb.key("a");
    EXPECT_EQ(engine.buffer_text(), "a");
    engine.disable();
    EXPECT_FALSE(engine.is_enabled());
    EXPECT_EQ(kb.handler_count(), 0u);
    EXPECT_EQ(engine.buffer_text(), "");
    // The second call finds nothing installed, so the count of removals stays at one.
    engine.disable();
    EXPECT_EQ(kb.removes, 1);
}

TEST_F(EngineFixture, SetMapAndBoundaryTakeEffectWhileDisabled) {
    engine.set_map(kDefault);
    engine.set_boundary(true);
    // Called directly, because no handler is installed yet through which the fake could deliver
    // the event.
    engine.on_event({"/", KeyEventType::down, {}});
    EXPECT_EQ(engine.buffer_text(), "");  // a disabled engine ignores events
    engine.enable();
    // Both settings made while disabled are in force: the x before the slashes is no boundary,
    // whereas the space in the next round is.
    kb.keys({"x", "/", "/"});
    EXPECT_THAT(kb.sent, IsEmpty());
    kb.keys({"space", "/", "/"});
    EXPECT_THAT(kb.sent, ElementsAreArray(kRodero));
}

TEST(EngineAvailability, UnavailableFacilityNeverEnables) {
    FakeKeyboard kb;
    kb.is_available = false;
    InstantEngine engine(kb, std::chrono::microseconds(0));
    engine.enable();
    EXPECT_FALSE(engine.is_enabled());
    EXPECT_EQ(kb.installs, 0);
}

TEST(EngineAvailability, FailedInstallLeavesItDisabled) {
    FakeKeyboard kb;
    kb.fail_install = true;
    InstantEngine engine(kb, std::chrono::microseconds(0));
    engine.enable();
    EXPECT_FALSE(engine.is_enabled());
    // The failed attempt leaves nothing behind that would block a later one on the same engine.
    kb.fail_install = false;
    engine.enable();
    EXPECT_TRUE(engine.is_enabled());
}

TEST_F(EngineFixture, FailingTypeClearsMutedAndKeepsTheBuffer) {
    start(kDefault);
    kb.fail_type = true;
    kb.keys({"a", "/", "/"});
    EXPECT_THAT(kb.sent, ElementsAreArray(kRodero));  // the Backspaces stay sent
    // The buffer is emptied only by an expansion that completes, so the trigger is still there.
    EXPECT_EQ(engine.buffer_text(), "a//");
    kb.fail_type = false;
    kb.key("b");  // not muted any more: the key counts
    // "a//" plus b makes four characters, cut to the last three. The end is no longer a trigger,
    // so nothing is sent.
    EXPECT_EQ(engine.buffer_text(), "//b");
}

TEST_F(EngineFixture, FailingBackspaceStopsTheExpansion) {
    start(kDefault);
    kb.failing_presses = {"backspace"};
    kb.keys({"/", "/"});
    // The fake records a press before it throws, so the first Backspace shows; the second one and
    // the text are never tried.
    EXPECT_THAT(kb.sent, ElementsAre("press:backspace"));
    EXPECT_EQ(engine.buffer_text(), "//");
}

TEST_F(EngineFixture, FailingTokenPressIsSkipped) {
    start({{"x", "Hi{ENTER}there{TAB}"}});
    kb.failing_presses = {"enter"};
    kb.key("x");
    // Unlike a failing Backspace or text, a failing token key does not stop the rest, and the
    // expansion counts as done: the buffer ends up empty.
    EXPECT_THAT(kb.sent, ElementsAre("press:backspace", "type:Hi", "press:enter", "type:there", "press:tab"));
    EXPECT_EQ(engine.buffer_text(), "");
}

TEST_F(EngineFixture, EventsArrivingWhileMutedAreDropped) {
    start(kDefault);
    int redelivered = 0;
    // A facility that reports our own keys back to the handler while sending.
    kb.during_send = [&] {
        ++redelivered;
        kb.key("backspace");
        kb.key("z");
    };
    kb.keys({"a", "/", "/"});
    // Once for each of the two Backspaces and once for the text.
    EXPECT_EQ(redelivered, 3);
    EXPECT_THAT(kb.sent, ElementsAreArray(kRodero));
    EXPECT_EQ(engine.buffer_text(), "");
    kb.during_send = nullptr;
    kb.key("q");
    EXPECT_EQ(engine.buffer_text(), "q");
}

// Nothing expands while the program's own window has the focus, nor into a
// password field; typing goes on being followed, so the trigger fires once
// the focus is elsewhere again.
TEST_F(EngineFixture, NoExpansionInOwnWindowsOrPasswordFields) {
    bool own_focused = true;
    engine.set_own_focus_check([&] { return own_focused; });
    start(kDefault);
    kb.keys({"a", "/", "/"});
    EXPECT_THAT(kb.sent, IsEmpty());
    own_focused = false;
    kb.secret_focus = true;
    kb.keys({"/"});
    EXPECT_THAT(kb.sent, IsEmpty());
    // The buffer holds "a//" and one more slash, cut to three characters. It ends in the trigger,
    // but the secret field holds the expansion back.
    EXPECT_EQ(engine.buffer_text(), "///");
    kb.secret_focus = false;
    // Regaining a plain field does not expand by itself; the match is tested on a key press, so
    // another slash is needed, and only the trigger's two characters are erased.
    kb.keys({"/"});
    EXPECT_THAT(kb.sent, ElementsAreArray(kRodero));
}

// The facility is told which characters the replacements in force type
// (tokens are keys, not text) and which keys end the triggers, when the
// engine starts and whenever the rows change; nothing once it stops.
TEST_F(EngineFixture, FacilityReadiesTheReplacementsCharacters) {
    engine.set_map({{"brb", "be right back{ENTER}"}});
    EXPECT_THAT(kb.prepared, IsEmpty());  // not while disabled
    engine.enable();
    ASSERT_EQ(kb.prepared.size(), 1u);
    EXPECT_EQ(kb.prepared[0].first, U"be right back");
    // Just the last character of "brb", the key that completes it.
    EXPECT_EQ(kb.prepared[0].second, U"b");
    engine.set_map({{";sig", "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85"}, {"//", "x{TAB}y"}});
    ASSERT_EQ(kb.prepared.size(), 2u);
    // The texts of both rows are joined in row order, and the tab between x and y is left out.
    EXPECT_EQ(kb.prepared[1].first, U"\u0633\u0644\u0627\u0645xy");
    EXPECT_EQ(kb.prepared[1].second, U"g/");
    engine.disable();
    ASSERT_EQ(kb.prepared.size(), 3u);
    // Stopping calls prepare once more with both strings empty, which withdraws the earlier
    // request.
    EXPECT_TRUE(kb.prepared[2].first.empty() && kb.prepared[2].second.empty());
}

// The expansion is one call of the facility: how many characters to erase
// (the trigger's, its last key's own included) and what to type.
TEST_F(EngineFixture, AnExpansionIsOneFacilityCall) {
    struct Recording final : FakeKeyboard {
        std::vector<Expansion> calls;
        Status expand(const Expansion& e) override {
            calls.push_back(e);
            return {};
        }
    } rec;
    InstantEngine e(rec, std::chrono::microseconds(0));
    e.set_map({{"\xD8\xB3\xD9\x84", "Hi{ENTER}there{ESC}"}});
    e.enable();
    rec.keys({"x", "\xD8\xB3", "\xD9\x84"});
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0].erase, 2u);
    ASSERT_EQ(rec.calls[0].output.size(), 3u);
    EXPECT_EQ(rec.calls[0].output[0].value, "Hi");
    EXPECT_EQ(rec.calls[0].output[1].kind, OutputPiece::Kind::combo);
    EXPECT_EQ(rec.calls[0].output[1].value, "enter");
    EXPECT_EQ(rec.calls[0].output[2].value, "there");
    EXPECT_EQ(e.buffer_text(), "");
}

TEST(EnginePause, WaitsBetweenTheLastBackspaceAndTheText) {
    FakeKeyboard kb;
    InstantEngine engine(kb);  // the real 3 ms pause
    engine.set_map(kDefault);
    engine.enable();
    kb.keys({"/", "/"});
    ASSERT_EQ(kb.sent.size(), 3u);
    // Entry 1 is the last Backspace and entry 2 the text. Only a lower bound is tested, because a
    // busy machine can make the wait longer but not shorter.
    EXPECT_GE(kb.sent_at[2] - kb.sent_at[1], std::chrono::milliseconds(3));
}

struct NameCase {
    KeyEvent ev;
    std::optional<char32_t> ch;
};

TEST(EngineNames, NameToChar) {
    // Names are matched without regard to letter case, and single letters outside ASCII are
    // lower-cased as well. Shift changes only characters that have a shifted form in the table:
    // slash gives ?, while 0 and 1 stay digits. Keys such as left, and an empty name, give no
    // character.
    const std::vector<NameCase> cases = {
        {{"SPACE", KeyEventType::down, {}}, U' '},
        {{"Slash", KeyEventType::down, {}}, U'/'},
        {{"slash", KeyEventType::down, {Modifier::shift}}, U'?'},
        {{"num divide", KeyEventType::down, {}}, U'/'},
        {{"num 0", KeyEventType::down, {Modifier::shift}}, U'0'},
        {{"dot", KeyEventType::down, {Modifier::shift}}, U'>'},
        {{"left bracket", KeyEventType::down, {Modifier::shift}}, U'{'},
        {{"grave", KeyEventType::down, {Modifier::shift}}, U'~'},
        {{"1", KeyEventType::down, {Modifier::shift}}, U'1'},
        {{"Ä", KeyEventType::down, {}}, U'ä'},
        {{"Ж", KeyEventType::down, {}}, U'ж'},
        {{"ش", KeyEventType::down, {}}, U'ش'},
        {{"left", KeyEventType::down, {}}, std::nullopt},
        {{"shift", KeyEventType::down, {}}, std::nullopt},
        {{"", KeyEventType::down, {}}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(InstantEngine::name_to_char(c.ev), c.ch) << c.ev.name;
    // The sizes pin both tables down, so adding or dropping an entry has to be matched here.
    EXPECT_EQ(NAME_TO_CHAR.size(), 35u);
    EXPECT_EQ(SHIFTED.size(), 11u);
}

TEST(EngineNames, BoundaryCharacters) {
    // No character before the trigger means the start of the text, which counts as a boundary.
    EXPECT_TRUE(is_boundary(std::nullopt));
    for (char32_t c : std::u32string(U" \t\r\n.,;:!?()[]{}<>\"'\\/|-+=*")) EXPECT_TRUE(is_boundary(c)) << static_cast<unsigned>(c);
    // Not all punctuation is a boundary: after an underscore, an @ or an & a trigger stays
    // unexpanded in boundary mode, just as after a letter.
    for (char32_t c : std::u32string(U"_`~a1@#$%^&Zé")) EXPECT_FALSE(is_boundary(c)) << static_cast<unsigned>(c);
}

}  // namespace
}  // namespace zorv

namespace zorv {
namespace {

std::string describe(const std::vector<OutputPiece>& pieces) {
    std::string out;
    for (const OutputPiece& p : pieces) {
        const bool text = p.kind == OutputPiece::Kind::text;
        out += (text ? "[" : "<") + p.value + (text ? "]" : ">");
    }
    return out;
}

// The first {CURSOR} leaves the caret where it stood: one Left press per
// character after it (a line break, "\r\n" too, and a key combination each
// count once, a character outside the BMP once); later ones are left out.
TEST(CursorMarker, LeftPressesOverWhatFollowsTheFirstMarker) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"no marker{ENTER}", "[no marker]<enter>"},
        {"<{CURSOR}>", "[<][>]<left>"},
        {"{CURSOR}ab", "[ab]<left><left>"},
        {"ab{CURSOR}", "[ab]"},
        {"a{CURSOR}b{CURSOR}c", "[a][b][c]<left><left>"},
        {"Dear {CURSOR},{ENTER}Zorv", "[Dear ][,]<enter>[Zorv]<left><left><left><left><left><left>"},
        {"x{CURSOR}\r\ny\nz", "[x][\r\ny\nz]<left><left><left><left>"},
        {"{CURSOR}مرحبا 👋", "[مرحبا 👋]<left><left><left><left><left><left><left>"},
        {"{cursor}x", "[{cursor}x]"},
    };
    for (const auto& [replacement, pieces] : cases) {
        SCOPED_TRACE(replacement);
        EXPECT_EQ(describe(replacement_output(replacement)), pieces);
    }
}

TEST_F(EngineFixture, CursorMarkerMovesTheCaretBackAfterTheText) {
    start({{"//", "<{CURSOR}>"}});
    kb.keys({"/", "/"});
    EXPECT_THAT(kb.sent, ElementsAre("press:backspace", "press:backspace", "type:<", "type:>", "press:left"));
}

}  // namespace
}  // namespace zorv

namespace zorv {
namespace {

// Nothing expands while the window in front belongs to a listed program
// (letter case ignored); other programs, and a program that cannot be told,
// still expand, and typing goes on being followed meanwhile.
TEST_F(EngineFixture, NothingExpandsInTheProgramsItIsOffIn) {
    start(kDefault);
    engine.set_off_in({"Notepad.EXE", "", "game client.exe"});
    for (const std::string& program : {"notepad.exe", "NOTEPAD.exe", "Game Client.exe"}) {
        SCOPED_TRACE(program);
        kb.program = program;
        kb.sent.clear();
        kb.keys({"space", "/", "/"});
        EXPECT_THAT(kb.sent, IsEmpty());
    }
    for (const std::string& program : {"wordpad.exe", "notepad.exe.bak", ""}) {
        SCOPED_TRACE(program);
        kb.program = program;
        kb.sent.clear();
        kb.keys({"space", "/", "/"});
        EXPECT_THAT(kb.sent, ElementsAreArray(kRodero));
    }
    engine.set_off_in({});
    kb.program = "notepad.exe";
    kb.sent.clear();
    kb.keys({"space", "/", "/"});
    EXPECT_THAT(kb.sent, ElementsAreArray(kRodero));
}

}  // namespace
}  // namespace zorv
