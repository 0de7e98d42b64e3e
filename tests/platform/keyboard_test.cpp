#include "platform/keyboard.h"

#include <stdexcept>

#include <gtest/gtest.h>

namespace zorv {
namespace {

TEST(SplitKeyCombo, KeysInTheOrderWritten) {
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
    for (const char* combo : {"", "shift+", "ctrl+alt+"}) EXPECT_THROW(split_key_combo(combo), std::runtime_error) << combo;
}

}  // namespace
}  // namespace zorv
