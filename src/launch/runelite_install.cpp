#include "launch/runelite_install.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <system_error>

#include "platform/text.h"
#include "platform/utf8_path.h"
#include "platform/win_paths.h"
#include "core/ps_command.h"
#include "core/redact_secret.h"
#include "launch/profile_lockdown.h"

namespace zorv {

namespace fs = std::filesystem;

namespace {

bool is_file(const std::string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    return fs::is_regular_file(path_from_utf8(path), ec);
}

// Where the installer belongs when none is found: beside the program.
std::string expected_installer_path(const PackageDirs& dirs) {
    if (dirs.exe_dir.empty()) return kRuneLiteInstallerNames[0];
    return path_to_utf8(path_from_utf8(dirs.exe_dir) / kRuneLiteInstallerNames[0]);
}

}  // namespace

std::vector<std::string> runelite_exe_candidates_for_user(const std::string& username) {
    const std::string base = profile_folder_of(trim(username)) + "\\AppData\\Local\\";
    return {base + "RuneLite\\RuneLite.exe", base + "runelite\\runelite.exe", base + "runelite\\RuneLite.exe"};
}

bool runelite_installed_for_user(const std::string& username) {
    for (const std::string& c : runelite_exe_candidates_for_user(username)) {
        std::error_code ec;
        if (fs::exists(path_from_utf8(host_path(c)), ec)) return true;
    }
    return false;
}

std::string find_runelite_installer(const PackageDirs& dirs) {
    if (dirs.exe_dir.empty()) return {};
    std::string p = path_to_utf8(path_from_utf8(dirs.exe_dir) / kRuneLiteInstallerNames[0]);
    return is_file(p) ? p : std::string();
}

std::string runelite_installer_path(const PackageDirs& dirs) {
    if (std::string p = find_runelite_installer(dirs); !p.empty()) return p;
    if (dirs.exe_dir.empty()) return {};
    for (const char* name : kRuneLiteInstallerNames) {
        std::string p = path_to_utf8(path_from_utf8(dirs.exe_dir) / name);
        if (is_file(p)) return p;
    }
    return {};
}

std::string silent_install_script(const std::string& username, const std::string& installer_path,
                                  const std::string& argline) {
    // 'Stop' makes a refused logon or start end the script with an error, whose text the caller
    // can pick up as last_error. -Wait keeps the attempt open until the installer ends, but the
    // script does not pass on the installer's own exit code.
    return ps_utf8_output_prologue() + ps_read_stdin_secret("pw") +
           "$ErrorActionPreference = 'Stop'; "
           "$sec = ConvertTo-SecureString -String $pw -AsPlainText -Force; "
           "$cred = New-Object System.Management.Automation.PSCredential(" + ps_literal(username) + ", $sec); "
           "Start-Process -FilePath " + ps_literal(installer_path) + " -ArgumentList " + ps_literal(argline) +
           " -Credential $cred -WindowStyle Hidden -Wait";
}

InstallResult install_runelite_silent_as_user(CommandRunner& runner, const std::string& username,
                                               const std::string& password, const std::string& installer_path) {
    if (!is_file(installer_path)) return {false, "Installer not found: " + installer_path};
    std::string last_error;
    for (const char* argline : kSilentInstallArgs) {
        Command c = with_utf8_output(ps_hidden_bypass_command(silent_install_script(username, installer_path, argline)));
        c.stdin_data = ps_secret_stdin(password);
        c.timeout_s = kInstallAttemptTimeoutS;
        CommandResult r = runner.run(c);
        if (runelite_installed_for_user(username)) return {true, std::string("OK via: ") + argline};
        if (!r.started || r.timed_out) {
            last_error = r.failure_text();
            continue;
        }
        std::string err = trim(r.err);
        last_error = !err.empty() ? err : trim(r.out);
        if (last_error.empty()) last_error = "rc=" + std::to_string(r.exit_code);
    }
    return {false, last_error.empty() ? "Unknown install failure" : redact_secret(last_error, password)};
}

bool ensure_runelite_installed(const InstallEnv& env, const std::string& username, const std::string& password) {
    if (username.empty()) return false;
    if (runelite_installed_for_user(username)) return true;
    if (password.empty()) {
        std::string line = "[WARN] ensure_runelite_installed called without password for user=" + username + "\n";
        std::fputs(line.c_str(), stdout);
        std::fflush(stdout);
        return false;
    }
    std::string installer = runelite_installer_path(env.dirs);
    if (installer.empty()) installer = expected_installer_path(env.dirs);
    InstallResult res = install_runelite_silent_as_user(env.runner, username, password, installer);
    if (!res.ok)
        env.ui.native_box(NativeBox::Error, "RuneLite install failed",
                          "\xE2\x9D\x8C Couldn't install RuneLite automatically for this user.\n\nUser: " + username +
                              "\nDebug: " + res.diagnostic);
    return runelite_installed_for_user(username);
}

}  // namespace zorv
