// The scripts of account creation and provisioning: creating a user (and
// its membership of "Users"), the profile warm-up, the silent installation
// as the user, and the profile-folder lookup.
#include <algorithm>
#include <filesystem>
#include <sstream>

#include "accounts/create_account.h"
#include "launch/provisioning.h"
#include "launch/runelite_install.h"
#include "platform/file_io.h"
#include "platform/win_paths.h"
#include "winsim/faults.h"
#include "winsim/launch_programs.h"
#include "winsim/local_accounts.h"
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
    std::string sid;
    if (auto e = create_local_user(m, NewUser{name, password, call.values.at(1), {}, true}, &sid))
        return step_failure("New-LocalUser", e->message);
    if (const FaultKind* f = fault_on("add-to-users")) return step_failure("Add-LocalGroupMember", f->message);
    if (auto e = add_group_member(m, GroupRef{{}, kUsersSid}, sid)) return step_failure("Add-LocalGroupMember", e->message);
    return {0, std::string(zorv::kUserCreatedLine) + "\r\n", {}};
}

// The script skips errors silently, but PowerShell's exit status is that of
// its last command: a refused logon fails Start-Process, so the script.
ToolResult warm_profile(const PsCall& call, Machine& m) {
    std::string why;
    User* u = logon_user(m, call.values.at(0), password_of(call), why);
    if (!u) return {1, {}, {}};
    load_user_profile(m, *u);
    return {};
}

ToolResult silent_install(const PsCall& call, Machine& m) {
    std::string why;
    const StartRequest r{call.values.at(1), call.values.at(2), {}, call.values.at(0), password_of(call)};
    if (!start_process(m, r, &why)) return ToolResult::failure(start_process_error(why));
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
