// Installing RuneLite for one account: the packaged installer run silently
// as the account's Windows user, so that the client lands in that user's
// local application-data folder.
#pragma once

#include <string>
#include <vector>

#include "platform/command_runner.h"
#include "core/app_paths.h"
#include "core/ui_port.h"

namespace zorv {

// The installer's names, in the order they are looked for.
inline constexpr const char* kRuneLiteInstallerNames[] = {"RuneLiteSetup.exe", "RuneLiteSetup-x64.exe",
                                                          "RuneLiteSetup (1).exe"};
// The silent-install argument texts, in the order they are tried.
inline constexpr const char* kSilentInstallArgs[] = {"/S", "/silent", "/verysilent /norestart"};
inline constexpr double kInstallAttemptTimeoutS = 240;

// "C:\Users\{u}\AppData\Local\RuneLite\RuneLite.exe" and its two other
// spellings, u being the name trimmed of blanks.
std::vector<std::string> runelite_exe_candidates_for_user(const std::string& username);
// True when any candidate exists (a file or a folder).
bool runelite_installed_for_user(const std::string& username);

// "RuneLiteSetup.exe" beside the executable; empty when it is not there.
std::string find_runelite_installer(const PackageDirs& dirs);
// The installer to use: the above, else any of the three names beside the
// executable; empty when none is found. The working folder and the
// application-data folder are never searched.
std::string runelite_installer_path(const PackageDirs& dirs);

// The script of one attempt. It reads the password from standard input; the
// user name, the installer path and the argument text are literals.
std::string silent_install_script(const std::string& username, const std::string& installer_path,
                                  const std::string& argline);

struct InstallResult {
    bool ok = false;
    std::string diagnostic;  // "OK via: {argline}", or the last error
};
InstallResult install_runelite_silent_as_user(CommandRunner& runner, const std::string& username,
                                               const std::string& password, const std::string& installer_path);

// Where ensure_runelite_installed reports.
struct InstallEnv {
    CommandRunner& runner;
    UiPort& ui;
    PackageDirs dirs;
};
// True when the account has RuneLite afterwards. A failed installation shows
// the "RuneLite install failed" box on the UI thread and waits for it.
bool ensure_runelite_installed(const InstallEnv& env, const std::string& username = "",
                               const std::string& password = "");

}  // namespace zorv
