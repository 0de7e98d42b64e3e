// The scripts of account creation and provisioning: creating a user (and
// its membership of "Users"), the profile warm-up, the silent installation
// as the user, and the profile-folder lookup.
#include <algorithm>
#include <filesystem>
#include <sstream>

#include "accounts/account_names.h"
#include "accounts/create_account.h"
#include "launch/provisioning.h"
#include "launch/runelite_install.h"
#include "platform/file_io.h"
#include "platform/win_paths.h"
#include "winsim/installer_standin.h"
#include "winsim/logon.h"
#include "winsim/program_marker.h"
#include "winsim/ps_scripts.h"
#include "winsim/sha256.h"

namespace winsim {

namespace fs = std::filesystem;

namespace {

std::string password_of(const PsCall& call) { return call.stdin_lines.empty() ? std::string() : call.stdin_lines[0]; }

// What the creation script's catch block writes: "<step>: <message>".
ToolResult step_failure(const std::string& step, const std::string& message) {
    return ToolResult::failure(step + ": " + message + "\r\n");
}

ToolResult create_user(const PsCall& call, Machine& m) {
    const std::string& name = call.values.at(0);
    const std::string password = password_of(call);
    if (password.empty())
        return step_failure("ConvertTo-SecureString",
                            "Cannot bind argument to parameter 'String' because it is an empty string.");
    if (zorv::windows_name_problem(name)) return step_failure("New-LocalUser", "The name " + name + " is not valid.");
    if (m.find_user(name)) return step_failure("New-LocalUser", "User " + name + " already exists.");
    for (const Group& g : m.groups)
        if (fold_name(g.name) == fold_name(name))
            return step_failure("New-LocalUser", "The name " + name + " is already in use as a group name.");
    User u;
    u.name = name;
    u.full_name = call.values.at(1);
    u.enabled = true;
    u.sid = m.sid + "-" + std::to_string(m.next_rid++);
    u.salt = random_hex(16);
    u.password_hash = password_hash(password, u.salt);
    m.users.push_back(u);
    Group* users = m.group(kUsersSid);
    if (!users) return step_failure("Add-LocalGroupMember", "Group " + std::string(kUsersSid) + " was not found.");
    users->members.push_back(u.sid);
    return {};
}

ToolResult warm_profile(const PsCall& call, Machine& m) {
    std::string why;
    // Errors are silently skipped by the script: whatever happens, it ends well.
    if (User* u = logon_user(m, call.values.at(0), password_of(call), why)) load_user_profile(m, *u);
    return {};
}

ToolResult silent_install(const PsCall& call, Machine& m) {
    const std::string& user = call.values.at(0);
    const std::string& installer = call.values.at(1);
    const std::string& argline = call.values.at(2);
    std::string why;
    User* u = logon_user(m, user, password_of(call), why);
    if (!u) return ToolResult::failure(start_process_error(why));
    const std::string profile = load_user_profile(m, *u);
    const std::string host = zorv::host_path(installer);
    std::error_code ec;
    if (!fs::is_regular_file(host, ec))
        return ToolResult::failure(start_process_error("The system cannot find the file specified."));
    std::optional<InstallerStandIn> standin = read_installer_standin(host);
    if (!standin)
        return ToolResult::failure(
            start_process_error("The specified executable is not a valid application for this OS platform."));
    // An installer that does not know the switch shows its wizard, which a
    // hidden window never finishes; the stand-in just ends without installing.
    if (standin->accepts_any_of(argline))
        write_program_marker(zorv::host_path(profile + "\\" + standin->installs), standin->image);
    return {};
}

ToolResult home_dir(const PsCall& call, Machine& m) {
    const User* u = m.find_user(call.values.at(0));
    if (!u) return {};
    std::string path = profile_path_of(m, u->sid);
    if (path.empty()) return {};
    return {0, path + "\r\n", {}};
}

}  // namespace

std::vector<PsScriptKind> create_scripts() {
    return {
        {"create user", 1, [](const auto& a) { return zorv::create_user_script(a[0]); }, create_user},
        {"warm profile", 1, [](const auto& a) { return zorv::warm_profile_script(a[0]); }, warm_profile},
        {"silent install", 3, [](const auto& a) { return zorv::silent_install_script(a[0], a[1], a[2]); },
         silent_install},
        {"user home folder", 1, [](const auto& a) { return zorv::user_home_dir_script(a[0]); }, home_dir},
    };
}

}  // namespace winsim
