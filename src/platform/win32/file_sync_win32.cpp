#include "platform/file_sync.h"

#include <windows.h>

#include <algorithm>

#include "platform/win32/wide_text.h"
#include "platform/win32/win32_handle.h"

namespace zorv::file_sync {

namespace {

std::string last_error() { return win32::error_text(GetLastError()); }

// Writes all of bytes, then FlushFileBuffers; the first error's code, or 0.
DWORD write_all_and_flush(HANDLE h, const std::string& bytes) {
    size_t off = 0;
    while (off < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - off, 1u << 30));
        DWORD n = 0;
        if (!WriteFile(h, bytes.data() + off, chunk, &n, nullptr)) return GetLastError();
        off += n;
    }
    return FlushFileBuffers(h) ? 0 : GetLastError();
}

}  // namespace

std::string write_new_file(const std::filesystem::path& file, const std::string& bytes) {
    win32::Handle h(CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valid()) return last_error();
    const DWORD err = write_all_and_flush(h.get(), bytes);
    return err == 0 ? std::string() : win32::error_text(err);
}

std::string flush_file(const std::filesystem::path& file) {
    // FlushFileBuffers needs a handle with write access; nothing is written.
    win32::Handle h(CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valid()) return last_error();
    return FlushFileBuffers(h.get()) ? std::string() : last_error();
}

std::string replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    // Write-through: the call returns once the rename is on the disk.
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return last_error();
    return {};
}

}  // namespace zorv::file_sync
