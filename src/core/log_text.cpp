/*
 * Decodes a line to code points, swaps control characters for printable escapes and encodes the
 * rest back to UTF-8. Judging code points, not bytes, is what lets it recognise U+0085 or U+2028,
 * which take several bytes.
 */
#include "core/log_text.h"

#include <cstdio>

#include "platform/utf8.h"

namespace zorv {

namespace {

bool is_control(char32_t c) {
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

std::string escape_of(char32_t c) {
    switch (c) {
        case '\n': return "\\n";
        case '\r': return "\\r";
        case '\t': return "\\t";
        default: break;
    }
    char buf[16];
    if (c < 0x80) std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(c));
    else std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
    return buf;
}

}  // namespace

std::string log_safe_line(std::string_view line) {
    const bool ends_line = !line.empty() && line.back() == '\n';
    // Only one final line break is set aside; a second one before it is still shown as \n.
    if (ends_line) line.remove_suffix(1);
    std::string out;
    out.reserve(line.size() + 1);
    for (char32_t c : utf8_to_u32(line)) {
        if (is_control(c)) out += escape_of(c);
        else out += u32_to_utf8(c);
    }
    if (ends_line) out += '\n';
    return out;
}

}  // namespace zorv
