/*
 * Checks windows_name_problem, which returns an empty optional for a name Windows accepts and a
 * message for one it refuses. The first test goes through accepted and refused names, looking only
 * at whether there is a message; the second looks at what the message says.
 */
#include "accounts/account_names.h"

#include <gtest/gtest.h>

namespace zorv {
namespace {

// Length counts in UTF-16 units, not in bytes or visible characters, so neither the byte size nor
// a count of code points can replace it. Names made up only of dots and spaces are refused, yet
// "a." passes because it holds a letter.
TEST(AccountNames, WindowsRefusesTheseNames) {
    struct Case { const char* name; bool refused; };
    const Case cases[] = {
        {"skiller01", false},
        {"Bank Mule", false},
        {"O'Brien", false},
        {"Tom&Jerry", false},
        {"\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7", false},   // Arabic
        {"abcdefghijklmnopqrst", false},                       // 20
        {"abcdefghijklmnopqrstu", true},                       // 21
        {"\xd8\xa7\xd8\xa7\xd8\xa7\xd8\xa7\xd8\xa7\xd8\xa7\xd8\xa7\xd8\xa7\xd8\xa7\xd8\xa7"
         "\xd8\xa7\xd8\xa7\xd8\xa7\xd8\xa7\xd8\xa7\xd8\xa7\xd8\xa7\xd8\xa7\xd8\xa7\xd8\xa7", false},  // 20 letters, 40 bytes
        {"\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80"
         "\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80"
         "\xf0\x9f\x98\x80", true},                            // 11 emoji = 22 UTF-16 units
        {"...", true},
        {". .", true},
        {"a.", false},
        {"a\"b", true}, {"a/b", true}, {"a\\b", true}, {"a[b", true}, {"a]b", true},
        {"a:b", true}, {"a;b", true}, {"a|b", true}, {"a=b", true}, {"a,b", true},
        {"a+b", true}, {"a*b", true}, {"a?b", true}, {"a<b", true}, {"a>b", true}, {"a@b", true},
        {"a\tb", true}, {"a\nb", true}, {"a\x7f", true},
        {"a\xff", true},
    };
    for (const auto& c : cases) EXPECT_EQ(windows_name_problem(c.name).has_value(), c.refused) << c.name;
}

TEST(AccountNames, TheMessageNamesTheRule) {
    // The arrow reads the optional without testing it, so each name used here has to be a refused
    // one: 26 letters, an "@", and dots alone.
    EXPECT_NE(windows_name_problem("abcdefghijklmnopqrstuvwxyz")->find("20 characters"), std::string::npos);
    EXPECT_NE(windows_name_problem("a@b")->find("@"), std::string::npos);
    EXPECT_NE(windows_name_problem("..")->find("dots or spaces"), std::string::npos);
}

}  // namespace
}  // namespace zorv
