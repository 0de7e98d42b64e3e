// Values reach PowerShell scripts only as single-quoted literals. PowerShell's
// tokenizer treats U+2018, U+2019, U+201A and U+201B exactly like the
// apostrophe, so all five must be doubled: a value holding any of them
// unescaped would end the literal and run the rest as code.
#include <gtest/gtest.h>

#include "core/ps_command.h"
#include "winsim/ps_literals.h"

namespace {

const std::string L = "\xE2\x80\x98", R = "\xE2\x80\x99", LOW = "\xE2\x80\x9A", REV = "\xE2\x80\x9B";

std::vector<std::string> hostile_values() {
    std::vector<std::string> v = {
        "",
        "plain",
        "O'Brien",
        "'",
        "''",
        "'; Remove-Item C:\\ -Recurse; '",
        "$env:USERNAME",
        "$(Remove-Item x)",
        "`n`'`$",
        "a; b",
        "line1\nline2",
        "line1\r\nline2\r",
        "say \"hi\"",
        "\xD8\xB9\xD9\x85\xD8\xB1 \xD8\xA7\xD9\x84\xD8\xB9\xD8\xA8\xD8\xAF",  // Arabic
        "'" + R + L + "'" + LOW + REV,
    };
    for (const std::string& q : {L, R, LOW, REV}) {
        v.push_back(q);
        v.push_back(q + q);
        v.push_back(q + "x" + q);
        v.push_back("Bob" + q + "; Remove-Item y; " + q);
    }
    return v;
}

TEST(PsQuoting, EveryHostileValueStaysOneLiteral) {
    const std::string prefix = "Write-Output ";
    const std::string suffix = "; Remove-Item x";
    auto expected_shape = winsim::template_of(prefix + "'anything'" + suffix);
    ASSERT_TRUE(expected_shape.has_value());
    for (const std::string& v : hostile_values()) {
        SCOPED_TRACE("value: " + v);
        const std::string script = prefix + zorv::ps_literal(v) + suffix;
        auto scan = winsim::scan_ps_literals(script);
        ASSERT_TRUE(scan.has_value()) << script;
        ASSERT_EQ(scan->literals.size(), 1u) << script;
        EXPECT_EQ(scan->literals[0], v);
        EXPECT_EQ(scan->shape, *expected_shape);
    }
}

TEST(PsQuoting, DoublesTheApostrophe) {
    EXPECT_EQ(zorv::ps_escape_single_quotes("O'Brien"), "O''Brien");
    EXPECT_EQ(zorv::ps_literal("O'Brien"), "'O''Brien'");
}

}  // namespace
