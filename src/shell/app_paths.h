// Where the program's files live: the application-data folder, the packaged
// data files and the installation's settings.
#pragma once

#include <string>

namespace zorv {

inline constexpr const char* VERSION = "1.9";
inline constexpr bool AUTO_HIDE_PROFILE_FOLDER = true;

// The folders the packaged-file lookup tries. An empty entry is skipped.
struct PackageDirs {
    std::string bundle_dir;  // unpack folder of a single-file bundle; empty otherwise
    std::string exe_dir;     // folder of the running executable
    std::string code_dir;    // folder of the program's own code files (the bundle dir in a bundle)
    std::string cwd;         // current working folder
    std::string appdata_dir; // APPDATA_DIR
};

// "ZorvLauncher" inside $APPDATA, or inside "." when APPDATA is unset/empty.
std::string appdata_dir_from_env();
std::string account_meta_path(const std::string& appdata_dir);

// Reads the running process's folders. A bundle announces its unpack folder
// through the environment variable ZORV_BUNDLE_DIR.
PackageDirs package_dirs_from_process(const std::string& appdata_dir);

// The relative name joined to the bundle folder, else to the absolute cwd.
std::string resource_path(const PackageDirs& dirs, const std::string& relative_path);
// First existing regular file named fname in bundle, exe, code, cwd, appdata.
std::string _find_packaged_file(const PackageDirs& dirs, const std::string& fname);

// Settings of the installation, read from "zorv_settings.json" (found like a
// packaged file). Missing members are empty strings.
struct InstallSettings {
    std::string community_link_1;
    std::string community_link_2;
    std::string webhook_url;  // a secret: never logged or shown
};
inline constexpr const char* kSettingsFileName = "zorv_settings.json";
InstallSettings load_install_settings(const PackageDirs& dirs);
InstallSettings parse_install_settings(const std::string& json_text);

}  // namespace zorv
