// The sandbox's stand-in game client as a Windows program, for a sandbox Wine
// prefix (scripts/wine_sandbox.sh): winsim starts it under Wine in place of
// its Linux stand-in window, so that the Windows launcher finds it as it
// finds RuneLite on Windows (EnumWindows, GetWindowThreadProcessId,
// SetForegroundWindow) and types into it with SendInput.
//
//   zorv_stand_in_client.exe --user NAME --image FILE.exe --title TITLE
//                            --chat-dir DIR --pid-file FILE
//
// Once its window shows, it writes its Windows process id (the one
// GetWindowThreadProcessId gives for its window) to the pid file, which
// winsim waits for and records as the client's id. Its window is a chat line
// like the Linux stand-in's: every character it receives (WM_CHAR) goes into
// the line as it is (a Backspace, a Tab or any other control character too,
// so nothing typed goes unseen), and each Enter writes one line to
// DIR\<pid>.jsonl with what the line held and the clipboard's text,
//   {"entered": "::dinkimport", "clipboard": "{...}"}
// Folders may be given as Linux paths. Without a display it runs windowless
// until it is ended.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/win32/wide_text.h"

namespace {

struct Options {
    std::wstring user = L"?", image = L"RuneLite.exe", title = L"RuneLite", chat_dir, pid_file;
};

struct State {
    Options opt;
    std::wstring line;                   // the chat line so far
    std::vector<std::wstring> received;  // what each Enter sent, for the window
};

State g_state;

using zorv::win32::to_utf8;

// A Linux path ("/tmp/...") as Wine's DOS name of it (Wine's own export of
// kernel32); any other path as it is.
std::wstring windows_path(const std::wstring& path) {
    if (path.empty() || path[0] != L'/') return path;
    using Fn = LPWSTR(CDECL*)(LPCSTR);
    auto fn = reinterpret_cast<Fn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
    if (!fn) return path;
    LPWSTR p = fn(to_utf8(path).c_str());
    if (!p) return path;
    std::wstring s(p);
    HeapFree(GetProcessHeap(), 0, p);
    return s;
}

Options parse_options(int argc, wchar_t** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::wstring name = argv[i], value = argv[i + 1];
        if (name == L"--user") o.user = value;
        else if (name == L"--image") o.image = value;
        else if (name == L"--title") o.title = value;
        else if (name == L"--chat-dir") o.chat_dir = windows_path(value);
        else if (name == L"--pid-file") o.pid_file = windows_path(value);
    }
    return o;
}

std::string json_string(const std::wstring& w) {
    std::string out = "\"";
    for (unsigned char c : to_utf8(w)) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// The clipboard's text; a clipboard held by another program a moment is
// asked again.
std::wstring clipboard_text(HWND hwnd) {
    bool open = false;
    for (int i = 0; i < 20 && !(open = OpenClipboard(hwnd)); ++i) Sleep(25);
    if (!open) return L"(clipboard busy)";
    std::wstring text;
    if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
        if (auto* p = static_cast<const wchar_t*>(GlobalLock(h))) {
            text = p;
            GlobalUnlock(h);
        }
    }
    CloseClipboard();
    return text;
}

// Appends one line in one write, so a reader never sees half of it.
void append_file(const std::wstring& path, const std::string& data) {
    HANDLE h = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    DWORD n = 0;
    WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &n, nullptr);
    CloseHandle(h);
}

void record_chat(HWND hwnd, const std::wstring& entered) {
    if (g_state.opt.chat_dir.empty()) return;
    CreateDirectoryW(g_state.opt.chat_dir.c_str(), nullptr);
    const std::wstring file = g_state.opt.chat_dir + L"\\" + std::to_wstring(GetCurrentProcessId()) + L".jsonl";
    append_file(file, "{\"entered\": " + json_string(entered) + ", \"clipboard\": " +
                          json_string(clipboard_text(hwnd)) + "}\n");
}

// The pid file appears whole, by a rename.
void write_pid_file(const std::wstring& path) {
    if (path.empty()) return;
    const std::wstring tmp = path + L".tmp";
    DeleteFileW(tmp.c_str());
    append_file(tmp, std::to_string(GetCurrentProcessId()) + "\n");
    MoveFileExW(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

void on_char(HWND hwnd, wchar_t c) {
    if (c == L'\r') {
        record_chat(hwnd, g_state.line);
        g_state.received.push_back(L"Enter: \"" + g_state.line + L"\"");
        g_state.line.clear();
    } else {
        g_state.line += c;
    }
    InvalidateRect(hwnd, nullptr, TRUE);
}

void paint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    const Options& o = g_state.opt;
    std::vector<std::wstring> lines{o.title, L"Account: " + o.user,
                                    L"Windows stand-in for " + o.image + L" (PID " +
                                        std::to_wstring(GetCurrentProcessId()) + L")"};
    lines.insert(lines.end(), g_state.received.begin(), g_state.received.end());
    lines.push_back(L"Chat: " + g_state.line);
    int y = 8;
    for (const std::wstring& l : lines) {
        TextOutW(dc, 8, y, l.c_str(), static_cast<int>(l.size()));
        y += 20;
    }
    EndPaint(hwnd, &ps);
}

LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_CHAR: on_char(hwnd, static_cast<wchar_t>(wp)); return 0;
        case WM_PAINT: paint(hwnd); return 0;
        case WM_DESTROY: PostQuitMessage(0); return 0;
        default: return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

HWND make_window(HINSTANCE inst) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = window_proc;
    wc.hInstance = inst;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = L"ZorvStandInClient";
    if (!RegisterClassW(&wc)) return nullptr;
    // Right of where the launcher's window is centred on a 1280-pixel
    // screen, so a screenshot of the launcher shows none of it.
    return CreateWindowExW(0, wc.lpszClassName, g_state.opt.title.c_str(), WS_OVERLAPPEDWINDOW, 872, 60, 400, 300,
                           nullptr, nullptr, inst, nullptr);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    g_state.opt = parse_options(argc, argv);
    HWND hwnd = make_window(GetModuleHandleW(nullptr));
    if (hwnd) {
        ShowWindow(hwnd, SW_SHOW);
        UpdateWindow(hwnd);
    }
    write_pid_file(g_state.opt.pid_file);
    if (!hwnd) {
        Sleep(INFINITE);  // no display: ended by taskkill
        return 0;
    }
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
