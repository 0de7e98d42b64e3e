#include "core/json_read.h"

#include <string>

#include <gtest/gtest.h>

namespace zorv {
namespace {

std::string nested(int depth, char open = '[', char close = ']') {
    return std::string(static_cast<size_t>(depth), open) + std::string(static_cast<size_t>(depth), close);
}

TEST(JsonRead, NestingBoundCountsOnlyStructureOutsideStrings) {
    struct Case { std::string text; bool within; };
    const Case cases[] = {
        {nested(64), true},
        {nested(65), false},
        {"{\"a\":" + nested(63) + "}", true},
        {"{\"a\":" + nested(64) + "}", false},
        {"[\"" + std::string(500, '[') + "\"]", true},           // brackets inside a string
        {"[\"\\\"" + std::string(500, '{') + "\"]", true},       // after an escaped quote
        {"[\"\\\\\"," + nested(64) + "]", false},                // an escaped backslash ends the string
    };
    for (const auto& c : cases) EXPECT_EQ(json_nesting_within(c.text), c.within) << c.text.substr(0, 40);
}

TEST(JsonRead, BadOrTooDeepDocumentsAreValuesNotExceptions) {
    EXPECT_FALSE(parse_json_bounded(nested(100000)).has_value());
    EXPECT_FALSE(parse_json_bounded("{\"a\": ").has_value());
    EXPECT_FALSE(parse_json_bounded("").has_value());
    EXPECT_FALSE(parse_json_bounded("\xff\xfe").has_value());
    auto ok = parse_json_bounded(R"({"b": [1, {"c": "x"}], "a": null})");
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(ok->begin().key(), "b");  // member order is kept
    EXPECT_EQ((*ok)["b"][1]["c"], "x");
}

}  // namespace
}  // namespace zorv
