/*
 * Turns a JSON value into text in one of two layouts: indented over several lines, or on a single
 * line. Each layout has its own recursive writer that appends to one shared output string, and
 * both use the same string writer for keys and text values, so escaping is identical in the two.
 * Object members come out in the value's own iteration order, and no newline follows the last
 * character.
 */
#include "core/json_form.h"

#include <cstdio>
#include <stdexcept>

#include "platform/utf8.h"
#include "platform/utf8_path.h"

namespace zorv {

namespace {

void append_u_escape(std::string& out, unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\u%04x", v & 0xFFFFu);
    out += buf;
}

// Walks s by character, not by byte: each branch must move i forward by what it has consumed, or
// the loop would not end.
void write_string(std::string& out, const std::string& s, NonAscii mode) {
    out += '"';
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            switch (c) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                default:
                    if (c < 0x20) append_u_escape(out, c);
                    else out += static_cast<char>(c);
            }
            continue;
        }
        const size_t len = utf8_sequence_length(s, i);
        if (len == 0) {
            // nlohmann's parser only yields valid UTF-8; a hand-built value
            // with a stray byte gets U+FFFD rather than broken output.
            out += mode == NonAscii::Keep ? "\xEF\xBF\xBD" : "\\ufffd";
            ++i;
            continue;
        }
        unsigned cp = utf8_decode(s, i, len);
        if (mode == NonAscii::Keep) {
            out.append(s, i, len);
        } else if (cp >= 0x10000) {
            cp -= 0x10000;
            append_u_escape(out, 0xD800 + (cp >> 10));
            append_u_escape(out, 0xDC00 + (cp & 0x3FF));
        } else {
            append_u_escape(out, cp);
        }
        i += len;
    }
    out += '"';
}

void write_value(std::string& out, const ojson& v, int indent, int depth, NonAscii mode) {
    // Members sit one level deeper than their closing bracket: with indent 4 at depth 1, 8 and 4
    // spaces. indent must not be negative, as the cast would turn it into a huge length.
    const std::string pad_in(static_cast<size_t>(indent * (depth + 1)), ' ');
    const std::string pad_out(static_cast<size_t>(indent * depth), ' ');
    if (v.is_object()) {
        if (v.empty()) {
            out += "{}";
            return;
        }
        out += "{\n";
        size_t n = 0;
        for (auto it = v.begin(); it != v.end(); ++it, ++n) {
            out += pad_in;
            write_string(out, it.key(), mode);
            out += ": ";
            write_value(out, it.value(), indent, depth + 1, mode);
            if (n + 1 < v.size()) out += ',';
            out += '\n';
        }
        out += pad_out + "}";
    } else if (v.is_array()) {
        if (v.empty()) {
            out += "[]";
            return;
        }
        out += "[\n";
        for (size_t n = 0; n < v.size(); ++n) {
            out += pad_in;
            write_value(out, v[n], indent, depth + 1, mode);
            if (n + 1 < v.size()) out += ',';
            out += '\n';
        }
        out += pad_out + "]";
    } else if (v.is_string()) {
        write_string(out, v.get_ref<const std::string&>(), mode);
    } else {
        // Only numbers, booleans and null normally get here. Strings are kept away from dump(),
        // which by default throws on invalid UTF-8 and knows nothing of mode.
        out += v.dump();
    }
}

void write_line_value(std::string& out, const ojson& v, NonAscii mode) {
    if (v.is_object() || v.is_array()) {
        const bool object = v.is_object();
        out += object ? '{' : '[';
        bool first = true;
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (!first) out += ", ";
            first = false;
            // The iterator serves arrays too, but key() throws on anything except an object.
            if (object) {
                write_string(out, it.key(), mode);
                out += ": ";
            }
            write_line_value(out, it.value(), mode);
        }
        out += object ? '}' : ']';
    } else if (v.is_string()) {
        write_string(out, v.get_ref<const std::string&>(), mode);
    } else {
        out += v.dump();
    }
}

}  // namespace

std::string write_json_line(const ojson& value, NonAscii non_ascii) {
    std::string out;
    write_line_value(out, value, non_ascii);
    return out;
}

std::string write_json_form(const ojson& value, int indent, NonAscii non_ascii) {
    std::string out;
    write_value(out, value, indent, 0, non_ascii);
    return out;
}

}  // namespace zorv
