// The console tools of a sandbox Wine prefix (scripts/wine_sandbox.sh copies
// this program to powershell.exe, tasklist.exe, taskkill.exe, ... at their
// system paths). It hands its arguments, standard input and output and exit
// status to the Linux sandbox tool (winsim).
//
// Wine starts a Linux program that a Windows process names, but gives it
// neither the Windows pipes of its standard handles nor a process handle to
// wait on or read an exit status from. So the exchange goes through files in
// a job folder: the arguments (the tool's name first, each one UTF-8 and
// ended by a NUL byte), the whole standard input, and, written by the
// Linux side (%windir%\zorv\tool_bridge, a shell script), both outputs and
// the exit status, which appears last, by a rename. This program then copies
// the outputs to its own standard handles and exits with that status.
//
// Output reaches the caller when the tool has ended, not while it runs, and
// a bridge ended from outside (a time-out) leaves the Linux side running to
// its end.
#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win32/wide_text.h"

namespace {

using zorv::win32::to_utf8;

int fail(const std::string& why) {
    std::string text = "tool bridge: " + why + "\r\n";
    DWORD n = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
    return 1;
}

std::wstring module_path() {
    std::wstring buf(32768, L'\0');
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    buf.resize(n);
    return buf;
}

// "C:\windows\system32\TaskList.exe" -> "tasklist".
std::string tool_name() {
    std::wstring p = module_path();
    size_t slash = p.find_last_of(L"\\/");
    std::wstring name = slash == std::wstring::npos ? p : p.substr(slash + 1);
    if (name.size() > 4 && _wcsicmp(name.c_str() + name.size() - 4, L".exe") == 0) name.resize(name.size() - 4);
    CharLowerBuffW(name.data(), static_cast<DWORD>(name.size()));
    return to_utf8(name);
}

bool write_file(const std::wstring& path, const std::string& data) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    size_t off = 0;
    bool ok = true;
    while (ok && off < data.size()) {
        DWORD n = 0;
        ok = WriteFile(h, data.data() + off, static_cast<DWORD>(std::min<size_t>(data.size() - off, 1u << 20)), &n,
                       nullptr) != 0;
        off += n;
    }
    CloseHandle(h);
    return ok;
}

std::string read_handle(HANDLE h) {
    std::string data;
    char buf[65536];
    DWORD n = 0;
    while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) data.append(buf, n);
    return data;
}

std::string read_file(const std::wstring& path) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    std::string data = read_handle(h);
    CloseHandle(h);
    return data;
}

void write_handle(HANDLE h, const std::string& data) {
    size_t off = 0;
    while (off < data.size()) {
        DWORD n = 0;
        if (!WriteFile(h, data.data() + off, static_cast<DWORD>(data.size() - off), &n, nullptr)) return;
        off += n;
    }
}

// The tool's name, then every argument as the tool's C runtime would split
// its command line, each ended by a NUL byte.
std::string argument_record() {
    std::string out = tool_name();
    out += '\0';
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    for (int i = 1; argv && i < argc; ++i) {
        out += to_utf8(argv[i]);
        out += '\0';
    }
    if (argv) LocalFree(argv);
    return out;
}

// Standard input as the caller gave it: a pipe or file is read to its end;
// a console (a person at the keyboard) or no handle gives none.
std::string standard_input() {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    if (in == nullptr || in == INVALID_HANDLE_VALUE) return {};
    DWORD mode = 0;
    if (GetConsoleMode(in, &mode)) return {};
    return read_handle(in);
}

// The Linux path of a Windows path (Wine's own export of kernel32).
std::string unix_path(const std::wstring& windows_path) {
    using Fn = char*(CDECL*)(LPCWSTR);
    auto fn = reinterpret_cast<Fn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!fn) return {};
    char* p = fn(windows_path.c_str());
    if (!p) return {};
    std::string s(p);
    HeapFree(GetProcessHeap(), 0, p);
    return s;
}

std::wstring make_job_folder() {
    wchar_t temp[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, temp);
    if (n == 0 || n > MAX_PATH) return {};
    static LONG counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::wstring dir = std::wstring(temp, n) + L"zorv-tool-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                           std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(InterlockedIncrement(&counter));
        if (CreateDirectoryW(dir.c_str(), nullptr)) return dir;
        if (GetLastError() != ERROR_ALREADY_EXISTS) return {};
    }
    return {};
}

void remove_job_folder(const std::wstring& dir) {
    for (const wchar_t* f : {L"\\args", L"\\in", L"\\out", L"\\err", L"\\rc"}) DeleteFileW((dir + f).c_str());
    RemoveDirectoryW(dir.c_str());
}

// Starts the Linux side on the job folder; waits for its exit status.
bool run_linux_side(const std::wstring& dir, int* status) {
    wchar_t windows[MAX_PATH];
    UINT wn = GetWindowsDirectoryW(windows, MAX_PATH);
    if (wn == 0 || wn >= MAX_PATH) return false;
    const std::wstring script = std::wstring(windows, wn) + L"\\zorv\\tool_bridge";
    const std::string job = unix_path(dir);
    if (job.empty() || job.find('"') != std::string::npos) return false;
    const std::wstring wide_job = zorv::win32::to_utf16(job);
    std::wstring line = L"\"" + script + L"\" \"" + wide_job + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(script.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    if (pi.hThread) CloseHandle(pi.hThread);
    if (pi.hProcess) CloseHandle(pi.hProcess);
    const std::wstring rc = dir + L"\\rc";
    for (DWORD waited = 0, step = 1; GetFileAttributesW(rc.c_str()) == INVALID_FILE_ATTRIBUTES; waited += step) {
        Sleep(step);
        if (step < 20) ++step;
    }
    *status = std::atoi(read_file(rc).c_str());
    return true;
}

}  // namespace

int wmain() {
    const std::string input = standard_input();
    const std::wstring dir = make_job_folder();
    if (dir.empty()) return fail("cannot make a job folder in the temporary folder");
    int status = 1;
    const bool ran = write_file(dir + L"\\args", argument_record()) && write_file(dir + L"\\in", input) &&
                     run_linux_side(dir, &status);
    if (!ran) {
        remove_job_folder(dir);
        return fail("cannot start the sandbox tool (%windir%\\zorv\\tool_bridge)");
    }
    write_handle(GetStdHandle(STD_OUTPUT_HANDLE), read_file(dir + L"\\out"));
    write_handle(GetStdHandle(STD_ERROR_HANDLE), read_file(dir + L"\\err"));
    remove_job_folder(dir);
    return status;
}
