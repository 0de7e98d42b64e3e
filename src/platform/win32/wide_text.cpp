/*
 * Converts text between UTF-8, UTF-16 and the system code pages, and turns Windows error codes
 * into readable text. Both conversion loops take pieces of at most kChunk units, ask the API how
 * large each result is, then convert into the grown output. The code-page functions and error_text
 * go through UTF-16 and share to_utf8.
 */
#include "platform/win32/wide_text.h"

#include <climits>

#include "platform/utf8.h"

namespace zorv::win32 {

namespace {

// The conversion functions take int lengths; the texts here are far smaller,
// but a larger one is converted piecewise rather than cut.
constexpr size_t kChunk = 1u << 28;

std::wstring multibyte_to_utf16(UINT code_page, std::string_view bytes) {
    std::wstring out;
    while (!bytes.empty()) {
        size_t take = bytes.size();
        if (take > kChunk) {
            take = kChunk;
            // Keep a UTF-8 sequence whole; for other code pages a split
            // double-byte character costs at most one replacement character.
            if (code_page == CP_UTF8)
                while (take > 0 && (static_cast<unsigned char>(bytes[take]) & 0xC0) == 0x80) --take;
        }
        int in_len = static_cast<int>(take);
        int n = MultiByteToWideChar(code_page, 0, bytes.data(), in_len, nullptr, 0);
        if (n > 0) {
            size_t at = out.size();
            out.resize(at + static_cast<size_t>(n));
            MultiByteToWideChar(code_page, 0, bytes.data(), in_len, out.data() + at, n);
        }
        bytes.remove_prefix(take);
    }
    return out;
}

}  // namespace

// Repairing first also bounds the backing up at a chunk's end: valid UTF-8 has at most three
// continuation bytes in a row, so each piece stays non-empty and the loop advances.
std::wstring to_utf16(std::string_view utf8) { return multibyte_to_utf16(CP_UTF8, repair_utf8(utf8)); }

std::string to_utf8(std::wstring_view utf16) {
    std::string out;
    while (!utf16.empty()) {
        size_t take = utf16.size() > kChunk ? kChunk : utf16.size();
        // A high surrogate at the very end of the text stays in, since no partner follows it; the
        // conversion turns it into U+FFFD.
        if (take < utf16.size() && utf16[take - 1] >= 0xD800 && utf16[take - 1] <= 0xDBFF) --take;  // keep pairs
        int in_len = static_cast<int>(take);
        int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), in_len, nullptr, 0, nullptr, nullptr);
        if (n > 0) {
            size_t at = out.size();
            out.resize(at + static_cast<size_t>(n));
            WideCharToMultiByte(CP_UTF8, 0, utf16.data(), in_len, out.data() + at, n, nullptr, nullptr);
        }
        utf16.remove_prefix(take);
    }
    return out;
}

std::string ansi_to_utf8(std::string_view bytes) { return to_utf8(multibyte_to_utf16(CP_ACP, bytes)); }

std::string oem_to_utf8(std::string_view bytes) { return to_utf8(multibyte_to_utf16(CP_OEMCP, bytes)); }

std::string error_text(DWORD code) {
    wchar_t* buf = nullptr;
    // With ALLOCATE_BUFFER the system stores a pointer in buf, hence the cast of its address; the
    // block must go back through LocalFree.
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    std::wstring text = n && buf ? std::wstring(buf, n) : std::wstring();
    if (buf) LocalFree(buf);
    // On an English system code 5 gives "Access is denied." and a line break, which comes back as
    // "Access is denied (error 5)".
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' || text.back() == L'.'))
        text.pop_back();
    if (text.empty()) return "error " + std::to_string(code);
    return to_utf8(text) + " (error " + std::to_string(code) + ")";
}

}  // namespace zorv::win32
