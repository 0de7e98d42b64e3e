// PowerShell's single-quoted literal rules as winsim reads scripts.
#include <gtest/gtest.h>

#include "winsim/ps_literals.h"

namespace {

// Checks how scan_ps_literals splits a script into the values of its single-quoted literals and a
// shape, which is the script with each literal emptied to ''. A table row pairs a script with both
// results, so f '' must give one empty value and an unchanged shape. The later tests pin down that
// an unclosed quote or comment gives no result, and that a stray quote in a value shows up as a
// different shape.
struct LiteralCase {
    const char* label;
    std::string script;
    std::vector<std::string> literals;
    std::string shape;
};

// U+2018..U+201B in UTF-8.
const std::string L = "\xE2\x80\x98", R = "\xE2\x80\x99", LOW = "\xE2\x80\x9A", REV = "\xE2\x80\x9B";

TEST(PsLiterals, FollowsPowerShellQuoteRules) {
    // Inside a literal, two quote characters in a row stand for one character, the second. So 'a,
    // then U+2019, then 'b' is a single literal with the value a'b, not two literals.
    const LiteralCase cases[] = {
        {"plain", "Get-X -Name 'bob' -Y 1", {"bob"}, "Get-X -Name '' -Y 1"},
        {"empty literal", "f ''", {""}, "f ''"},
        {"two literals", "'a' + 'b'", {"a", "b"}, "'' + ''"},
        {"doubled apostrophe", "'O''Brien'", {"O'Brien"}, "''"},
        {"two doubled in a row", "'a''''b'", {"a''b"}, "''"},
        {"typographic quotes open and close", L + "x" + R + " y", {"x"}, "'' y"},
        {"low-9 and reversed-9 end a literal", "'a" + LOW + " 'b" + REV, {"a", "b"}, "'' ''"},
        {"a mixed pair keeps its second character", "'a" + R + "'b'", {"a'b"}, "''"},
        {"a mixed pair keeps its second character (2)", "'a" + L + R + "b'", {"a" + R + "b"}, "''"},
        {"dollar and backtick are plain inside", "'$(x) `n $y'", {"$(x) `n $y"}, "''"},
        {"line breaks inside", "'a\r\nb'", {"a\r\nb"}, "''"},
        {"Arabic text", "'\xD8\xB9\xD9\x85\xD8\xB1'", {"\xD8\xB9\xD9\x85\xD8\xB1"}, "''"},
        {"apostrophe inside a double-quoted string", "Write \"it's\" 'v'", {"v"}, "Write \"it's\" ''"},
        {"escaped double quote inside a double-quoted string", "\"a`\"'b\" 'v'", {"v"}, "\"a`\"'b\" ''"},
        {"backtick-escaped apostrophe is code", "x `' 'v'", {"v"}, "x `' ''"},
        {"line comment", "# it's\n'v'", {"v"}, "# it's\n''"},
        {"block comment", "<# it's #> 'v'", {"v"}, "<# it's #> ''"},
        {"a hash inside a word is no comment", "a#b 'v'", {"v"}, "a#b ''"},
    };
    for (const LiteralCase& c : cases) {
        SCOPED_TRACE(c.label);
        auto scan = winsim::scan_ps_literals(c.script);
        ASSERT_TRUE(scan.has_value());
        EXPECT_EQ(scan->literals, c.literals);
        EXPECT_EQ(scan->shape, c.shape);
    }
}

TEST(PsLiterals, UnclosedTextIsNotAScript) {
    // A doubled quote is an escaped one, so 'abc'' is still open at the end of the text. The
    // std::string wrappers give the list one element type, without which it can't be deduced.
    for (std::string s : {std::string("'abc"), std::string("'abc''"), "'abc" + R + R, std::string("\"abc"),
                          std::string("<# never closed")}) {
        SCOPED_TRACE(s);
        EXPECT_FALSE(winsim::scan_ps_literals(s).has_value());
        EXPECT_FALSE(winsim::template_of(s).has_value());
        EXPECT_FALSE(winsim::extract_ps_literals(s).has_value());
    }
}

// A value that was not escaped changes the script's shape: this is the fault
// the quoting guards against, and the reason winsim compares shapes.
TEST(PsLiterals, AnUnescapedQuoteChangesTheShape) {
    // Between the apostrophes this value ends the literal at its first U+2019, and its last one
    // opens an empty literal that the script's own apostrophe closes. The text still scans, but as
    // Write-Output ''; Remove-Item y; ''; Remove-Item x.
    const std::string value = "Bob" + R + "; Remove-Item y; " + R;
    auto safe = winsim::template_of("Write-Output 'x'; Remove-Item x");
    auto broken = winsim::scan_ps_literals("Write-Output '" + value + "'; Remove-Item x");
    ASSERT_TRUE(safe && broken);
    EXPECT_NE(broken->shape, *safe);
    EXPECT_EQ(broken->literals.front(), "Bob");
}

}  // namespace
