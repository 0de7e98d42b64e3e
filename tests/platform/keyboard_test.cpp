#include "platform/keyboard.h"

#include <gtest/gtest.h>

namespace zorv {
namespace {

TEST(SplitKeyCombo, KeysInTheOrderWritten) {
    // A "+" is both the separator and a key. "+++" reads as the key "+", a separator and the key
    // "+", so two keys come back, not three or four.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"backspace", {"backspace"}},
        {"shift+enter", {"shift", "enter"}},
        {"ctrl+alt+delete", {"ctrl", "alt", "delete"}},
        {"+", {"+"}},
        {"ctrl++", {"ctrl", "+"}},
        {"+++", {"+", "+"}},
        {"é", {"é"}},
    };
    for (const auto& [combo, keys] : cases) EXPECT_EQ(split_key_combo(combo), keys) << combo;
}

TEST(SplitKeyCombo, EmptyKeysAreRefused) {
    for (const char* combo : {"", "shift+", "ctrl+alt+"})
        EXPECT_EQ(split_key_combo(combo).error(), std::string("no key named in \"") + combo + "\"") << combo;
}

TEST(KeyHandlerSet, TheHookStopsWhenTheLastHandlerGoesAndStartsAgain) {
    KeyHandlerSet set;
    int starts = 0, stops = 0;
    auto start = [&] {
        ++starts;
        return Status{};
    };
    auto stop = [&] { ++stops; };
    int calls = 0;
    const KeyHookHandle a = *set.add_and_start([&](const KeyEvent&) { ++calls; }, start);
    const KeyHookHandle b = *set.add_and_start([&](const KeyEvent&) { ++calls; }, start);
    EXPECT_NE(a, b);
    set.remove_and_stop_if_last(a, stop);
    EXPECT_EQ(stops, 0);
    set.dispatch({"a", KeyEventType::down, {}});
    EXPECT_EQ(calls, 1);
    set.remove_and_stop_if_last(a, stop);  // already gone: nothing happens
    EXPECT_EQ(stops, 0);
    set.remove_and_stop_if_last(b, stop);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(set.size(), 0u);
    set.remove_and_stop_if_last(b, stop);
    EXPECT_EQ(stops, 1);
    EXPECT_TRUE(set.add_and_start([&](const KeyEvent&) { ++calls; }, start).ok());
    EXPECT_EQ(starts, 3);
    set.dispatch({"a", KeyEventType::down, {}});
    EXPECT_EQ(calls, 2);
}

TEST(KeyHandlerSet, AFailedStartTakesTheHandlerOutAgain) {
    KeyHandlerSet set;
    const Result<KeyHookHandle> handle = set.add_and_start([](const KeyEvent&) {}, [] { return Status{fail("no hook")}; });
    EXPECT_EQ(handle.error(), "no hook");
    EXPECT_EQ(set.size(), 0u);
}

}  // namespace
}  // namespace zorv
