#include "platform/desktop_shortcut.h"

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "platform/utf8.h"
#include "platform/utf8_path.h"

namespace zorv {

namespace {

// LinkFlags of the header.
constexpr uint32_t kHasLinkInfo = 0x02;
constexpr uint32_t kHasName = 0x04;
constexpr uint32_t kHasWorkingDir = 0x10;
constexpr uint32_t kHasArguments = 0x20;
constexpr uint32_t kHasIconLocation = 0x40;
constexpr uint32_t kIsUnicode = 0x80;
constexpr uint32_t kRunAsUser = 0x2000;  // "Run as administrator"
constexpr uint32_t kFileAttributeArchive = 0x20;
constexpr uint32_t kShowNormal = 1;
constexpr uint32_t kDriveFixed = 3;
constexpr uint32_t kVolumeIdAndLocalBasePath = 0x01;
constexpr size_t kLongestString = 0xFFFF;  // CountCharacters is 16 bits

void put16(std::string& out, uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

std::u16string to_utf16_units(const std::string& utf8) {
    std::u16string out;
    for (char32_t cp : utf8_to_u32(utf8)) {
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

void put_utf16(std::string& out, const std::u16string& s) {
    for (char16_t u : s) put16(out, u);
}

// The path in the system's ANSI code page, as far as ASCII carries it.
std::string ansi_of(const std::string& utf8) {
    std::string out;
    for (char32_t cp : utf8_to_u32(utf8)) out += cp < 0x80 ? static_cast<char>(cp) : '?';
    return out;
}

std::string header(uint32_t flags, int icon_index) {
    static const unsigned char kClsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                             0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
    std::string h;
    put32(h, 0x4C);
    h.append(reinterpret_cast<const char*>(kClsid), sizeof kClsid);
    put32(h, flags);
    put32(h, kFileAttributeArchive);
    h.append(24, '\0');  // creation, access and write times: not known
    put32(h, 0);         // file size
    put32(h, static_cast<uint32_t>(icon_index));
    put32(h, kShowNormal);
    h.append(2 + 2 + 4 + 4, '\0');  // hot key, reserved
    return h;
}

// LinkInfo with a VolumeID (a fixed drive, no label) and the local base
// path in both forms; the common path suffix is empty.
std::string link_info(const std::string& target) {
    constexpr uint32_t kHeaderSize = 0x24;
    std::string volume;
    put32(volume, 0x11);  // VolumeIDSize
    put32(volume, kDriveFixed);
    put32(volume, 0);     // serial number
    put32(volume, 0x10);  // VolumeLabelOffset
    volume += '\0';       // the empty label
    const std::string ansi = ansi_of(target) + '\0';
    const std::string suffix(1, '\0');
    std::string unicode;
    put_utf16(unicode, to_utf16_units(target));
    put16(unicode, 0);
    std::string unicode_suffix;
    put16(unicode_suffix, 0);
    const uint32_t volume_at = kHeaderSize;
    const uint32_t base_at = volume_at + static_cast<uint32_t>(volume.size());
    const uint32_t suffix_at = base_at + static_cast<uint32_t>(ansi.size());
    const uint32_t unicode_at = suffix_at + static_cast<uint32_t>(suffix.size());
    const uint32_t unicode_suffix_at = unicode_at + static_cast<uint32_t>(unicode.size());
    const uint32_t size = unicode_suffix_at + static_cast<uint32_t>(unicode_suffix.size());
    std::string li;
    for (uint32_t v : {size, kHeaderSize, kVolumeIdAndLocalBasePath, volume_at, base_at, 0u, suffix_at, unicode_at,
                       unicode_suffix_at})
        put32(li, v);
    return li + volume + ansi + suffix + unicode + unicode_suffix;
}

}  // namespace

Result<std::string> shell_link_bytes(const ShortcutFields& fields) {
    const std::string* strings[] = {&fields.description, &fields.working_dir, &fields.arguments, &fields.icon_path};
    std::string data;
    for (const std::string* s : strings) {
        const std::u16string units = to_utf16_units(*s);
        if (units.size() > kLongestString) return fail("a shortcut's text is longer than a shortcut holds");
        put16(data, static_cast<uint32_t>(units.size()));
        put_utf16(data, units);
    }
    const uint32_t flags =
        kHasLinkInfo | kHasName | kHasWorkingDir | kHasArguments | kHasIconLocation | kIsUnicode | kRunAsUser;
    std::string out = header(flags, fields.icon_index) + link_info(fields.target) + data;
    put32(out, 0);  // the terminal block: no extra data
    return out;
}

Status remove_shortcut(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove(path_from_utf8(path), ec);
    if (ec) return fail("Could not remove the shortcut: " + ec.message());
    return {};
}

}  // namespace zorv
