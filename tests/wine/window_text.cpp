// window_text.exe TITLE: prints, as UTF-8, the text of the edit control of the
// visible top-level window whose title is TITLE (Notepad's, for the
// Shortkeys check of scripts/wine_app_checks.sh); exit status 1 when there
// is no such window or it has no edit control.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

struct Search {
    const wchar_t* title;
    HWND found;
};

BOOL CALLBACK match_title(HWND w, LPARAM p) {
    auto* s = reinterpret_cast<Search*>(p);
    wchar_t buf[512];
    if (IsWindowVisible(w) && GetWindowTextW(w, buf, 512) > 0 && std::wstring(buf) == s->title) {
        s->found = w;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fputs("usage: window_text TITLE\n", stderr);
        return 2;
    }
    Search s{argv[1], nullptr};
    EnumWindows(match_title, reinterpret_cast<LPARAM>(&s));
    if (!s.found) {
        std::fputs("no such window\n", stderr);
        return 1;
    }
    HWND edit = FindWindowExW(s.found, nullptr, L"Edit", nullptr);
    if (!edit) {
        std::fputs("the window has no edit control\n", stderr);
        return 1;
    }
    const LRESULT n = SendMessageW(edit, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<size_t>(n) + 1, L'\0');
    SendMessageW(edit, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(n));
    const int len = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(len), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), len, nullptr, nullptr);
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
