// Listing user names, removing and renaming local users, and the existence
// check of a name.
#include <algorithm>

#include "accounts/remove_accounts.h"
#include "accounts/rename_account.h"
#include "winsim/local_accounts.h"
#include "winsim/ps_json.h"
#include "winsim/ps_scripts.h"

namespace winsim {

namespace {

// A local accounts error as Windows PowerShell 5.1 writes it.
ToolResult account_failure(const std::string& cmdlet, const AccountError& e, const std::string& target) {
    return ToolResult::failure(cmdlet + " : " + e.message + "\r\n    + CategoryInfo          : " + e.category + ": (" +
                               target + ":String) [" + cmdlet + "], " + e.exception + "\r\n");
}

ToolResult list_enabled_user_names(const PsCall&, Machine& m) {
    ojson items = ojson::array();
    for (const User* u : users_by_name(m))
        if (u->enabled) items.push_back(u->name);
    return {0, convertto_json_output(items), {}};
}

// The user leaves every group; its profile folder and the profile list
// entry stay, as on Windows.
ToolResult remove_user(const PsCall& call, Machine& m) {
    const std::string& name = call.values.at(0);
    if (auto e = remove_local_user(m, UserRef{name, {}})) return account_failure("Remove-LocalUser", *e, name);
    return {0, {}, {}};
}

ToolResult user_exists(const PsCall& call, Machine& m) {
    return {0, m.find_user(call.values.at(0)) ? "EXISTS\r\n" : "NOPE\r\n", {}};
}

// Rename-LocalUser, then Set-LocalUser -FullName, stopping at the first
// error. The SID stays, so the profile list still leads to the profile
// folder, which keeps its old name.
ToolResult rename_user(const PsCall& call, Machine& m) {
    const std::string& old_name = call.values.at(0);
    const std::string& new_name = call.values.at(1);
    if (call.values.at(2) != new_name || call.values.at(3) != new_name)
        return ToolResult::failure("winsim: the rename script names the new user differently in its two steps\n");
    if (auto e = rename_local_user(m, UserRef{old_name, {}}, new_name))
        return account_failure("Rename-LocalUser", *e, e->id == "UserNotFound" ? old_name : new_name);
    UserChanges full_name;
    full_name.full_name = new_name;
    if (auto e = set_local_user(m, UserRef{new_name, {}}, full_name)) return account_failure("Set-LocalUser", *e, new_name);
    return {0, "OK\r\n", {}};
}

}  // namespace

std::vector<PsScriptKind> remove_rename_scripts() {
    return {
        {"list enabled user names", 0, [](const auto&) { return zorv::list_user_names_script(); },
         list_enabled_user_names, "user-listing"},
        {"remove local user", 1, [](const auto& a) { return zorv::remove_local_user_script(a[0]); }, remove_user,
         "remove-user"},
        {"local user exists", 1, [](const auto& a) { return zorv::user_exists_script(a[0]); }, user_exists},
        {"rename local user", 2, [](const auto& a) { return zorv::rename_user_script(a[0], a[1]); }, rename_user,
         "rename-user"},
    };
}

}  // namespace winsim
