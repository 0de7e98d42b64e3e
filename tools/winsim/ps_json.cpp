/*
 * Turns a JSON value into indented text in one recursive walk. write appends to a single string
 * and calls itself for members and items one level deeper, while keys and strings both pass
 * through quote. convertto_json starts the walk at depth 0, and convertto_json_output first
 * decides how a pipeline's items are presented.
 */
#include "winsim/ps_json.h"

#include <cstdio>

namespace winsim {

namespace {

using ojson = nlohmann::ordered_json;

void append_u_escape(std::string& out, unsigned cp) {
    // Six characters and the terminator fit for code points up to 0xFFFF; the largest passed here
    // is 0x2029.
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\u%04x", cp);
    out += buf;
}

std::string quote(const std::string& s) {
    std::string out = "\"";
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        switch (c) {
            case '"': out += "\\\""; continue;
            case '\\': out += "\\\\"; continue;
            case '\b': out += "\\b"; continue;
            case '\f': out += "\\f"; continue;
            case '\n': out += "\\n"; continue;
            case '\r': out += "\\r"; continue;
            case '\t': out += "\\t"; continue;
            case '\'': case '<': case '>': case '&': append_u_escape(out, c); continue;
            default: break;
        }
        if (c < 0x20) {
            append_u_escape(out, c);
        } else if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x85) {
            // U+0085 is the byte pair C2 85, so the second byte is skipped once the escape is
            // written.
            append_u_escape(out, 0x85);
            ++i;
        } else if (c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(s[i + 2]) == 0xA8 || static_cast<unsigned char>(s[i + 2]) == 0xA9)) {
            append_u_escape(out, static_cast<unsigned char>(s[i + 2]) == 0xA8 ? 0x2028 : 0x2029);
            i += 2;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// The caller has already written the indentation before the value. At depth 1 members are indented
// by 8 blanks and the closing bracket by 4.
void write(std::string& out, const ojson& v, int depth) {
    const std::string pad(static_cast<size_t>(depth + 1) * 4, ' ');
    const std::string close_pad(static_cast<size_t>(depth) * 4, ' ');
    if (v.is_object()) {
        if (v.empty()) {
            out += "{}";
            return;
        }
        out += "{\r\n";
        bool first = true;
        for (const auto& [key, member] : v.items()) {
            if (!first) out += ",\r\n";
            first = false;
            out += pad + quote(key) + ":  ";
            write(out, member, depth + 1);
        }
        out += "\r\n" + close_pad + "}";
    } else if (v.is_array()) {
        if (v.empty()) {
            out += "[]";
            return;
        }
        out += "[\r\n";
        bool first = true;
        for (const auto& item : v) {
            if (!first) out += ",\r\n";
            first = false;
            out += pad;
            write(out, item, depth + 1);
        }
        out += "\r\n" + close_pad + "]";
    } else if (v.is_string()) {
        out += quote(v.get_ref<const std::string&>());
    } else {
        out += v.dump();
    }
}

}  // namespace

std::string convertto_json(const ojson& value) {
    std::string out;
    write(out, value, 0);
    return out;
}

std::string convertto_json_output(const ojson& items) {
    if (!items.is_array()) return convertto_json(items) + "\r\n";
    if (items.empty()) return {};
    // Only one level is taken off: [[1,2]] is written as the array [1,2].
    if (items.size() == 1) return convertto_json(items[0]) + "\r\n";
    return convertto_json(items) + "\r\n";
}

}  // namespace winsim
