// PowerShell single-quoted literals: finds them in a script and takes them
// out, so that a script can be recognised by its fixed text and its values
// read back as PowerShell itself would read them.
//
// PowerShell's rules, as followed here:
// - A literal starts with any of the five single-quote characters: the
//   apostrophe U+0027 and U+2018, U+2019, U+201A, U+201B.
// - It ends at the next such character that is not immediately followed by
//   another one. A pair of them (any two of the five, in a row) stands for
//   one quote character; the one kept is the second of the pair, as
//   PowerShell's tokenizer appends the character it reads after the first.
// - Nothing else is special inside: no escapes, no variables.
// - Outside literals, double-quoted strings (", U+201C, U+201D, U+201E, a
//   doubled quote or a backtick escaping the next character) and comments
//   (# to the end of the line, <# ... #>) are code text: a single quote inside
//   them does not start a literal. A backtick outside strings escapes the
//   next character.
// Here-strings (@' ... '@) are not handled; no script of the program uses
// them.
//
// Header-only, so that the quoting tests and winsim share the same code.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace winsim {

// What stands for each literal in a script's template.
inline constexpr std::string_view kLiteralPlaceholder = "''";

struct PsScan {
    std::string shape;                  // the script with each literal replaced by kLiteralPlaceholder
    std::vector<std::string> literals;  // the literals' values, in order
};

namespace ps_detail {

// Byte length of a single-quote character at s[i], or 0.
inline size_t single_quote_at(std::string_view s, size_t i) {
    if (s[i] == '\'') return 1;
    if (i + 2 < s.size() && static_cast<unsigned char>(s[i]) == 0xE2 && static_cast<unsigned char>(s[i + 1]) == 0x80) {
        unsigned char c = static_cast<unsigned char>(s[i + 2]);
        if (c >= 0x98 && c <= 0x9B) return 3;
    }
    return 0;
}

// Byte length of a double-quote character at s[i] (", U+201C..U+201E), or 0.
inline size_t double_quote_at(std::string_view s, size_t i) {
    if (s[i] == '"') return 1;
    if (i + 2 < s.size() && static_cast<unsigned char>(s[i]) == 0xE2 && static_cast<unsigned char>(s[i + 1]) == 0x80) {
        unsigned char c = static_cast<unsigned char>(s[i + 2]);
        if (c >= 0x9C && c <= 0x9E) return 3;
    }
    return 0;
}

// Byte length of the UTF-8 character starting at s[i] (1 for a stray byte).
inline size_t char_len_at(std::string_view s, size_t i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return i + n <= s.size() ? n : 1;
}

// Scans a single-quoted literal whose opening quote ends before i. Returns
// the index after the closing quote, or npos when the script ends first.
inline size_t scan_literal(std::string_view s, size_t i, std::string& value) {
    while (i < s.size()) {
        if (size_t q = single_quote_at(s, i)) {
            size_t next = i + q;
            size_t q2 = next < s.size() ? single_quote_at(s, next) : 0;
            if (q2 == 0) return next;
            value.append(s.substr(next, q2));  // the second of the pair
            i = next + q2;
            continue;
        }
        size_t n = char_len_at(s, i);
        value.append(s.substr(i, n));
        i += n;
    }
    return std::string_view::npos;
}

// Skips a double-quoted string whose opening quote ends before i. Returns the
// index after the closing quote, or npos.
inline size_t skip_double_quoted(std::string_view s, size_t i) {
    while (i < s.size()) {
        if (s[i] == '`') {
            i += 1;
            if (i < s.size()) i += char_len_at(s, i);
            continue;
        }
        if (size_t q = double_quote_at(s, i)) {
            size_t next = i + q;
            if (next < s.size() && double_quote_at(s, next)) {
                i = next + double_quote_at(s, next);
                continue;
            }
            return next;
        }
        i += char_len_at(s, i);
    }
    return std::string_view::npos;
}

inline bool starts_comment(std::string_view s, size_t i) {
    if (s[i] != '#') return false;
    if (i == 0) return true;
    char p = s[i - 1];
    return p == ' ' || p == '\t' || p == '\r' || p == '\n' || p == ';' || p == '|' || p == '{' || p == '}' ||
           p == '(' || p == ')';
}

}  // namespace ps_detail

// Scans a whole script. nullopt when a literal, a double-quoted string or a
// block comment is not closed (PowerShell would refuse to parse the script).
inline std::optional<PsScan> scan_ps_literals(std::string_view s) {
    using namespace ps_detail;
    PsScan scan;
    size_t i = 0;
    while (i < s.size()) {
        if (size_t q = single_quote_at(s, i)) {
            std::string value;
            size_t end = scan_literal(s, i + q, value);
            if (end == std::string_view::npos) return std::nullopt;
            scan.literals.push_back(std::move(value));
            scan.shape += kLiteralPlaceholder;
            i = end;
            continue;
        }
        size_t end = i;
        if (size_t q = double_quote_at(s, i)) {
            end = skip_double_quoted(s, i + q);
        } else if (s[i] == '`') {
            end = i + 1 < s.size() ? i + 1 + char_len_at(s, i + 1) : i + 1;
        } else if (s.substr(i, 2) == "<#") {
            size_t close = s.find("#>", i + 2);
            end = close == std::string_view::npos ? close : close + 2;
        } else if (starts_comment(s, i)) {
            size_t nl = s.find('\n', i);
            end = nl == std::string_view::npos ? s.size() : nl;
        } else {
            end = i + char_len_at(s, i);
        }
        if (end == std::string_view::npos) return std::nullopt;
        scan.shape.append(s.substr(i, end - i));
        i = end;
    }
    return scan;
}

// The values of all single-quoted literals, in order; nullopt as above.
inline std::optional<std::vector<std::string>> extract_ps_literals(std::string_view script) {
    auto scan = scan_ps_literals(script);
    if (!scan) return std::nullopt;
    return std::move(scan->literals);
}

// The script with every literal replaced by kLiteralPlaceholder; nullopt as
// above.
inline std::optional<std::string> template_of(std::string_view script) {
    auto scan = scan_ps_literals(script);
    if (!scan) return std::nullopt;
    return std::move(scan->shape);
}

}  // namespace winsim
