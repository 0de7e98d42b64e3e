// Preparing a new account's profile: the profile folder made by Windows and
// locked down, RuneLite installed for the user, and the packaged RuneLite
// settings profile put in place.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "launch/runelite_install.h"
#include "platform/command_runner.h"
#include "core/app_paths.h"
#include "core/result.h"
#include "core/ui_port.h"

namespace zorv {

inline constexpr double kWarmUpTimeoutS = 40;
inline constexpr double kHomeDirLookupTimeoutS = 8;
inline constexpr const char* kDefaultPropertiesName = "default.properties";

// What the provisioning works with.
struct ProvisionEnv {
    CommandRunner& runner;
    UiPort& ui;  // log lines and the installation's failure box
    PackageDirs dirs;
    bool auto_hide_profile_folder = AUTO_HIDE_PROFILE_FOLDER;
    // The profile folder lock-down; hide_profile_folder(runner, u) when empty.
    std::function<void(const std::string& username)> hide_profile_folder;
    // Milliseconds since 1970-01-01 UTC (the id of a new settings profile).
    std::function<std::int64_t()> now_ms;
};

// The three steps in order, on the calling thread: warm-up and lock-down,
// RuneLite, settings profile. True when RuneLite is installed and the
// settings profile is in place (the warm-up's failures are not counted).
bool post_create_user_setup(const ProvisionEnv& env, const std::string& username, const std::string& password);
// Runs post_create_user_setup on a background worker (run_bg); false when
// no worker could be started. env's runner and port must outlive it.
bool start_post_create_user_setup(const ProvisionEnv& env, const std::string& username, const std::string& password);

// Starts cmd.exe as the user (so Windows creates its profile folder), then
// locks the folder down. Failures are ignored.
std::string warm_profile_script(const std::string& username);
void warm_profile_then_hide(const ProvisionEnv& env, const std::string& username, const std::string& password);

// "default.properties" beside the executable (the application-data folder is
// not searched); empty when it is not there.
std::string default_properties_source_path(const PackageDirs& dirs);

// The settings profile files under "C:\Users\{u}\.runelite\profiles2";
// logs "[OK] Plugins OK for {u}" and returns true when they are in place.
bool install_default_profile_for_user(const ProvisionEnv& env, const std::string& username);

// The decision about profiles.json, apart from the files: the id of the
// profile RuneLite will use, in decimal, or nothing when the document names
// no usable profile. text is the file's content (nullopt: no file). An
// error when the document cannot be used.
Result<std::optional<std::string>> active_profile_id(const std::optional<std::string>& text);
// The two-entry document written when no usable profile is named.
std::string new_profiles_document(std::int64_t id);

// The user's profile folder as Windows records it, else "C:\Users\{u}";
// empty for an empty name.
std::string user_home_dir_script(const std::string& username);
std::string user_home_dir(CommandRunner& runner, const std::string& username);

}  // namespace zorv
