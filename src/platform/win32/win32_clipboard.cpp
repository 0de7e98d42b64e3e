// The Win32 clipboard, as CF_UNICODETEXT.
#include <windows.h>

#include <cstring>

#include "platform/clipboard.h"
#include "platform/win32/wide_text.h"

namespace zorv {

namespace {

// Another program may hold the clipboard open for a moment; try a few times.
bool open_clipboard(std::string* error) {
    // Ten failures block for about 200 ms, as each is followed by a 20 ms sleep. After a success
    // the caller must call CloseClipboard, or other programs stay locked out.
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (OpenClipboard(nullptr)) return true;
        Sleep(20);
    }
    if (error) *error = "cannot open the clipboard: " + win32::error_text(GetLastError());
    return false;
}

class Win32Clipboard final : public ClipboardAccess {
public:
    bool set_text(const std::string& utf8, std::string* error) override {
        const std::wstring wide = win32::to_utf16(utf8);
        // The terminating null is counted in: "abc" needs (3 + 1) * 2 = 8 bytes.
        const SIZE_T bytes = (wide.size() + 1) * sizeof(wchar_t);
        HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, bytes);
        if (!mem) {
            if (error) *error = "out of memory for the clipboard text";
            return false;
        }
        void* dst = GlobalLock(mem);
        if (!dst) {
            GlobalFree(mem);
            if (error) *error = "cannot lock the clipboard memory";
            return false;
        }
        std::memcpy(dst, wide.c_str(), bytes);
        GlobalUnlock(mem);
        // The block is complete before the clipboard is opened, so other programs are locked out
        // only for the hand-over.
        if (!open_clipboard(error)) {
            GlobalFree(mem);
            return false;
        }
        bool ok = EmptyClipboard() != FALSE;
        // Once SetClipboardData succeeds the system owns the memory.
        if (ok) ok = SetClipboardData(CF_UNICODETEXT, mem) != nullptr;
        // Read before CloseClipboard, which may overwrite the last error.
        const DWORD code = ok ? 0 : GetLastError();
        CloseClipboard();
        if (!ok) {
            // The block is still ours here: ok is false only when the system did not take it.
            GlobalFree(mem);
            if (error) *error = "cannot set the clipboard: " + win32::error_text(code);
        }
        return ok;
    }

    std::optional<std::string> text() override {
        // Testing the format first spares the retries when there is no text. An empty text block
        // still gives an empty string, not nullopt.
        if (!IsClipboardFormatAvailable(CF_UNICODETEXT) || !open_clipboard(nullptr)) return std::nullopt;
        std::optional<std::string> out;
        // The handle stays the clipboard's: it is unlocked but not freed, and the text is copied
        // out before CloseClipboard.
        if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
            if (const auto* p = static_cast<const wchar_t*>(GlobalLock(h))) {
                // The block may be larger than the text; stop at its end either way.
                const SIZE_T cap = GlobalSize(h) / sizeof(wchar_t);
                SIZE_T n = 0;
                while (n < cap && p[n] != L'\0') ++n;
                out = win32::to_utf8(std::wstring_view(p, n));
                GlobalUnlock(h);
            }
        }
        CloseClipboard();
        return out;
    }
};

}  // namespace

std::unique_ptr<ClipboardAccess> make_native_clipboard() { return std::make_unique<Win32Clipboard>(); }

}  // namespace zorv
