/*
 * Checks a wanted account name and returns the first rule it breaks as a sentence, testing the
 * encoding before anything else because the other rules work on decoded code points.
 */
#include "accounts/account_names.h"

#include "platform/utf8.h"

namespace zorv {

namespace {

constexpr std::u32string_view kForbidden = U"\"/\\[]:;|=,+*?<>@";

}  // namespace

std::optional<std::string> windows_name_problem(std::string_view name) {
    if (!utf8_valid(name)) return "The account name is not valid text.";
    const std::u32string cps = utf8_to_u32(name);
    size_t utf16_units = 0;
    bool only_dots_and_spaces = true;
    for (char32_t c : cps) {
        // Length counts UTF-16 units, so a code point above 0xFFFF costs two: eleven emoji make 22
        // and are refused.
        utf16_units += c > 0xFFFF ? 2 : 1;
        if (c < 0x20 || c == 0x7F) return "The account name cannot contain control characters.";
        if (kForbidden.find(c) != std::u32string_view::npos)
            return "The account name cannot contain any of these characters: \" / \\ [ ] : ; | = , + * ? < > @";
        if (c != U'.' && c != U' ') only_dots_and_spaces = false;
    }
    if (utf16_units > kMaxWindowsUserNameLength)
        return "The account name can be at most 20 characters long.";
    // An empty name leaves the flag true, hence the separate test for it.
    if (!cps.empty() && only_dots_and_spaces)
        return "The account name cannot consist only of dots or spaces.";
    return std::nullopt;
}

}  // namespace zorv
