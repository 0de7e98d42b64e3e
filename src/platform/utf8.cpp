/*
 * Walks byte strings one sequence at a time and converts between UTF-8 and code points.
 * Validation, repair and decoding all advance by the length that utf8_sequence_length reports, and
 * each handles its 0 in its own way: by failing, replacing or dropping. utf8_decode checks nothing
 * itself, so a nonzero length must be obtained first.
 */
#include "platform/utf8.h"

namespace zorv {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

// The caller keeps i below s.size(), since the first byte is read unchecked.
size_t utf8_sequence_length(std::string_view s, size_t i) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b0 = byte(i);
    if (b0 < 0x80) return 1;
    size_t len;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        if (b0 == 0xE0) lo = 0xA0;  // no overlong forms
        if (b0 == 0xED) hi = 0x9F;  // no UTF-16 surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        if (b0 == 0xF0) lo = 0x90;  // no overlong forms
        if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
        // A continuation byte (80-BF), C0 or C1 (overlong forms only), or F5 and above.
        return 0;
    }
    // Must precede the reads below, which would otherwise run past the end of a truncated
    // sequence.
    if (i + len > s.size()) return 0;
    if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
    for (size_t k = 2; k < len; ++k)
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
    return len;
}

char32_t utf8_decode(std::string_view s, size_t i, size_t len) {
    const unsigned char b0 = static_cast<unsigned char>(s[i]);
    if (len == 1) return b0;
    // The shift leaves the lead byte's payload bits: for C3 A9, 0x7F >> 2 is 0x1F, giving 3, and
    // the loop makes (3 << 6) | 0x29 = U+00E9.
    char32_t cp = b0 & (0x7Fu >> len);
    for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3Fu);
    return cp;
}

bool utf8_valid(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        const size_t n = utf8_sequence_length(bytes, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

namespace {

// Copies the valid sequences of bytes; each invalid byte is replaced by
// `instead` (which may be empty).
std::string copy_valid(std::string_view bytes, std::string_view instead) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        const size_t n = utf8_sequence_length(bytes, i);
        if (n == 0) {
            out += instead;
            // Moves on by one byte only, so that a valid character right after a broken sequence
            // survives: E2 82 41 gives two replacements and then A.
            ++i;
        } else {
            out.append(bytes.data() + i, n);
            i += n;
        }
    }
    return out;
}

}  // namespace

std::string repair_utf8(std::string_view bytes) { return copy_valid(bytes, kReplacement); }

std::string utf8_drop_invalid(std::string_view bytes) { return copy_valid(bytes, {}); }

std::u32string utf8_to_u32(std::string_view s) {
    std::u32string out;
    // Enough for any input, as each code point uses up at least one byte.
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const size_t n = utf8_sequence_length(s, i);
        if (n == 0) {
            out += U'\uFFFD';
            ++i;
        } else {
            out += utf8_decode(s, i, n);
            i += n;
        }
    }
    return out;
}

// The ranges pick the shortest form; U+20AC takes the three-byte branch and gives E2 82 AC.
std::string u32_to_utf8(char32_t cp) {
    std::string out;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

std::string u32_to_utf8(const std::u32string& text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t cp : text) out += u32_to_utf8(cp);
    return out;
}

}  // namespace zorv
