#include "platform/elevation.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include "platform/win32/wide_text.h"
#else
#include <limits.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;
#endif

#include "platform/windows_cmdline.h"

namespace zorv {

std::string restart_parameters(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& a : args) {
        if (!text.empty()) text += ' ';
        text += quote_windows_arg(a);
    }
    return text;
}

#ifdef _WIN32

bool process_is_elevated() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    const BOOL ok = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size);
    CloseHandle(token);
    return ok && elevation.TokenIsElevated != 0;
}

Status restart_elevated(const std::vector<std::string>& args) {
    std::wstring exe(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
        if (n == 0) return fail("The program's own path is unknown: " + win32::error_text(GetLastError()));
        if (n < exe.size()) {
            exe.resize(n);
            break;
        }
        exe.resize(exe.size() * 2);
    }
    const std::wstring params = win32::to_utf16(restart_parameters(args));
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOASYNC;
    info.lpVerb = L"runas";
    info.lpFile = exe.c_str();
    info.lpParameters = params.empty() ? nullptr : params.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (ShellExecuteExW(&info)) return {};
    const DWORD code = GetLastError();
    if (code == ERROR_CANCELLED)
        return fail("Windows did not give the program administrator rights (the prompt was declined).");
    return fail("The program could not be started as administrator: " + win32::error_text(code));
}

#else

bool process_is_elevated() {
    const char* v = std::getenv("ZORV_SANDBOX_ELEVATED");
    return !(v && std::strcmp(v, "0") == 0);
}

Status restart_elevated(const std::vector<std::string>& args) {
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return fail(std::string("The program's own path is unknown: ") + std::strerror(errno));
    self[n] = '\0';
    std::vector<std::string> argv_text = {self};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : argv_text) argv.push_back(s.data());
    argv.push_back(nullptr);
    ::setenv("ZORV_SANDBOX_ELEVATED", "1", 1);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, self, nullptr, nullptr, argv.data(), environ);
    if (rc != 0) return fail(std::string("The program could not be started again: ") + std::strerror(rc));
    return {};
}

#endif

}  // namespace zorv
