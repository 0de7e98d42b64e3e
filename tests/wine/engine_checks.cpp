// Checks of the expansion engine on the Win32 keyboard facility, run under
// Wine with --keyboard: Wine's Notepad is the application typed into, and
// xdotool (a program of the host, which Wine starts like its own) types into
// it through the X server, as a keyboard would.
#include "engine_checks.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "addons/instant_engine.h"
#include "platform/keyboard.h"
#include "platform/win32/wide_text.h"
#include "platform/windows_cmdline.h"

namespace zorv::wine {

namespace {

const InstantEngine::Pairs kTable = {
    {"brb", "be right back"},
    {";sig", "Best regards,\n\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 \xD8\xA8\xD9\x83 \xF0\x9F\x91\x8B\nZorv"},
};

void pump(int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(5);
    } while (std::chrono::steady_clock::now() < until);
}

const wchar_t kXdotool[] = L"Z:\\usr\\bin\\xdotool";

// The Windows name (drive Z:) of a host path.
std::wstring host_path(const std::string& unix_path) {
    std::wstring p = L"Z:" + win32::to_utf16(unix_path);
    for (wchar_t& c : p)
        if (c == L'/') c = L'\\';
    return p;
}

// Runs xdotool, a program of the host. Wine starts one without a process
// handle to wait on, so a shell runs it and leaves its exit status in a file,
// in a folder of this object's own. Wine's process ids start again in every
// new prefix, so two runs of these checks at once on one machine (two
// checkouts' test runs) have the same ids; with status files named by the id
// alone, each took the other's status (or one a stopped run left behind),
// went on while its last xdotool was still typing, and two xdotools typed
// into the one XTest keyboard at once: keys landed out of order, and a key
// held down by one swallowed the other's press of it. CreateDirectoryW fails
// on a name that is taken, so no folder is ever shared.
class Xdotool {
public:
    Xdotool() {
        LARGE_INTEGER now{};
        QueryPerformanceCounter(&now);
        for (int n = 0; n < 100 && folder_.empty(); ++n) {
            const std::string f = "/tmp/zorv-xdotool-" + std::to_string(GetCurrentProcessId()) + "-" +
                                  std::to_string(now.QuadPart) + "-" + std::to_string(n);
            if (CreateDirectoryW(host_path(f).c_str(), nullptr)) folder_ = f;
        }
    }
    ~Xdotool() {
        if (folder_.empty()) return;
        for (int n = 1; n <= runs_; ++n) {
            DeleteFileW(host_path(status_file(n)).c_str());
            DeleteFileW(host_path(status_file(n) + ".part").c_str());
        }
        RemoveDirectoryW(host_path(folder_).c_str());
    }
    Xdotool(const Xdotool&) = delete;
    Xdotool& operator=(const Xdotool&) = delete;

    bool ready() const { return !folder_.empty(); }

    // Runs xdotool with args (plain words, no single quotes) and waits for
    // it, serving this thread's windows meanwhile; false when it failed.
    bool run(const std::vector<std::string>& args) {
        if (folder_.empty()) return false;
        const std::string done = status_file(++runs_);
        std::string script = "timeout 20 /usr/bin/xdotool";
        for (const std::string& a : args) script += " '" + a + "'";
        script += "; echo $? > " + done + ".part; mv " + done + ".part " + done;
        const auto line = windows_command_line("Z:\\bin\\sh", {"-c", script});
        if (!line) return false;
        std::wstring wline = win32::to_utf16(*line);
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        if (!CreateProcessW(nullptr, wline.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
            // Said on its own line: scripts/wine_checks.sh repeats a run only
            // on a refused start it can see.
            std::printf("xdotool not started: %s\n", win32::error_text(GetLastError()).c_str());
            std::fflush(stdout);
            return false;
        }
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        const std::wstring marker = host_path(done);
        for (int i = 0; i < 3000 && GetFileAttributesW(marker.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) pump(10);
        HANDLE f = CreateFileW(marker.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        char status[8] = {};
        DWORD n = 0;
        if (f != INVALID_HANDLE_VALUE) {
            ReadFile(f, status, sizeof status - 1, &n, nullptr);
            CloseHandle(f);
            DeleteFileW(marker.c_str());
        }
        return n > 0 && status[0] == '0';
    }

private:
    std::string status_file(int n) const { return folder_ + "/" + std::to_string(n); }

    std::string folder_;  // host path; empty when none could be made
    int runs_ = 0;
};

std::string text_of(HWND edit) {
    std::wstring buf(8192, L'\0');
    const LRESULT n = SendMessageW(edit, WM_GETTEXT, buf.size(), reinterpret_cast<LPARAM>(buf.data()));
    buf.resize(n > 0 ? static_cast<size_t>(n) : 0);
    std::string s = win32::to_utf8(buf);
    for (size_t at; (at = s.find("\r\n")) != std::string::npos;) s.erase(at, 1);
    return s;
}

// Waits until the edit control holds expected (a little longer, so that
// nothing else follows), and returns what it holds.
std::string settled(HWND edit, const std::string& expected) {
    for (int i = 0; i < 500 && text_of(edit) != expected; ++i) pump(10);
    pump(300);
    return text_of(edit);
}

struct Notepad {
    PROCESS_INFORMATION pi{};
    HWND top = nullptr;
    HWND edit = nullptr;

    bool open() {
        wchar_t line[] = L"notepad.exe";
        STARTUPINFOW si{};
        si.cb = sizeof si;
        if (!CreateProcessW(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
        WaitForInputIdle(pi.hProcess, 10000);
        // Its window can take seconds to come on a loaded machine.
        for (int i = 0; i < 3000 && !edit; ++i) {
            pump(10);
            top = FindWindowW(L"Notepad", nullptr);
            if (top) edit = FindWindowExW(top, nullptr, L"Edit", nullptr);
        }
        return edit != nullptr;
    }
    // Empties the text and gives Notepad the keyboard focus, on the X
    // server too (xdotool types into the window that has it there).
    bool ready(Xdotool& x) {
        SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
        SetForegroundWindow(top);
        pump(200);
        // By its class (the program's file name): its title is in the
        // locale's language.
        return x.run(
            {"search", "--sync", "--onlyvisible", "--limit", "1", "--class", "notepad", "windowfocus", "--sync"});
    }
    ~Notepad() {
        if (!pi.hProcess) return;
        TerminateProcess(pi.hProcess, 0);
        WaitForSingleObject(pi.hProcess, 5000);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
};

std::vector<std::string> type_args(int delay_ms, const std::string& text) {
    return {"type", "--delay", std::to_string(delay_ms), text};
}

// xdotool's --delay, in ms. Measured at the X server, --delay 10 types a
// key about every 7.5 ms (some 130 keys a second), 20 every 12, 30 every 17
// and 60 every 32.
const int kSpeeds[] = {10, 20, 30, 60};

// Types "1 brb 2 brb 3 ;sig x" at one speed; the first trigger's last key is
// held down a while, and the space after it goes down before it comes up.
// Waits for expected in Notepad; what it holds then, or none when the
// typing itself failed.
std::optional<std::string> type_sequence(Notepad& pad, Xdotool& x, int delay_ms, const std::string& expected) {
    if (!pad.ready(x)) return std::nullopt;
    const bool typed =
        x.run(type_args(delay_ms, "1 br")) &&
        x.run({"keydown", "b", "sleep", "0.2", "keydown", "space", "keyup", "b", "keyup", "space"}) &&
        x.run(type_args(delay_ms, "2 brb 3 ;sig x"));
    if (!typed) return std::nullopt;
    return settled(pad.edit, expected);
}

// The typing at one speed reaches Notepad exactly without the engine, and
// with it comes out expanded, everything typed after a trigger after its
// expansion, nothing lost.
void check_typing(const CheckFn& check, InstantEngine& engine, Notepad& pad, Xdotool& x, int delay_ms) {
    const std::string what = " at " + std::to_string(delay_ms) + " ms per key";
    engine.disable();
    const std::string plain = "1 brb 2 brb 3 ;sig x";
    const auto reference = type_sequence(pad, x, delay_ms, plain);
    check(reference == plain, "without the engine, the typing reaches Notepad as typed" + what,
          reference.value_or("(xdotool failed)"));
    engine.enable();
    if (!engine.is_enabled()) {
        check(false, "the engine runs on the low-level hook again" + what, "");
        return;
    }
    const std::string expanded = "1 be right back 2 be right back 3 " + kTable[1].second + " x";
    const auto got = type_sequence(pad, x, delay_ms, expanded);
    check(got == expanded, "text typed around expansions comes out in order" + what,
          got.value_or("(xdotool failed)"));
}

// A click between the halves of a trigger: no expansion.
void check_click(const CheckFn& check, Notepad& pad, Xdotool& x) {
    RECT r{};
    pad.ready(x);
    GetWindowRect(pad.edit, &r);
    const bool typed = x.run({"type", "--delay", "30", "b"}) &&
                       x.run({"mousemove", std::to_string(r.right - 30), std::to_string(r.top + 10), "click", "1"}) &&
                       x.run({"type", "--delay", "30", "rb"});
    const std::string got = settled(pad.edit, "brb");
    check(typed && got == "brb", "a click between the halves of a trigger prevents it", got);
}

// A password field (ES_PASSWORD) is never expanded into.
void check_password_field(const CheckFn& check, Xdotool& x) {
    HWND top = CreateWindowExW(0, L"STATIC", L"zorv password check", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 400,
                               120, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    HWND edit = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_PASSWORD | ES_AUTOHSCROLL, 5, 5,
                                380, 30, top, nullptr, GetModuleHandleW(nullptr), nullptr);
    ShowWindow(top, SW_SHOW);
    SetForegroundWindow(top);
    SetFocus(edit);
    pump(300);
    const bool typed = x.run({"search", "--sync", "--onlyvisible", "--limit", "1", "--name", "zorv password check",
                              "windowfocus", "--sync"}) &&
                       x.run({"type", "--delay", "30", "ab brb"});
    const std::string got = settled(edit, "ab brb");
    check(typed && got == "ab brb", "a trigger typed into a password field stays as typed", got);
    DestroyWindow(top);
}

// Gives Notepad the focus again, on Windows' side and the X server's,
// without touching its text.
bool focus_notepad(Notepad& pad, Xdotool& x) {
    SetForegroundWindow(pad.top);
    pump(100);
    return x.run({"search", "--sync", "--onlyvisible", "--limit", "1", "--class", "notepad", "windowfocus", "--sync"});
}

// True once w is the foreground window (within two seconds).
bool in_front(HWND w) {
    for (int i = 0; i < 200 && GetForegroundWindow() != w; ++i) pump(10);
    return GetForegroundWindow() == w;
}

// Another window in front and Notepad back between two keys of a trigger,
// with no key or click in between: the trigger does not fire.
void check_window_change(const CheckFn& check, Notepad& pad, Xdotool& x) {
    HWND other = CreateWindowExW(0, L"STATIC", L"zorv other window", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 420, 10, 300,
                                 120, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    pump(300);
    pad.ready(x);
    const bool first = x.run({"type", "--delay", "30", "b"});
    pump(300);
    SetForegroundWindow(other);
    const bool away = x.run({"search", "--sync", "--onlyvisible", "--limit", "1", "--name", "zorv other window",
                             "windowfocus", "--sync"}) &&
                      in_front(other);
    // Wine sends no foreground events: the hook thread looks every 25 ms.
    // The other window stays in front for ten of its looks, as a person's
    // glance at another window does (a window in front for less than one
    // look goes unseen under Wine; Windows reports every change).
    pump(250);
    const bool back = focus_notepad(pad, x) && in_front(pad.top);
    const bool typed = first && back && x.run({"type", "--delay", "30", "rb"});
    check(away, "the other window comes to the front", "");
    const std::string got = settled(pad.edit, "brb");
    check(typed && got == "brb", "another window in front and back between two keys of a trigger prevents it", got);
    DestroyWindow(other);
}

// After a replacement with {CURSOR} the caret stands where the marker was.
void check_cursor_marker(const CheckFn& check, InstantEngine& engine, Notepad& pad, Xdotool& x) {
    engine.set_map({{";tag", "<b>{CURSOR}</b>"}});
    const bool typed = pad.ready(x) && x.run({"type", "--delay", "30", "a ;tag"}) &&
                       !settled(pad.edit, "a <b></b>").empty() && x.run({"type", "--delay", "30", "bold"});
    const std::string got = settled(pad.edit, "a <b>bold</b>");
    check(typed && got == "a <b>bold</b>", "after a replacement with {CURSOR} typing goes on at the marker", got);
    engine.set_map(kTable);
}

// With Notepad among the programs the engine is off in, nothing expands
// there; naming another program, it expands again.
void check_off_in(const CheckFn& check, InstantEngine& engine, Notepad& pad, Xdotool& x) {
    engine.set_off_in({"NOTEPAD.EXE"});
    const bool typed = pad.ready(x) && x.run({"type", "--delay", "30", "x brb y"});
    const std::string got = settled(pad.edit, "x brb y");
    check(typed && got == "x brb y", "nothing expands in a program the engine is off in", got);
    engine.set_off_in({"wordpad.exe"});
    const bool again = pad.ready(x) && x.run({"type", "--delay", "30", "x brb y"});
    const std::string expanded = settled(pad.edit, "x be right back y");
    check(again && expanded == "x be right back y", "with another program listed, Notepad expands", expanded);
    engine.set_off_in({});
}

// A replacement of some thousands of characters, then more typing: how long
// from the trigger's last key until all of it is in Notepad (a figure), and
// the typing after it comes out after it.
void check_long_replacement(const CheckFn& check, InstantEngine& engine, Notepad& pad, Xdotool& x) {
    std::string long_text;
    for (int i = 0; long_text.size() < 2000; ++i) long_text += "line " + std::to_string(i) + " of a long reply, ok. ";
    engine.set_map({{";long", long_text}});
    const std::string expected = "a " + long_text + " z";
    const bool ready = pad.ready(x) && x.run({"type", "--delay", "30", "a ;lon"});
    const auto start = std::chrono::steady_clock::now();
    const bool typed = ready && x.run({"type", "--delay", "30", "g z"});
    std::string got;
    for (int i = 0; i < 6000 && (got = text_of(pad.edit)) != expected; ++i) pump(5);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    got = settled(pad.edit, expected);
    check(typed && got == expected, "a replacement of " + std::to_string(long_text.size()) +
                                        " characters comes out whole, the typing after it after it",
          got.size() > 80 ? got.substr(0, 40) + " ... " + got.substr(got.size() - 40) : got);
    std::printf("figure: %zu characters reached Notepad %.2f s after the trigger (%.0f characters a second)\n",
                long_text.size(), s, static_cast<double>(long_text.size()) / s);
    // The same text sent with no hook in the way: what is left is Notepad's
    // own pace.
    engine.disable();
    SendMessageW(pad.edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
    const auto bare = std::chrono::steady_clock::now();
    const Status bare_sent = system_keyboard().type_text(long_text);
    check(bare_sent.ok(), "the text is sent without the hook", bare_sent.error());
    for (int i = 0; i < 6000 && text_of(pad.edit) != long_text; ++i) pump(5);
    const double bare_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - bare).count();
    std::printf("figure: the same text sent without the hook reached Notepad in %.2f s\n", bare_s);
    std::fflush(stdout);
    engine.set_map(kTable);
    engine.enable();
}

}  // namespace

void check_engine_in_notepad(const CheckFn& check) {
    if (GetFileAttributesW(kXdotool) == INVALID_FILE_ATTRIBUTES ||
        GetFileAttributesW(L"Z:\\bin\\sh") == INVALID_FILE_ATTRIBUTES) {
        check(false, "xdotool is there to type with", "no /usr/bin/xdotool or /bin/sh");
        return;
    }
    KeyboardFacility& kb = system_keyboard();
    InstantEngine engine(kb);
    engine.set_map(kTable);
    engine.enable();
    check(engine.is_enabled(), "the engine runs on the low-level hook", "");
    if (!engine.is_enabled()) return;
    Xdotool x;
    check(x.ready(), "a folder for xdotool's exit statuses", "");
    Notepad pad;
    check(pad.open(), "Notepad opens", "");
    if (!pad.edit) return;
    for (int delay_ms : kSpeeds) check_typing(check, engine, pad, x, delay_ms);
    if (!engine.is_enabled()) return;
    check_click(check, pad, x);
    check_window_change(check, pad, x);
    check_cursor_marker(check, engine, pad, x);
    check_off_in(check, engine, pad, x);
    check_long_replacement(check, engine, pad, x);
    check_password_field(check, x);
    engine.disable();
}

}  // namespace zorv::wine
