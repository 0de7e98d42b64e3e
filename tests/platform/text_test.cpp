/*
 * Compares lower-casing and trimming of UTF-8 text with tables of expected results. to_lower is
 * used in two forms, on a whole string and on a single code point, and the string form is also
 * given bytes that do not decode. The tests share no state and can run in any order.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

namespace zorv {
namespace {

TEST(ToLower, MapsEveryCasedScriptByTheSimpleMapping) {
    struct Case {
        const char* in;
        const char* out;
        const char* what;
    };
    // The mapping is one code point to one, but the byte length can change: "Ⱥ" takes two bytes
    // and its lower case "ⱥ" three, so the result cannot be written over the input in place.
    const Case cases[] = {
        {"AbC-Z_09", "abc-z_09", "ASCII"},
        {"ÀÖØÞ×÷ß", "àöøþ×÷ß", "Latin-1: the signs and sharp s stay"},
        {"Ÿ", "ÿ", "U+0178 lowers to U+00FF, outside its block"},
        {"ĀĹĽŁŃŇŹŽ", "āĺľłńňźž", "Latin Extended-A, both pairings"},
        {"İI", "ii", "dotted capital I: the simple mapping"},
        {"ƁƆƏƓǄǅǇǊǱǲȺȾ", "ɓɔəɠǆǆǉǌǳǳⱥⱦ", "Latin Extended-B, title-case digraphs"},
        {"ẞḀỸ", "ßḁỹ", "Latin Extended Additional"},
        {"ⱢꞫＡＺ", "ɫɜａｚ", "Latin Extended-C/-D and full width"},
        {"ΑΩΆΏΣΪϴ", "αωάώσϊθ", "Greek"},
        {"ἈᾈῺ", "ἀᾀὼ", "Greek Extended"},
        {"ЀЏАЯѠҀӀӁԮ", "ѐџаяѡҁӏӂԯ", "Cyrillic and its supplement"},
        {"ԱՖ", "աֆ", "Armenian"},
        {"عربيcafé", "عربيcafé", "uncased text is unchanged"},
    };
    for (const Case& c : cases) EXPECT_EQ(to_lower(std::string(c.in)), c.out) << c.what;
}

TEST(ToLower, KeepsInvalidBytesAndSurvivesTruncation) {
    // 0xFF never occurs in UTF-8 and 0xC3 opens a sequence that is cut off; both stay while the
    // letters beside them are lowered. The literals are split so that "B" is not read as a hex
    // digit.
    EXPECT_EQ(to_lower(std::string("A\xFF" "B\xC3")), "a\xFF" "b\xC3");
    // D0 9F is a Cyrillic capital that becomes D0 BF; the stray 0x80 after it is copied and
    // decoding resumes at "Q".
    EXPECT_EQ(to_lower(std::string("\xD0\x9F\x80Q")), "\xD0\xBF\x80q");
    EXPECT_EQ(to_lower(std::string("\xED\xA0\x80")), "\xED\xA0\x80");  // an encoded surrogate stays bytes
    EXPECT_EQ(to_lower(std::string()), "");
}

TEST(ToLower, CodePointsWithoutMappingAreThemselves) {
    EXPECT_EQ(to_lower(U'ß'), U'ß');
    EXPECT_EQ(to_lower(U'a'), U'a');
    EXPECT_EQ(to_lower(U'\u0130'), U'i');
    EXPECT_EQ(to_lower(U'\U00010400'), U'\U00010428');  // Deseret, beyond the BMP
    EXPECT_EQ(to_lower(char32_t{0x10FFFF}), char32_t{0x10FFFF});
    // Inside a stride-2 run only every other code point maps.
    EXPECT_EQ(to_lower(U'ā'), U'ā');
}

TEST(Trim, CutsUnicodeWhiteSpaceFromBothEnds) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {" \t\n x y \r\n", "x y"},
        {"\xC2\xA0\xE3\x80\x80" "عربي" "\xE2\x80\x83", "عربي"},
        {"\x1C\x1F\xC2\x85\xE1\x9A\x80x\xE2\x80\xA8\xE2\x80\xAF\xE2\x81\x9F", "x"},
        {"   ", ""},
        {"", ""},
        {"é", "é"},
        {"\xE2\x80\x8B" "x", "\xE2\x80\x8B" "x"},  // zero-width space is not white space
        {" \xFF a \xFE ", "\xFF a \xFE"},          // invalid bytes are kept, with what lies between
    };
    for (const Case& c : cases) EXPECT_EQ(trim(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace zorv
