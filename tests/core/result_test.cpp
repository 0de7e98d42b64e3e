#include "core/result.h"

#include <gtest/gtest.h>

#include <memory>

namespace zorv {
namespace {

Result<int> parse_digit(char c) {
    if (c < '0' || c > '9') return fail(std::string("not a digit: ") + c);
    return c - '0';
}

Status check(bool good) {
    if (!good) return fail("bad");
    return {};
}

TEST(ResultTest, HoldsEitherTheValueOrTheMessage) {
    Result<int> seven = parse_digit('7');
    ASSERT_TRUE(seven.ok());
    EXPECT_EQ(*seven, 7);
    EXPECT_TRUE(seven.error().empty());
    Result<int> x = parse_digit('x');
    ASSERT_FALSE(x);
    EXPECT_EQ(x.error(), "not a digit: x");
    EXPECT_EQ(x.value_or(-1), -1);
}

TEST(ResultTest, AFailurePassesOnAsAnotherResultWithItsMessage) {
    Result<int> x = parse_digit('?');
    Result<std::unique_ptr<int>> passed = x.error_value();
    EXPECT_EQ(passed.error(), "not a digit: ?");
    Result<std::unique_ptr<int>> moved = std::make_unique<int>(3);
    std::unique_ptr<int> p = std::move(moved).value();
    EXPECT_EQ(*p, 3);
}

TEST(ResultTest, StatusIsASuccessOrAMessage) {
    EXPECT_TRUE(check(true).ok());
    Status s = check(false);
    EXPECT_FALSE(s);
    EXPECT_EQ(s.error(), "bad");
}

}  // namespace
}  // namespace zorv
