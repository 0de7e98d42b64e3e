// Where the program's files live: the application-data folder, the packaged
// data files and the installation's settings.
#pragma once

#include <string>
#include <string_view>

namespace zorv {

#if !defined(ZORV_VERSION_MAJOR) || !defined(ZORV_VERSION_MINOR)
#error "ZORV_VERSION_MAJOR and ZORV_VERSION_MINOR (the project's version, set by CMakeLists.txt) are not defined"
#endif
#define ZORV_VERSION_TEXT_OF(n) #n
#define ZORV_VERSION_TEXT(n) ZORV_VERSION_TEXT_OF(n)
// "1.9"
inline constexpr const char* VERSION = ZORV_VERSION_TEXT(ZORV_VERSION_MAJOR) "." ZORV_VERSION_TEXT(ZORV_VERSION_MINOR);
inline constexpr bool AUTO_HIDE_PROFILE_FOLDER = true;

// Where the program's own files are looked up: the installation folder (the
// executable's) and the application-data folder. Never the working folder: a
// shortcut or a Downloads folder decides what that is, and a file planted
// there would be run as every new account's user or redirect the alerts.
struct PackageDirs {
    std::string exe_dir;      // folder of the running executable; empty when unknown
    std::string appdata_dir;  // APPDATA_DIR
};

// "ZorvLauncher" inside the roaming application-data folder
// (roaming_appdata_folder: $APPDATA, off Windows else the sandbox
// administrator's), or inside "." when there is none.
std::string appdata_dir_from_env();

// The full path of the running executable; empty when unknown.
std::string running_exe_path();

// Reads the running process's folders. The program is installed as one
// folder that holds the executable and its data files: they are found
// wherever the program is started from.
PackageDirs package_dirs_from_process(const std::string& appdata_dir);

// The relative name joined to the executable's folder (empty when that
// folder is unknown: nothing is looked up elsewhere).
std::string resource_path(const PackageDirs& dirs, const std::string& relative_path);
// First existing regular file named fname in exe_dir, then appdata_dir;
// empty when neither holds one.
std::string find_packaged_file(const PackageDirs& dirs, const std::string& fname);

// Settings of the installation, read from "zorv_settings.json" (found like a
// packaged file: beside the executable, else in the application-data folder). Missing members are empty
// strings.
struct InstallSettings {
    std::string community_link_1;
    std::string community_link_2;
    std::string webhook_url;  // a secret: never logged or shown
};
inline constexpr const char* kSettingsFileName = "zorv_settings.json";
// A settings file that is there but cannot be used (unreadable, larger than
// 1 MiB, not JSON, not an object) is damaged: it is moved aside to the first
// free zorv_settings.json.damaged, .damaged.2, ... (never read further, so
// a huge file costs nothing) and *note gets the log line that says so; the
// settings are then empty (no links, no alerts).
InstallSettings load_install_settings(const PackageDirs& dirs, std::string* note = nullptr);

// True for an address the browser hand-over may open: "http://" or
// "https://" (the scheme in any letter case), a host, and no blank, control
// character or invalid UTF-8 anywhere. Anything else (file:, a program path,
// javascript:, a UNC path) would be run or opened by the shell, not browsed.
bool is_web_link(std::string_view url);
InstallSettings parse_install_settings(const std::string& json_text);

}  // namespace zorv
