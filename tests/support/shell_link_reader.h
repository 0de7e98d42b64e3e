// A reader of the shell link files (.lnk) the tests look at: the header, a
// LinkTargetIDList (skipped), the LinkInfo's local base path (Unicode when
// it has one) and the StringData, as MS-SHLLINK lays them out. Portable, so
// that the Windows checks read the shell's own files with it too. Also a
// splitter of a Windows command line by CommandLineToArgvW's rules.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zorv::test {

struct ShellLink {
    uint32_t flags = 0;
    int icon_index = 0;
    uint32_t show_command = 0;
    std::string local_base_path;  // UTF-8
    std::string name, relative_path, working_dir, arguments, icon_location;  // the StringData, UTF-8
};

namespace shell_link_detail {

inline uint32_t u16_at(const std::string& b, size_t at) {
    return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}
inline uint32_t u32_at(const std::string& b, size_t at) { return u16_at(b, at) | u16_at(b, at + 2) << 16; }

inline void append_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | cp >> 6);
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | cp >> 12);
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | cp >> 18);
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

constexpr size_t kToNul = static_cast<size_t>(-1);

// count UTF-16 units at at (kToNul: up to a NUL unit); false past the end.
inline bool utf16_at(const std::string& b, size_t at, size_t count, std::string& out, size_t* end = nullptr) {
    for (size_t i = 0; count == kToNul || i < count; ++i) {
        if (at + 2 * i + 2 > b.size()) return false;
        uint32_t u = u16_at(b, at + 2 * i);
        if (count == kToNul && u == 0) {
            if (end) *end = at + 2 * i + 2;
            return true;
        }
        if (u >= 0xD800 && u < 0xDC00 && at + 2 * i + 4 <= b.size()) {
            const uint32_t lo = u16_at(b, at + 2 * i + 2);
            u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
            ++i;
        }
        append_utf8(out, u);
    }
    if (end) *end = at + 2 * count;
    return true;
}

inline bool read_link_info(const std::string& b, size_t at, ShellLink& l, size_t& next) {
    if (at + 28 > b.size()) return false;
    const uint32_t size = u32_at(b, at), header = u32_at(b, at + 4), flags = u32_at(b, at + 8);
    if (size < header || at + size > b.size()) return false;
    next = at + size;
    if (!(flags & 1)) return true;
    if (header >= 0x24) return utf16_at(b, at + u32_at(b, at + 28), kToNul, l.local_base_path);
    for (size_t i = at + u32_at(b, at + 16); i < b.size() && b[i] != '\0'; ++i) l.local_base_path += b[i];
    return true;
}

}  // namespace shell_link_detail

// Nothing when the bytes are not a shell link this reader knows.
inline std::optional<ShellLink> read_shell_link(const std::string& b) {
    using namespace shell_link_detail;
    static const std::string kClsid("\x01\x14\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16);
    if (b.size() < 0x4C || u32_at(b, 0) != 0x4C || b.substr(4, 16) != kClsid) return std::nullopt;
    ShellLink l;
    l.flags = u32_at(b, 20);
    l.icon_index = static_cast<int>(u32_at(b, 56));
    l.show_command = u32_at(b, 60);
    size_t at = 0x4C;
    if (l.flags & 0x01) {  // HasLinkTargetIDList
        if (at + 2 > b.size()) return std::nullopt;
        at += 2 + u16_at(b, at);
    }
    if (l.flags & 0x02 && !read_link_info(b, at, l, at)) return std::nullopt;
    const bool unicode = l.flags & 0x80;
    std::string* fields[] = {&l.name, &l.relative_path, &l.working_dir, &l.arguments, &l.icon_location};
    const uint32_t bits[] = {0x04, 0x08, 0x10, 0x20, 0x40};
    for (int i = 0; i < 5; ++i) {
        if (!(l.flags & bits[i])) continue;
        if (at + 2 > b.size()) return std::nullopt;
        const size_t count = u16_at(b, at);
        at += 2;
        if (unicode) {
            if (!utf16_at(b, at, count, *fields[i], &at)) return std::nullopt;
        } else {
            if (at + count > b.size()) return std::nullopt;
            *fields[i] = b.substr(at, count);
            at += count;
        }
        // Wine's shell counts the string's terminating NUL in and writes it.
        while (!fields[i]->empty() && fields[i]->back() == '\0') fields[i]->pop_back();
    }
    return l;
}

// The arguments of a command line as CommandLineToArgvW splits it (the
// rules after the program name: 2n backslashes before a quote give n and
// the quote toggles; 2n+1 give n and a literal quote).
inline std::vector<std::string> split_windows_arguments(const std::string& line) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size()) break;
        std::string arg;
        bool quoted = false;
        while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
            size_t slashes = 0;
            while (i < line.size() && line[i] == '\\') ++slashes, ++i;
            if (i < line.size() && line[i] == '"') {
                arg.append(slashes / 2, '\\');
                if (slashes % 2) {
                    arg += '"';
                } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                    arg += '"';
                    ++i;
                } else {
                    quoted = !quoted;
                }
                ++i;
            } else {
                arg.append(slashes, '\\');
                if (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) arg += line[i++];
            }
        }
        out.push_back(arg);
    }
    return out;
}

}  // namespace zorv::test
