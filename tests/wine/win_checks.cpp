// Checks of the Win32 backends, cross-compiled with MinGW-w64 and run under
// Wine by scripts/wine_checks.sh: the command runner (standard input and its
// end, capture, exit codes, time-outs that end child and grandchild, large
// output on both streams, hostile arguments, the interpreter form, detached
// starts, output decoding), post_json against local HTTP servers
// (http_checks.cpp) and, with --keyboard, the keyboard facility, the
// clipboard and window focus.
//
// The program is its own child: "--child <mode> ..." runs one small job
// (print the arguments it got, echo standard input, exit with a code, ...).
// Every check prints one line; the exit status is the number of failures.
#include <windows.h>

#include <shellapi.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "http_checks.h"
#include "routing_checks.h"
#include "shortcut_checks.h"
#include "platform/clipboard.h"
#include "platform/command_runner.h"
#include "platform/file_io.h"
#include "platform/keyboard.h"
#include "platform/no_follow_folder.h"
#include "platform/text.h"
#include "platform/utf8_path.h"
#include "platform/win32/wide_text.h"
#include "platform/win_paths.h"
#include "platform/window_focus.h"
#include "core/system_tools.h"
#include "engine_checks.h"

namespace {

using zorv::Command;
using zorv::CommandResult;
using zorv::OutputDecoding;

// Plain counters without a lock, so check has to be called from one thread at a time.
int g_failures = 0;
int g_checks = 0;

// Also handed to the other check files as a plain function pointer. The default for detail is not
// part of that type, so callers there pass three arguments. Detail is printed only on failure, but
// callers build it either way.
void check(bool ok, const std::string& what, const std::string& detail = {}) {
    ++g_checks;
    if (!ok) ++g_failures;
    std::printf("%s %s%s%s\n", ok ? "ok  " : "FAIL", what.c_str(), ok || detail.empty() ? "" : ": ",
                ok ? "" : detail.c_str());
    // Flushed line by line, so the results so far survive if a later check crashes or the run is
    // killed.
    std::fflush(stdout);
}

std::string self_path() {
    wchar_t buf[MAX_PATH * 4];
    // The returned length sets the size of the string; on failure it is 0 and the path comes out
    // empty.
    DWORD n = GetModuleFileNameW(nullptr, buf, static_cast<DWORD>(std::size(buf)));
    return zorv::win32::to_utf8(std::wstring(buf, n));
}

// Printable form of bytes for failure messages.
std::string shown(const std::string& s, size_t limit = 160) {
    std::string out;
    // The limit counts bytes of s, not printed characters: a byte outside printable ASCII takes
    // four, as in \xD8. The unsigned type keeps such a byte from being printed sign-extended.
    for (unsigned char c : s.substr(0, limit)) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02X", c);
            out += b;
        }
    }
    if (s.size() > limit) out += "...(" + std::to_string(s.size()) + " bytes)";
    return out;
}

// ---- the child's jobs -------------------------------------------------------

void write_all(HANDLE h, const std::string& data) {
    size_t off = 0;
    while (off < data.size()) {
        DWORD n = 0;
        // A write may take fewer bytes than offered, so the loop goes on from off. A failure, such
        // as a reader that has closed its end, drops the rest silently.
        if (!WriteFile(h, data.data() + off, static_cast<DWORD>(data.size() - off), &n, nullptr)) return;
        off += n;
    }
}

// a[0] is the program, a[1] "--child", a[2] the mode and a[3] onwards its operands. The return
// value becomes the exit status that the parent's checks look at; 99 stands for an unknown or
// absent mode.
int child_main(const std::vector<std::string>& a) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    const std::string mode = a.size() > 2 ? a[2] : "";
    if (mode == "args") {
        // Each argument as <length>:<bytes>, so that blanks and line breaks show.
        std::string s;
        for (size_t i = 3; i < a.size(); ++i) s += std::to_string(a[i].size()) + ":" + a[i];
        write_all(out, s);
        return 0;
    }
    if (mode == "echo") {
        HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
        char buf[65536];
        // The loop below ends on a failed read as well as on zero bytes: a pipe whose writer has
        // closed makes ReadFile fail with ERROR_BROKEN_PIPE, which is the normal end of input
        // here.
        DWORD n = 0;
        while (ReadFile(in, buf, sizeof buf, &n, nullptr) && n > 0) write_all(out, std::string(buf, n));
        return 0;
    }
    if (mode == "exit") return std::atoi(a.at(3).c_str());
    if (mode == "window") {
        // A visible top-level window of this process for a few seconds.
        HWND w = CreateWindowExW(0, L"STATIC", L"zorv focus check", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 60, 60, 300,
                                 100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        if (!w) return 2;
        ShowWindow(w, SW_SHOW);
        const DWORD until = GetTickCount() + static_cast<DWORD>(std::atoi(a.at(3).c_str()) * 1000);
        // The window belongs to this thread, so its messages must be handled here while the time
        // runs; a plain Sleep would leave it unable to react when check_window_focus activates it.
        while (GetTickCount() < until) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
            Sleep(10);
        }
        return 0;
    }
    if (mode == "sleep") {
        Sleep(static_cast<DWORD>(std::atoi(a.at(3).c_str()) * 1000));
        return 0;
    }
    if (mode == "spawn-sleeper") {
        // A grandchild that sleeps; its process id goes to the file named.
        std::wstring line = L"\"" + zorv::win32::to_utf16(self_path()) + L"\" --child sleep 60";
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        // CreateProcessW may write into the command line, so it gets the string's own buffer and
        // not a literal.
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                            &pi))
            return 2;
        // Written before the long sleep below, so that check_timeouts can still read the process
        // id after this child has been ended.
        FILE* f = _wfopen(zorv::win32::to_utf16(a.at(3)).c_str(), L"w");
        if (f) {
            std::fprintf(f, "%lu", static_cast<unsigned long>(pi.dwProcessId));
            std::fclose(f);
        }
        // Far longer than the parent's 2 s time-out, so child and grandchild are both alive when
        // it strikes.
        Sleep(60000);
        return 0;
    }
    if (mode == "flood") {
        const size_t n = static_cast<size_t>(std::atoll(a.at(3).c_str()));
        const std::string o(65536, 'o'), e(65536, 'e');
        // Blocks go to the two streams in turn, so a parent that drained one stream before the
        // other would let the second pipe fill up and both processes would wait for ever. The last
        // block is cut to fit: with n = 1000 the single round writes 1000 bytes to each stream,
        // with 8 MiB there are 128 rounds of 65,536.
        for (size_t done = 0; done < n; done += o.size()) {
            const size_t k = std::min(o.size(), n - done);
            write_all(out, o.substr(0, k));
            write_all(err, e.substr(0, k));
        }
        return 0;
    }
    if (mode == "bytes") {
        // 0xFF cannot occur in UTF-8, and the 0xC3 below is a lead byte with nothing after it. The
        // literal is split because "b" would otherwise be read as a further hex digit of \xFF.
        write_all(out, "a\xFF" "b");
        write_all(err, "c\xC3");
        return 0;
    }
    if (mode == "marker") {
        Sleep(300);
        // The file stays empty: that it exists is the whole signal check_detached polls for.
        FILE* f = _wfopen(zorv::win32::to_utf16(a.at(3)).c_str(), L"w");
        if (f) std::fclose(f);
        return 0;
    }
    if (mode == "sendkeys") {
        // Key presses from another process, as a user's typing would arrive.
        Sleep(200);
        std::vector<INPUT> in;
        // Gives four events: Q down, Q up, backspace down, backspace up. The backspace takes back
        // the typed letter, so a focused text field ends as it began.
        for (WORD vk : {static_cast<WORD>('Q'), static_cast<WORD>(VK_BACK)}) {
            INPUT d{};
            d.type = INPUT_KEYBOARD;
            d.ki.wVk = vk;
            INPUT u = d;
            u.ki.dwFlags = KEYEVENTF_KEYUP;
            in.push_back(d);
            in.push_back(u);
        }
        // SendInput returns how many events it inserted; fewer than four gives status 3, which
        // makes r.ok() fail in check_keyboard.
        return SendInput(static_cast<UINT>(in.size()), in.data(), sizeof(INPUT)) == in.size() ? 0 : 3;
    }
    return 99;
}

// ---- checks of the runner -----------------------------------------------------

Command self_command(std::vector<std::string> child_args) {
    Command c;
    c.program = self_path();
    c.args = {"--child"};
    c.args.insert(c.args.end(), child_args.begin(), child_args.end());
    // Undecoded output, so that the checks can compare byte for byte; check_decoding overrides
    // this where decoding is the subject.
    c.decoding = OutputDecoding::Bytes;
    c.timeout_s = 60;
    return c;
}

// Has to build the same text as the child's "args" mode. The lengths keep the borders between
// arguments visible: {"a", "b"} gives "1:a1:b" while {"a b"} gives "3:a b", and an empty argument
// still shows as "0:".
std::string framed(const std::vector<std::string>& args) {
    std::string s;
    for (const std::string& a : args) s += std::to_string(a.size()) + ":" + a;
    return s;
}

// Several entries aim at the Windows quoting rule that backslashes count as escapes only in front
// of a double quote. "trailing \" needs quotes for its blank, so its last backslash must be
// doubled or it would swallow the closing quote. Entries must be valid UTF-8, as they travel as
// UTF-16 and are converted back in the child. A new entry with a double quote, percent sign or
// line break lands in the refused group of check_arguments.
const std::vector<std::string>& hostile_arguments() {
    static const std::vector<std::string> args = {
        "",
        " ",
        "plain",
        "two words",
        "\"",
        "\\",
        "a\\",
        "a\\\\",
        "\\\"",
        "a\"b",
        "\"quoted\"",
        "tab\there",
        "new\nline",
        "trailing \\",
        "C:\\Program Files\\Zorv\\",
        "&|<>^()!",
        "%PATH%",
        "'single'",
        "\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A",  // Arabic
        "caf\xC3\xA9",
        "\xF0\x9F\x99\x82",  // outside the BMP
        "--flag=\"v w\"",
        "a\\\\\"b",
        "*?",
        "end\\\\",
        "\\\\server\\share",
        "-Command",
    };
    return args;
}

void check_arguments(zorv::CommandRunner& runner) {
    std::vector<std::string> args = {"args"};
    args.insert(args.end(), hostile_arguments().begin(), hostile_arguments().end());
    CommandResult r = runner.run(self_command(args));
    check(r.ok() && r.out == framed(hostile_arguments()),
          std::to_string(hostile_arguments().size()) + " hostile arguments arrive unchanged",
          r.failure_text() + " got " + shown(r.out, 400));

    // Through the interpreter: what cmd.exe can carry at all (no double
    // quote, percent sign or line break) arrives unchanged too.
    std::vector<std::string> carried, refused;
    // With the present list of 27 this gives 19 carried and 8 refused: six hold a double quote,
    // one a percent sign and one a line break.
    for (const std::string& a : hostile_arguments()) {
        if (a.find_first_of("\"%\n") == std::string::npos)
            carried.push_back(a);
        else
            refused.push_back(a);
    }
    Command via = self_command({"args"});
    via.args.insert(via.args.end(), carried.begin(), carried.end());
    via.via_interpreter = true;
    r = runner.run(via);
    check(r.ok() && r.out == framed(carried),
          "the interpreter form carries " + std::to_string(carried.size()) + " arguments unchanged",
          r.failure_text() + " got " + shown(r.out, 400) + " err " + shown(r.err));
    // One run for each argument, so that a refusal caused by one cannot hide another that slips
    // through.
    for (const std::string& a : refused) {
        Command bad = self_command({"args", a});
        bad.via_interpreter = true;
        r = runner.run(bad);
        // Wants a refusal before anything starts, with a reason given; a program that ran with an
        // altered argument would count as a failure.
        check(!r.started && !r.start_error.empty(), "the interpreter form refuses " + shown(a), r.failure_text());
    }
}

void check_input_and_exit(zorv::CommandRunner& runner) {
    std::string input = "line one\r\nline two\n\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A\n";
    // The extra 1 MiB is more than a pipe holds by default, and the child sends output back while
    // its input is still coming. A runner that wrote the whole input before reading any output
    // would deadlock here.
    input += std::string(1 << 20, 'x');
    Command echo = self_command({"echo"});
    echo.stdin_data = input;
    CommandResult r = runner.run(echo);
    check(r.ok() && r.out == input, "standard input arrives whole and its end is seen",
          r.failure_text() + " got " + std::to_string(r.out.size()) + " bytes");

    // If the runner left standard input open without sending anything, the child's read would
    // block until the 60 s time-out.
    r = runner.run(self_command({"echo"}));
    check(r.ok() && r.out.empty(), "without input the child reads the end at once", r.failure_text());

    for (int code : {0, 3, 255, 9009}) {  // 9009 of a program started directly is its own
        r = runner.run(self_command({"exit", std::to_string(code)}));
        check(r.started && !r.timed_out && r.exit_code == code, "exit status " + std::to_string(code),
              r.failure_text());
    }

    Command quiet = self_command({"flood", "1000"});
    // The child still writes 1000 bytes to each stream and must end with success, so the empty
    // strings show that the runner discarded them without disturbing the child.
    quiet.capture = false;
    r = runner.run(quiet);
    check(r.ok() && r.out.empty() && r.err.empty(), "discarded output is not read", r.failure_text());
}

// A process id that cannot be opened is taken as gone. Otherwise the handle becomes signalled when
// the process ends, and 3 s are allowed for an end that is still under way. SYNCHRONIZE is the one
// right the wait needs.
bool process_gone(DWORD pid) {
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!h) return true;
    const bool gone = WaitForSingleObject(h, 3000) == WAIT_OBJECT_0;
    CloseHandle(h);
    return gone;
}

void check_timeouts(zorv::CommandRunner& runner, const std::string& scratch) {
    const std::string pid_file = scratch + "\\grandchild.pid";
    Command c = self_command({"spawn-sleeper", pid_file});
    // Leaves the child 2 s to start the grandchild and write the pid file. Both would sleep for 60
    // s, so the 15 s limit below tells a working time-out from a runner that waits for them.
    c.timeout_s = 2;
    const auto t0 = std::chrono::steady_clock::now();
    CommandResult r = runner.run(c);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    check(r.started && r.timed_out, "a time-out is reported as one", r.failure_text());
    check(took < 15, "the time-out ends the wait in time", std::to_string(took) + " s");
    std::string text;
    DWORD pid = 0;
    if (FILE* f = _wfopen(zorv::win32::to_utf16(pid_file).c_str(), L"r")) {
        unsigned long v = 0;
        if (std::fscanf(f, "%lu", &v) == 1) pid = static_cast<DWORD>(v);
        std::fclose(f);
    }
    // pid stays 0 when the file is missing or holds no number. That has to be tested first,
    // because process_gone(0) would answer true and turn a grandchild that was never started into
    // a pass.
    check(pid != 0 && process_gone(pid), "the time-out ends the grandchild too", "pid " + std::to_string(pid));
}

void check_large_output(zorv::CommandRunner& runner) {
    // 8 x 1,048,576 = 8,388,608 bytes for each stream, far beyond what a pipe buffers, so the
    // runner must read both while the child runs.
    const size_t n = 8u << 20;
    CommandResult r = runner.run(self_command({"flood", std::to_string(n)}));
    check(r.ok() && r.out == std::string(n, 'o') && r.err == std::string(n, 'e'),
          "8 MB on both streams without a deadlock",
          r.failure_text() + " out " + std::to_string(r.out.size()) + " err " + std::to_string(r.err.size()));
}

void check_start_failures(zorv::CommandRunner& runner) {
    Command missing;
    missing.program = "C:\\zorv-nowhere\\missing.exe";
    CommandResult r = runner.run(missing);
    check(!r.started && r.start_error.find("missing.exe") != std::string::npos, "a missing program is not started",
          r.failure_text());

    Command via;
    // Here cmd.exe itself starts well and reports the unknown command with status 9009, which the
    // runner is expected to turn into a start failure. A program started directly keeps 9009 as
    // its own status, as check_input_and_exit wants; a change to one case must leave the other
    // alone.
    via.program = "zorv-no-such-program";
    via.args = {"x"};
    via.via_interpreter = true;
    r = runner.run(via);
    check(!r.started && !r.start_error.empty(),
          "a program the interpreter cannot find (9009) could not be started",
          "started " + std::to_string(r.started) + " exit " + std::to_string(r.exit_code) + " " + r.failure_text());
}

void check_decoding(zorv::CommandRunner& runner, bool arabic_locale) {
    CommandResult r = runner.run(self_command({"bytes"}));
    check(r.ok() && r.out == "a\xFF" "b" && r.err == "c\xC3", "bytes are handed over as they came",
          shown(r.out) + " / " + shown(r.err));
    Command utf8 = self_command({"bytes"});
    utf8.decoding = OutputDecoding::Utf8;
    r = runner.run(utf8);
    // The stray 0xFF becomes U+FFFD, the bytes EF BF BD, and its neighbours stay as they are.
    check(r.ok() && r.out == "a\xEF\xBF\xBD" "b", "UTF-8 decoding marks invalid bytes", shown(r.out));

    // cmd writes redirected output in the console (OEM) code page.
    const std::string cafe = "caf\xC3\xA9";
    const std::string arabic = "\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A";
    auto echo = [&](const std::string& text, bool utf8_console) {
        // /d keeps AutoRun commands in the registry from adding output of their own; /c ends cmd
        // after the echo.
        Command c = zorv::system_tool_command("cmd.exe", {"/d", "/c", "echo " + text});
        if (utf8_console) c = zorv::with_utf8_console(c);
        c.timeout_s = 30;
        CommandResult res = runner.run(c);
        // echo ends its line with a line break, so the trimmed text is what gets compared; the
        // untrimmed result goes along for the failure messages.
        return std::make_pair(res, zorv::trim(res.out));
    };
    auto [r1, out1] = echo(cafe, false);
    check(r1.ok() && out1 == cafe, "cmd's output is read in the console code page", shown(r1.out));
    // Run only under the Arabic locale, since Western console code pages such as 437 or 850 have
    // no Arabic letters and cmd could not write them.
    if (arabic_locale) {
        auto [r2, out2] = echo(arabic, false);
        check(r2.ok() && out2 == arabic, "Arabic text in the Arabic console code page", shown(r2.out));
    }
    auto [r3, out3] = echo(arabic + " " + cafe, true);
    check(r3.ok() && out3 == arabic + " " + cafe, "a UTF-8 console keeps Arabic and Latin text",
          r3.failure_text() + " " + shown(r3.out) + " err " + shown(r3.err));
}

void check_system_tools(const std::string& scratch) {
    const std::string root = zorv::windows_folder();
    const std::string env = zorv::getenv_utf8("SystemRoot");
    // Compared in lower case because Windows paths ignore case and the two sources may spell the
    // folder differently.
    check(zorv::to_lower(root) == zorv::to_lower(env), "the Windows folder is %SystemRoot%", root + " vs " + env);
    // The tools do not share one folder: explorer.exe lies in the Windows folder itself and
    // powershell.exe in a subfolder of system32, so each path is looked up on disk.
    for (const char* exe : {"cmd.exe", "tasklist.exe", "taskkill.exe", "reg.exe", "attrib.exe", "icacls.exe",
                            "chcp.com", "explorer.exe", "powershell.exe"}) {
        const std::string p = zorv::system_tool_path(exe);
        const DWORD attrs = GetFileAttributesW(zorv::win32::to_utf16(p).c_str());
        check(attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY), std::string(exe) + " is at " + p);
    }
    (void)scratch;
}

void check_detached(zorv::CommandRunner& runner, const std::string& scratch) {
    // The blank and the Arabic letter make the path depend on both quoting and UTF-16 conversion
    // on its way to the child.
    const std::string marker = scratch + "\\detached \xD8\xB9.marker";
    Command c = self_command({"marker", marker});
    std::string error;
    const bool started = runner.start_detached(c, &error);
    bool seen = false;
    // A detached start gives no result to wait for, so the marker file is polled for about 10 s.
    for (int i = 0; i < 100 && !seen; ++i) {
        seen = GetFileAttributesW(zorv::win32::to_utf16(marker).c_str()) != INVALID_FILE_ATTRIBUTES;
        if (!seen) Sleep(100);
    }
    check(started && seen, "a detached start runs on its own", error);
    // A copy of the command that has just been started, differing in its input alone, so a refusal
    // can be put down to the input.
    Command with_input = c;
    with_input.stdin_data = "x";
    check(!runner.start_detached(with_input, &error), "a detached start refuses input");
}

// ---- checks of the keyboard facility ------------------------------------------

struct EditWindow {
    // Nothing here closes the windows: the caller destroys top, and Windows destroys the child
    // window edit along with it.
    HWND top = nullptr;
    HWND edit = nullptr;
};

// Runs this thread's message loop for at least ms milliseconds. Typed keys reach the edit field as
// messages to this thread, so a check has to pump between sending keys and reading the text.
// TranslateMessage is what turns key messages into the characters the field inserts.
void pump(int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(10);
    }
}

EditWindow make_edit_window() {
    EditWindow w;
    w.top = CreateWindowExW(0, L"STATIC", L"zorv keyboard check", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 400, 120,
                            nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    // A WS_CHILD window cannot be made without a parent, so this fails too if top did; callers
    // need to test edit only.
    w.edit = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, 5, 5, 380, 30,
                             w.top, nullptr, GetModuleHandleW(nullptr), nullptr);
    ShowWindow(w.top, SW_SHOW);
    SetForegroundWindow(w.top);
    SetFocus(w.edit);
    // Gives activation and focus time to take effect; keys sent earlier could go to another
    // window.
    pump(500);
    return w;
}

std::string edit_text(HWND edit) {
    wchar_t buf[512];
    const int n = GetWindowTextW(edit, buf, 512);
    // GetWindowTextW returns 0 for an empty field as well as for an error, so both give an empty
    // string.
    return zorv::win32::to_utf8(std::wstring(buf, n > 0 ? n : 0));
}

void check_keyboard(zorv::CommandRunner& runner) {
    zorv::KeyboardFacility& kb = zorv::system_keyboard();
    check(kb.available(), "the keyboard facility is available");
    if (!kb.available()) return;
    EditWindow w = make_edit_window();
    check(w.edit != nullptr, "a window to type into");
    if (!w.edit) return;

    std::mutex mu;
    std::vector<zorv::KeyEvent> seen;
    const zorv::Result<zorv::KeyHookHandle> hooked = kb.install([&](const zorv::KeyEvent& ev) {
        std::lock_guard<std::mutex> lock(mu);
        seen.push_back(ev);
    });
    check(hooked && *hooked != 0, "the low-level hook is installed", hooked.error());
    const zorv::KeyHookHandle h = hooked.value_or(0);

    const std::string text = "ab caf\xC3\xA9 \xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A";
    const zorv::Status typed = kb.type_text(text);
    pump(700);
    check(typed && edit_text(w.edit) == text, "typed text reaches the focused window, every character as it is",
          shown(edit_text(w.edit)) + typed.error());
    const zorv::Status pressed = kb.press("backspace");
    pump(400);
    const std::string less = text.substr(0, text.size() - 2);  // the last Arabic letter is two bytes
    check(pressed && edit_text(w.edit) == less, "a key press by name", shown(edit_text(w.edit)) + pressed.error());
    check(kb.press("nosuchkey").error() == "no key named nosuchkey", "a key with no name here is refused by name");
    {
        std::lock_guard<std::mutex> lock(mu);
        check(seen.empty(), "our own keys never reach the handler", std::to_string(seen.size()) + " events");
        seen.clear();
    }

    // Keys from another process are seen, by name, down and up.
    Command sender = self_command({"sendkeys"});
    CommandResult r = runner.run(sender);
    pump(800);
    std::string names;
    {
        std::lock_guard<std::mutex> lock(mu);
        for (const zorv::KeyEvent& ev : seen)
            if (ev.type != zorv::KeyEventType::context_change)
                names += ev.name + (ev.type == zorv::KeyEventType::down ? " down," : " up,");
    }
    check(r.ok() && names.find("q down,") != std::string::npos && names.find("q up,") != std::string::npos &&
              names.find("backspace down,") != std::string::npos,
          "the hook reports other programs' keys by name", r.failure_text() + " saw " + names);

    kb.remove(h);
    {
        std::lock_guard<std::mutex> lock(mu);
        seen.clear();
    }
    r = runner.run(self_command({"sendkeys"}));
    pump(800);
    {
        std::lock_guard<std::mutex> lock(mu);
        check(seen.empty(), "a removed handler sees nothing", std::to_string(seen.size()) + " events");
    }
    DestroyWindow(w.top);
}

// ---- clipboard and window focus ------------------------------------------------

void check_clipboard() {
    auto clip = zorv::make_native_clipboard();
    check(clip != nullptr, "the Win32 clipboard is there");
    if (!clip) return;
    // Plain \n line breaks, both kinds of quote and Arabic letters: the comparison below fails if
    // the clipboard hands back \r\n or loses a character outside the ANSI code page.
    const std::string text = "{\n  \"discordWebhook\": \"it's \xE2\x80\x98here\xE2\x80\x99\",\n  \"ar\": \"\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A\"\n}";
    std::string error;
    check(clip->set_text(text, &error), "the clipboard takes the text", error);
    // An absent text turns into "", which differs from the non-empty text and so fails.
    check(clip->text().value_or("") == text, "the clipboard gives the text back whole", shown(clip->text().value_or("")));
}

void check_window_focus() {
    zorv::WindowFocus& focus = zorv::system_window_focus();
    check(!focus.focus_window_for_pid(0), "process id 0 has no window to focus");
    // A process of its own with a visible window, while ours is in front.
    EditWindow mine = make_edit_window();
    std::wstring line = L"\"" + zorv::win32::to_utf16(self_path()) + L"\" --child window 8";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        check(false, "a child with a window starts", zorv::win32::error_text(GetLastError()));
        return;
    }
    bool shown_up = false;
    // Waits at least 3 s before giving up, with pump and not Sleep so that our own window keeps
    // answering. The child's 8 s must cover this wait and the two pauses below.
    for (int i = 0; i < 300 && !shown_up; ++i) {
        pump(10);
        shown_up = FindWindowW(nullptr, L"zorv focus check") != nullptr;
    }
    check(shown_up, "the child's window shows");
    // The child's new window may have come up in front; ours is put back first, so that the checks
    // below see a real change of the foreground window.
    SetForegroundWindow(mine.top);
    pump(200);
    const bool focused = focus.focus_window_for_pid(pi.dwProcessId);
    pump(200);
    check(focused, "the child's window is brought to the front");
    check(focus.foreground_window_pid() == pi.dwProcessId, "the foreground window is the child's",
          std::to_string(focus.foreground_window_pid()) + " vs " + std::to_string(pi.dwProcessId));
    TerminateProcess(pi.hProcess, 0);
    // TerminateProcess returns before the process has ended, so its end is awaited before its id
    // is tried again below.
    WaitForSingleObject(pi.hProcess, 5000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    check(!focus.focus_window_for_pid(pi.dwProcessId), "an ended process has no window to focus");
    DestroyWindow(mine.top);
}

// Replacing a file: the content arrives whole, no temporary file stays, a
// failure names the file and the system's reason, and the start-up sweep
// removes a temporary file a killed write left.
// The set-up's folders below a trusted one: made, written, read and copied
// through the Win32 calls that never follow a reparse point; a junction or a
// symbolic link in the way is refused (when Wine can make one that it shows
// as a reparse point).
void check_no_follow_folder(const std::string& scratch) {
    namespace fs = std::filesystem;
    const fs::path base = zorv::path_from_utf8(scratch);
    auto opened = zorv::NoFollowFolder::open(base, "C:\\Users", {"Zed \xD8\xB9", ".runelite", "profiles2"}, true);
    check(opened.ok(), "the set-up's folders are made without following links", opened.error());
    if (!opened) return;
    zorv::NoFollowFolder& dir = **opened;
    std::string got;
    const bool wrote = dir.write("profiles.json", "{}") && dir.write("profiles.json", "{\"profiles\": []}");
    if (wrote) got = dir.read("profiles.json", 100).value_or("unread");
    check(got == "{\"profiles\": []}", "a file there is replaced and read back", shown(got));
    const fs::path source = base / "pkg.properties";
    std::ofstream(source, std::ios::binary) << "#packaged\n";
    const bool copied = dir.copy_in(source, "default.properties").ok();
    const fs::path real = base / zorv::path_from_utf8("Zed \xD8\xB9") / ".runelite" / "profiles2";
    std::error_code ec;
    check(copied && fs::last_write_time(real / "default.properties", ec) == fs::last_write_time(source, ec),
          "a packaged file is copied in with its time");
    check(dir.keep_numbered_copy("profiles.json", ".bak").value_or("") == "profiles.json.bak" &&
              dir.keep_numbered_copy("profiles.json", ".bak").value_or("") == "profiles.json.bak.2",
          "numbered copies never replace an earlier one");
    const fs::path outside = base / "outside";
    fs::create_directories(outside);
    const fs::path link = base / zorv::path_from_utf8("Zed \xD8\xB9") / "linked";
    if (!CreateSymbolicLinkW(link.wstring().c_str(), outside.wstring().c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY)) {
        std::printf("skip a link in the way: Wine made no symbolic link (error %lu)\n", GetLastError());
        return;
    }
    const DWORD attrs = GetFileAttributesW(link.wstring().c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES || !(attrs & FILE_ATTRIBUTE_REPARSE_POINT)) {
        // Wine 8 makes the link a Unix one and shows it as a plain folder:
        // what Windows marks as a reparse point cannot be tried here.
        std::printf("skip a link in the way: Wine shows its link as a plain folder (attributes 0x%lx)\n", attrs);
        return;
    }
    auto through = zorv::NoFollowFolder::open(base, "C:\\Users", {"Zed \xD8\xB9", "linked", "deeper"}, true);
    check(!through && zorv::is_link_refusal(through.error()) && !fs::exists(outside / "deeper"),
          "a link in the way is refused and nothing is made through it", through.error());
}

void check_file_io(const std::string& scratch) {
    namespace fs = std::filesystem;
    const fs::path dir = zorv::path_from_utf8(scratch) / zorv::path_from_utf8("files \xD9\x85");
    fs::create_directories(dir);
    const fs::path f = dir / "shortkeys.json";
    std::string got;
    zorv::Status saved = zorv::save_file_atomically(f, "first");
    if (saved) saved = zorv::save_file_atomically(f, "second \xD8\xB9");
    if (saved) zorv::read_file(f, got);
    check(got == "second \xD8\xB9", "a file is replaced with its new content", saved ? shown(got) : saved.error());
    int others = 0;
    for (const auto& e : fs::directory_iterator(dir)) others += e.path().filename() != "shortkeys.json";
    check(others == 0, "no temporary file stays", std::to_string(others) + " other files");

    std::string reason = zorv::save_file_atomically(dir / "missing" / "x.json", "x").error();
    check(!reason.empty(), "a write into a missing folder fails with the system's reason", reason);
    fs::create_directories(dir / "folder.json" / "inside");
    reason = zorv::save_file_atomically(dir / "folder.json", "x").error();
    check(!reason.empty() && fs::is_directory(dir / "folder.json" / "inside"),
          "a folder in the file's place is not replaced", reason);

    std::ofstream(dir / "shortkeys.json.tmp-12345") << "half";
    const int removed = zorv::remove_stale_temp_files(dir);
    check(removed == 1 && !fs::exists(dir / "shortkeys.json.tmp-12345") && fs::exists(f),
          "a stale temporary file is removed at start-up", std::to_string(removed) + " removed");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> a;
    for (int i = 0; i < argc; ++i) a.push_back(zorv::win32::to_utf8(argv[i]));
    if (a.size() > 1 && a[1] == "--child") return child_main(a);

    // --keyboard: the keyboard facility, clipboard and focus (needs a
    // display); --engine: only the expansion engine's part of it, to run
    // on its own; --routing: the tools of a sandbox prefix made with
    // tests/wine/tool_echo.sh as its winsim (routing_checks.h).
    const bool keyboard = a.size() > 1 && a[1] == "--keyboard";
    const bool arabic = zorv::getenv_utf8("ZORV_CHECK_LOCALE") == "ar";
    std::printf("Windows checks (ANSI code page %u, OEM code page %u)%s\n", GetACP(), GetOEMCP(),
                keyboard ? ", keyboard" : "");

    std::string scratch = zorv::getenv_utf8("TEMP");
    if (scratch.empty()) scratch = "C:\\windows\\temp";
    scratch += "\\zorv-checks " + std::to_string(GetCurrentProcessId()) + " \xD8\xB9";
    CreateDirectoryW(zorv::win32::to_utf16(scratch).c_str(), nullptr);

    auto runner = zorv::make_system_runner();
    if (a.size() > 1 && a[1] == "--routing") {
        zorv::wine_checks::check_tool_routing(check, scratch);
    } else if (a.size() > 1 && a[1] == "--engine") {
        zorv::wine::check_engine_in_notepad(check);
    } else if (keyboard) {
        check_keyboard(*runner);
        check_clipboard();
        check_window_focus();
        zorv::wine::check_engine_in_notepad(check);
    } else {
        if (arabic) check(GetACP() == 1256 && GetOEMCP() == 720, "the Arabic locale is in effect");
        check_system_tools(scratch);
        check_file_io(scratch);
        check_no_follow_folder(scratch);
        check_arguments(*runner);
        check_input_and_exit(*runner);
        check_timeouts(*runner, scratch);
        check_large_output(*runner);
        check_start_failures(*runner);
        check_decoding(*runner, arabic);
        check_detached(*runner, scratch);
        zorv::wine_checks::check_http_post(check);
        zorv::wine_checks::check_shortcuts(check, scratch);
    }
    std::printf("%d checks, %d failed\n", g_checks, g_failures);
    return g_failures;
}
