// The sandbox's stand-in for RuneLite's Windows installer: a small text file
// (assets/RuneLiteSetup.exe) that says which switches install silently, where
// the client goes under the user's profile and which stand-in it is.
//
//   winsim installer stand-in
//   product: RuneLite Launcher
//   accepts: /silent /verysilent
//   installs: AppData\Local\RuneLite\RuneLite.exe
//   image: RuneLite.exe
//
// Tests write their own, e.g. with "accepts: /S" or "accepts:" (none).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace winsim {

inline constexpr const char* kInstallerStandInHead = "winsim installer stand-in";

struct InstallerStandIn {
    std::string product;
    std::vector<std::string> accepts;  // lower-cased switches
    std::string installs = "AppData\\Local\\RuneLite\\RuneLite.exe";  // below the profile folder
    std::string image = "RuneLite.exe";

    // True when a word of the argument text is an accepted switch (letter
    // case aside, as installers read their switches).
    bool accepts_any_of(const std::string& argline) const;
};

// nullopt when host_file is not a stand-in.
std::optional<InstallerStandIn> read_installer_standin(const std::string& host_file);

}  // namespace winsim
