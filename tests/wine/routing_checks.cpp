/*
 * Runs Windows tools through the system command runner and compares what comes back with a record
 * built here: the tool's name, its arguments and its standard input in hex, one to a line.
 * check_tool_routing makes one runner and lends it to four groups in turn, which report through
 * the check callback and return nothing. Three of them read the record from captured output. The
 * detached start yields no output to the caller, so that group polls a log file whose path the
 * child finds in its environment.
 */
#include "routing_checks.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "core/system_tools.h"
#include "platform/command_runner.h"
#include "platform/win32/wide_text.h"

namespace zorv::wine_checks {

namespace {

// Two digits a byte keep blanks, quotes and line breaks from splitting a record line: "a b"
// becomes 612062. The loop variable is unsigned because a negative char from a UTF-8 byte would
// index before the table.
std::string hex(const std::string& s) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// What tool_echo.sh prints for a tool, its arguments and its input.
std::string echo_record(const std::string& tool, const std::vector<std::string>& args) {
    std::string out = "tool " + hex(tool) + "\n";
    for (const std::string& a : args) out += "arg " + hex(a) + "\n";
    return out;
}

// The stdin line is expected even for empty input, as "stdin " with nothing after it.
std::string echoed(const std::string& tool, const std::vector<std::string>& args, const std::string& input) {
    return echo_record(tool, args) + "stdin " + hex(input) + "\n";
}

// Serves the failure messages only. When one text ends first, its getline can leave the previous
// line in the string, so gm != wm is tested as well as the text. A difference only in the final
// line break reads as "equal".
std::string first_line_differing(const std::string& got, const std::string& want) {
    std::istringstream g(got), w(want);
    std::string gl, wl;
    for (int n = 1;; ++n) {
        bool gm = static_cast<bool>(std::getline(g, gl)), wm = static_cast<bool>(std::getline(w, wl));
        if (!gm && !wm) return "equal";
        if (gl != wl || gm != wm) return "line " + std::to_string(n) + ": got '" + gl.substr(0, 120) + "', want '" +
                                         wl.substr(0, 120) + "'";
    }
}

const std::vector<std::string> kTools = {"powershell.exe", "tasklist.exe", "taskkill.exe", "reg.exe",
                                         "icacls.exe",     "attrib.exe",   "explorer.exe"};

// Arguments a Windows tool must get exactly as the program meant them.
const std::vector<std::string> kHostile = {
    "/v", "a b", "q\"x", "end\\", "", "\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A", "O'Brien", "100%", "tab\tx",
    "two\\\\", "\\\"", "-Command", "$x = 'a'; & \"b\"", "Ren\xC3\xA9\xE2\x9C\x93",
};

// Cuts the four characters of ".exe": "reg.exe" gives "reg".
std::string tool_base(const std::string& exe) { return exe.substr(0, exe.size() - 4); }

void check_each_tool(CommandRunner& runner, RoutingCheckFn check) {
    for (const std::string& exe : kTools) {
        Command c = system_tool_command(exe, kHostile);
        CommandResult r = runner.run(c);
        const std::string want = echoed(tool_base(exe), kHostile, "");
        check(r.ok() && r.out == want, exe + " at " + c.program + " gets every argument unchanged",
              r.ok() ? first_line_differing(r.out, want) : r.failure_text() + " " + r.err);
        check(r.err == "stderr of " + tool_base(exe) + "\n", exe + ": its standard error comes back", r.err);
    }
}

void check_input_and_status(CommandRunner& runner, RoutingCheckFn check) {
    std::string big;
    // Stops just past 1 MiB (1,048,576 bytes). The running number makes the lines differ, so a
    // lost or swapped block changes the record, and the \r\n shows up a line-end conversion on the
    // way.
    for (int i = 0; big.size() < (1u << 20); ++i) big += "line " + std::to_string(i) + " \xD8\xB9\r\n";
    for (const std::string& input : {std::string("one line\n"), std::string("no end of line"), big}) {
        Command c = system_tool_command("powershell.exe", {"-NoProfile", "-Command", "-"});
        c.stdin_data = input;
        CommandResult r = runner.run(c);
        const std::string want = echoed("powershell", c.args, input);
        check(r.ok() && r.out == want, "standard input of " + std::to_string(input.size()) + " bytes arrives whole",
              r.ok() ? first_line_differing(r.out, want) : r.failure_text());
    }
    // Compares exit_code itself, as a non-zero status is the expected result here. 255 is the
    // largest status a Linux process can hand back.
    for (int code : {0, 1, 3, 255}) {
        CommandResult r = runner.run(system_tool_command("taskkill.exe", {"--exit", std::to_string(code)}));
        check(r.started && !r.timed_out && r.exit_code == code, "exit status " + std::to_string(code) + " comes back",
              r.failure_text());
    }
}

void check_console_forms(CommandRunner& runner, RoutingCheckFn check) {
    // The UTF-8 console form: cmd.exe (Wine's) switches the code page and
    // starts the tool by its path.
    const std::vector<std::string> args = {"/v", "/fo", "csv", "/fi", "IMAGENAME eq RuneLite.exe"};
    CommandResult r = runner.run(with_utf8_console(system_tool_command("tasklist.exe", args)));
    const std::string want = echoed("tasklist", args, "");
    check(r.ok() && r.out == want, "tasklist through the UTF-8 console form",
          r.ok() ? first_line_differing(r.out, want) : r.failure_text() + " " + r.err);

    Command slow = system_tool_command("reg.exe", {"--sleep", "20"});
    // The 15 s limit below lies between this time-out and the tool's 20 s sleep, so a runner that
    // waited for the tool to finish would fail the check.
    slow.timeout_s = 3;
    const auto t0 = std::chrono::steady_clock::now();
    r = runner.run(slow);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    check(r.timed_out && took < 15, "a tool past its time-out is reported as timed out",
          r.failure_text() + " after " + std::to_string(took) + " s");
}

// The Linux path of a Windows path (Wine's own export of kernel32).
std::string unix_path(const std::string& windows_path) {
    using Fn = char*(CDECL*)(LPCWSTR);
    // Looked up at run time because Windows' own kernel32 has no such export; without it the
    // function returns an empty path.
    auto fn = reinterpret_cast<Fn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    char* p = fn ? fn(win32::to_utf16(windows_path).c_str()) : nullptr;
    if (!p) return {};
    // Copied first, since the buffer belongs to the process heap and is freed on the next line.
    std::string s(p);
    HeapFree(GetProcessHeap(), 0, p);
    return s;
}

void check_detached(CommandRunner& runner, RoutingCheckFn check, const std::string& scratch) {
    const std::string log = scratch + "\\routing.log";
    // The Linux side writes it: it gets the file's Linux path.
    SetEnvironmentVariableW(L"ZORV_ROUTING_LOG", win32::to_utf16(unix_path(log)).c_str());
    const std::vector<std::string> args = {"-NoProfile", "-Command", "Start-Sleep 1; 'ع'"};
    std::string why;
    const bool started = runner.start_detached(system_tool_command("powershell.exe", args), &why);
    std::string text;
    // Polls for about 15 s at most, ends at the first non-empty read, and is skipped when the
    // start failed.
    for (int i = 0; started && i < 150 && text.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::ifstream in(std::filesystem::path(win32::to_utf16(log)), std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    // A null value deletes the variable, so children started later do not inherit it.
    SetEnvironmentVariableW(L"ZORV_ROUTING_LOG", nullptr);
    // Made with echo_record, so no stdin line is expected in the log.
    const std::string want = echo_record("powershell", args);
    check(started && text == want, "a detached PowerShell gets its arguments and the environment",
          started ? first_line_differing(text, want) : why);
}

}  // namespace

void check_tool_routing(RoutingCheckFn check, const std::string& scratch) {
    auto runner = make_system_runner();
    check_each_tool(*runner, check);
    check_input_and_status(*runner, check);
    check_console_forms(*runner, check);
    check_detached(*runner, check, scratch);
}

}  // namespace zorv::wine_checks
