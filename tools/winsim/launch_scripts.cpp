// The launch scripts: the password check (a hidden process started with the
// user's credential), RuneLite started as the user from the first installed
// candidate, and the Jagex Launcher started as the user.
#include <unistd.h>

#include <filesystem>

#include "launch/jagex_handover.h"
#include "launch/runelite_launch.h"
#include "platform/utf8_path.h"
#include "platform/win_paths.h"
#include "winsim/launch_programs.h"
#include "winsim/logon.h"
#include "winsim/ps_scripts.h"

namespace winsim {

namespace {

// The password, already decoded from its base64 line.
std::string secret_of(const PsCall& call) { return call.stdin_lines.empty() ? std::string() : call.stdin_lines[0]; }

// Test-Path on a Windows path of the simulated drive.
bool path_exists(const std::string& windows_path) {
    std::error_code ec;
    return !windows_path.empty() && std::filesystem::exists(zorv::path_from_utf8(zorv::host_path(windows_path)), ec);
}

// The launch script names the Windows error of a refused start on standard
// output, then fails with Start-Process's error.
ToolResult refused_start(const std::string& why) {
    ToolResult r = ToolResult::failure(start_process_error(why));
    r.out = "WIN32_ERROR:" + std::to_string(windows_error_of(why)) + "\r\n";
    return r;
}

ToolResult password_check(const PsCall& call, Machine& m) {
    std::string why;
    User* u = logon_user(m, call.values.at(0), secret_of(call), why);
    if (!u) return {0, "BAD_PASSWORD\r\nWIN32_ERROR:" + std::to_string(windows_error_of(why)) + "\r\n", {}};
    load_user_profile(m, *u);
    return {0, "OK\r\n", {}};
}

ToolResult runelite_launch(const PsCall& call, Machine& m) {
    std::string why;
    User* u = logon_user(m, call.values.at(0), secret_of(call), why);
    if (!u) return refused_start(why);
    load_user_profile(m, *u);
    for (size_t i = 1; i < call.values.size(); ++i) {
        const std::string& exe = call.values[i];
        if (!path_exists(exe)) continue;
        std::string error;
        auto pid = start_program_as(m, *u, exe, &error);
        if (!pid) return refused_start(error);
        return {0, "PID:" + std::to_string(*pid) + "\r\n", {}};
    }
    return {2, "NOTFOUND\r\n", {}};
}

// Errors are silently skipped in this script: a wrong password starts nothing.
ToolResult jagex_launch(const PsCall& call, Machine& m) {
    std::string why;
    User* u = logon_user(m, call.values.at(0), secret_of(call), why);
    if (!u || !path_exists(call.values.at(1))) return {};
    load_user_profile(m, *u);
    std::string error;
    start_program_as(m, *u, call.values.at(1), &error);
    return {};
}

}  // namespace

std::vector<PsScriptKind> launch_scripts() {
    return {
        {"password check", 1, [](const auto& a) { return zorv::password_check_script(a[0]); }, password_check, "launch-password-check"},
        // The user and the candidate folders, as many as the launch forms
        // (a renamed account has its recorded profile folder as one more).
        {"RuneLite launch", 1,
         [](const auto& a) { return zorv::runelite_launch_script(a[0], {a.begin() + 1, a.end()}); }, runelite_launch,
         "launch-runelite", false, 1},
        {"Jagex Launcher launch", 2, [](const auto& a) { return zorv::jagex_launch_script(a[0], a[1]); },
         jagex_launch, "launch-jagex"},
    };
}

}  // namespace winsim
