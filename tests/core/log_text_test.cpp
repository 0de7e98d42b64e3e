/*
 * Checks that log_safe_line turns a message into a single log line, so that text inside a value
 * cannot pass for an entry of its own. Ordinary text, Arabic and symbols included, comes back
 * unchanged.
 */
#include "core/log_text.h"

#include <gtest/gtest.h>

namespace zorv {
namespace {

TEST(LogSafeLine, ControlCharactersBecomeVisibleEscapesAndOnlyTheLastLineBreakStays) {
    const struct {
        const char* what;
        // A std::string and not a char pointer, because one row holds a NUL that would end a C
        // string early. Some literals are split after a hex escape: in "\x7fb" the b would be read
        // as another hex digit.
        std::string in;
        std::string out;
    } cases[] = {
        {"plain line", "[OK] fine\n", "[OK] fine\n"},
        {"no line break at the end", "[OK] fine", "[OK] fine"},
        {"forged second line", "[ERROR] No account named 'a\n[SUCCESS] RuneLite started'.\n",
         "[ERROR] No account named 'a\\n[SUCCESS] RuneLite started'.\n"},
        {"carriage return", "[INFO] x\r[OK] y\n", "[INFO] x\\r[OK] y\n"},
        {"two line breaks at the end", "[OK] a\n\n", "[OK] a\\n\n"},
        {"tab, escape, bell, NUL", std::string("a\tb\x1b[2Jc\x07") + '\0' + "d\n", "a\\tb\\x1b[2Jc\\x07\\x00d\n"},
        {"DEL", "a\x7f" "b\n", "a\\x7fb\n"},
        {"C1 next line U+0085", "a\xC2\x85" "b\n", "a\\u0085b\n"},
        {"line separator U+2028", "a\xE2\x80\xA8" "b\n", "a\\u2028b\n"},
        {"paragraph separator U+2029", "a\xE2\x80\xA9" "b\n", "a\\u2029b\n"},
        {"Arabic and symbols kept", "[OK] \xD9\x85\xD8\xB3 \xE2\x86\x92 \xF0\x9F\x94\x92\n",
         "[OK] \xD9\x85\xD8\xB3 \xE2\x86\x92 \xF0\x9F\x94\x92\n"},
        {"invalid UTF-8", "a\xFF" "b\n", "a\xEF\xBF\xBD" "b\n"},
        {"empty", "", ""},
        {"only a line break", "\n", "\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(log_safe_line(c.in), c.out) << c.what;
}

}  // namespace
}  // namespace zorv
