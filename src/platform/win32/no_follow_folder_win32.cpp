/*
 * Gives access to files by name inside a folder and refuses reparse points instead of following
 * them. NoFollowFolder::open() walks down from a base folder one name at a time, checks each
 * level, and hands the opened handles to a Win32Folder, which keeps them for its lifetime. Reading
 * checks the opened file again before taking its bytes. Writing and copying in both end in
 * replace(), which fills a temporary file beside the target and moves it into place. Failures come
 * back as error results that carry the shown path and, for a failed system call, the Windows text.
 */
#include "platform/no_follow_folder.h"

#include <windows.h>

#include <random>

#include "platform/win32/wide_text.h"
#include "platform/win32/win32_handle.h"

namespace zorv {

namespace {

using win32::Handle;

// Turns a Windows error code into text. The system allocates the buffer, so it is freed with
// LocalFree once converted; a code without a text gives "error 1234". System messages end in a
// line break, which is stripped so that the text can end a sentence of ours.
std::string why(DWORD err) {
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   err, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out = text ? win32::to_utf8(text) : "error " + std::to_string(err);
    if (text) LocalFree(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
    return out;
}

// Either the name itself or a folder on the way to it is absent; other errors do not prove
// absence.
bool missing(DWORD err) { return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND; }

// Opens path itself, never what a reparse point leads to. Folders are held
// without FILE_SHARE_DELETE: nobody renames or replaces them meanwhile.
Handle open_no_follow(const std::wstring& path, DWORD access, bool folder) {
    // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS.
    const DWORD flags = FILE_FLAG_OPEN_REPARSE_POINT | (folder ? FILE_FLAG_BACKUP_SEMANTICS : 0);
    return Handle(CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, flags,
                              nullptr));
}

// Empty when h (opened as path) is what is asked for; else why not. The
// attributes are read from the handle and from the name as well (neither
// follows a reparse point; Wine shows its links only in the second).
std::string check_opened(const Handle& h, const std::wstring& path, const std::string& shown, bool folder) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h.get(), &info)) return "cannot look at " + shown + ": " + why(GetLastError());
    // A failed look returns INVALID_FILE_ATTRIBUTES, which has every bit set. It is ruled out
    // below before the reparse bit is tested, or it would pass for a link.
    const DWORD by_name = GetFileAttributesW(path.c_str());
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        (by_name != INVALID_FILE_ATTRIBUTES && (by_name & FILE_ATTRIBUTE_REPARSE_POINT)))
        return shown + std::string(kIsALink);
    // Tested after the link check, because a link to a folder carries the directory attribute too.
    const bool is_folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (folder && !is_folder) return shown + " is not a folder";
    if (!folder && is_folder) return shown + " is a folder";
    return {};
}

// Writes in pieces of at most 1 MiB, so the size always fits a DWORD: 2.5 MiB go out as 1, 1 and
// 0.5. A short write continues where it stopped, and a write of nothing counts as failure, or the
// loop would never end. Empty input succeeds without a call.
bool write_all(HANDLE h, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD n = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
        if (!WriteFile(h, bytes.data() + done, chunk, &n, nullptr) || n == 0) return false;
        done += n;
    }
    return true;
}

class Win32Folder final : public NoFollowFolder {
public:
    Win32Folder(std::wstring path, std::vector<Handle> chain, std::string shown)
        : NoFollowFolder(std::move(shown)), path_(std::move(path)), chain_(std::move(chain)) {}

    // False means only that the name is absent. A link, or a name that cannot be looked at, is an
    // error, and a folder counts as held just like a file.
    Result<bool> holds(const std::string& name) override {
        const DWORD attrs = GetFileAttributesW(full(name).c_str());
        if (attrs == INVALID_FILE_ATTRIBUTES) {
            const DWORD err = GetLastError();
            if (missing(err)) return false;
            return fail("cannot look at " + shown_of(name) + ": " + why(err));
        }
        if (attrs & FILE_ATTRIBUTE_REPARSE_POINT) return fail(shown_of(name) + std::string(kIsALink));
        return true;
    }

    Result<std::string> read(const std::string& name, std::size_t limit) override {
        Handle h = open_no_follow(full(name), GENERIC_READ, false);
        if (!h.valid()) return fail("cannot open " + shown_of(name) + ": " + why(GetLastError()));
        if (std::string bad = check_opened(h, full(name), shown_of(name), false); !bad.empty()) return fail(bad);
        std::string text;
        char buf[64 * 1024];
        for (;;) {
            DWORD n = 0;
            if (!ReadFile(h.get(), buf, sizeof buf, &n, nullptr))
                return fail("cannot read " + shown_of(name) + ": " + why(GetLastError()));
            // A successful read of zero bytes is the end of the file, so an empty file gives an
            // empty string.
            if (n == 0) return text;
            text.append(buf, n);
            // Checked after each piece, so at most one buffer of 64 KiB is held beyond the limit.
            // A file of exactly limit bytes passes.
            if (text.size() > limit) return fail(shown_of(name) + " is larger than it can be");
        }
    }

    Status write(const std::string& name, const std::string& bytes) override { return replace(name, bytes, nullptr); }

    // Copies the content and last-write time of source, which is opened normally: a link there is
    // followed, unlike one at name. Sharing for reading only keeps writers out, so the size read
    // first stays true while the whole file is loaded into memory.
    Status copy_in(const std::filesystem::path& source, const std::string& name) override {
        Handle src(CreateFileW(source.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                               nullptr));
        LARGE_INTEGER size{};
        FILETIME written{};
        if (!src.valid() || !GetFileSizeEx(src.get(), &size) || !GetFileTime(src.get(), nullptr, nullptr, &written))
            return fail("cannot read " + win32::to_utf8(source.wstring()) + ": " + why(GetLastError()));
        std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
        size_t got = 0;
        while (got < bytes.size()) {
            DWORD n = 0;
            const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - got, 1u << 20));
            // Zero bytes before the expected size is a failure; going on would loop forever.
            if (!ReadFile(src.get(), bytes.data() + got, chunk, &n, nullptr) || n == 0)
                return fail("cannot read " + win32::to_utf8(source.wstring()) + ": " + why(GetLastError()));
            got += n;
        }
        return replace(name, bytes, &written);
    }

    // Leaves the original in place and returns the name of the copy. For "a.ini" and ".bad" it
    // tries "a.ini.bad", then "a.ini.bad.2", and so on up to "a.ini.bad.100". CREATE_NEW tests and
    // claims a name in one step, so an earlier copy is never overwritten.
    Result<std::string> keep_numbered_copy(const std::string& name, const std::string& suffix) override {
        // Files above 64 MiB are refused, and a missing one fails here as well.
        Result<std::string> bytes = read(name, std::size_t{64} << 20);
        if (!bytes) return bytes.error_value();
        for (int n = 1; n <= 100; ++n) {
            const std::string copy = name + suffix + (n > 1 ? "." + std::to_string(n) : "");
            Handle h(CreateFileW(full(copy).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
            // Only a taken name moves on to the next number; any other error ends the search.
            if (!h.valid() && (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS)) continue;
            if (!h.valid() || !write_all(h.get(), *bytes) || !FlushFileBuffers(h.get()))
                return fail("cannot write " + shown_of(copy) + ": " + why(GetLastError()));
            return copy;
        }
        return fail("too many kept copies of " + shown_of(name));
    }

private:
    std::wstring full(const std::string& name) const { return path_ + L"\\" + win32::to_utf16(name); }

    // A new temporary file (CREATE_NEW: never an existing file or link),
    // its time set when given, flushed, then moved over name; the move
    // replaces a name, it never writes through one.
    Status replace(const std::string& name, const std::string& bytes, const FILETIME* written) {
        // Only the error matters here: a link at name stops the write, while an absent name is as
        // good as a present one.
        Result<bool> there = holds(name);
        if (!there) return there.error_value();
        const std::wstring tmp = full(name + ".tmp-" + std::to_string(std::random_device{}()));
        Handle h(CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!h.valid()) return fail("cannot write " + shown_of(name) + ": " + why(GetLastError()));
        // The time is set after the bytes, since writing would change it again.
        bool ok = write_all(h.get(), bytes) && (!written || SetFileTime(h.get(), nullptr, nullptr, written)) &&
                  FlushFileBuffers(h.get());
        // Saved at once, because closing the handle may overwrite the last error.
        DWORD err = GetLastError();
        // The file was opened without any sharing, so it must be closed before it can be moved or
        // deleted.
        h.reset();
        if (ok && !MoveFileExW(tmp.c_str(), full(name).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            ok = false;
            err = GetLastError();
        }
        if (!ok) {
            // The target was not touched, so only the temporary file needs clearing away.
            DeleteFileW(tmp.c_str());
            return fail("cannot write " + shown_of(name) + ": " + why(err));
        }
        return {};
    }

    std::wstring path_;
    std::vector<Handle> chain_;  // every folder below the base, held open
};

// Opens (or makes) one folder below the chain's last.
Result<Handle> open_folder(const std::wstring& path, const std::string& shown, bool make) {
    const DWORD access = FILE_READ_ATTRIBUTES | SYNCHRONIZE;
    Handle h = open_no_follow(path, access, true);
    if (!h.valid() && missing(GetLastError()) && make) {
        // Someone else may create the folder between the failed open and this call. That is
        // accepted, since the open and the check below apply to whatever now has the name.
        if (!CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return fail("cannot create " + shown + ": " + why(GetLastError()));
        h = open_no_follow(path, access, true);
    }
    if (!h.valid()) return fail("cannot open " + shown + ": " + why(GetLastError()));
    if (std::string bad = check_opened(h, path, shown, true); !bad.empty()) return fail(bad);
    return h;
}

}  // namespace

// Base itself is neither checked nor created. With make, missing folders are created one level at
// a time, so base must exist already. An empty below gives base itself, with no handles held.
// After a failure, folders already made stay.
Result<std::unique_ptr<NoFollowFolder>> NoFollowFolder::open(const std::filesystem::path& base, std::string shown_base,
                                                             const std::vector<std::string>& below, bool make) {
    // Trailing separators go, so that "C:\data\" and "sub" join as "C:\data\sub".
    std::wstring path = base.wstring();
    while (!path.empty() && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    std::string shown = std::move(shown_base);
    std::vector<Handle> chain;
    for (const std::string& name : below) {
        path += L"\\" + win32::to_utf16(name);
        shown += "\\" + name;
        Result<Handle> h = open_folder(path, shown, make);
        if (!h) return h.error_value();
        chain.push_back(std::move(h.value()));
    }
    return std::unique_ptr<NoFollowFolder>(new Win32Folder(std::move(path), std::move(chain), std::move(shown)));
}

}  // namespace zorv
