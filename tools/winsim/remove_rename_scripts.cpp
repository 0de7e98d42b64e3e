// Listing user names, removing and renaming local users, and the existence
// check of a name.
#include <algorithm>

#include "accounts/account_names.h"
#include "accounts/remove_accounts.h"
#include "accounts/rename_account.h"
#include "winsim/ps_json.h"
#include "winsim/ps_scripts.h"

namespace winsim {

namespace {

ToolResult not_found(const std::string& cmdlet, const std::string& name) {
    return ToolResult::failure(cmdlet + " : User " + name + " was not found.\r\n"
                               "    + CategoryInfo          : ObjectNotFound: (" + name + ":String) [" + cmdlet +
                               "], UserNotFoundException\r\n");
}

ToolResult list_enabled_user_names(const PsCall&, Machine& m) {
    std::vector<const User*> users;
    for (const User& u : m.users)
        if (u.enabled) users.push_back(&u);
    // Get-LocalUser lists users by name, letter case aside.
    std::stable_sort(users.begin(), users.end(),
                     [](const User* a, const User* b) { return fold_name(a->name) < fold_name(b->name); });
    ojson items = ojson::array();
    for (const User* u : users) items.push_back(u->name);
    return {0, convertto_json_output(items), {}};
}

// The user leaves every group; its profile folder and the profile list
// entry stay, as on Windows.
ToolResult remove_user(const PsCall& call, Machine& m) {
    const std::string& name = call.values.at(0);
    User* u = m.find_user(name);
    if (!u) return not_found("Remove-LocalUser", name);
    const std::string sid = u->sid;
    for (Group& g : m.groups) g.members.erase(std::remove(g.members.begin(), g.members.end(), sid), g.members.end());
    m.users.erase(std::remove_if(m.users.begin(), m.users.end(), [&](const User& x) { return x.sid == sid; }),
                  m.users.end());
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
    User* u = m.find_user(old_name);
    if (!u) return not_found("Rename-LocalUser", old_name);
    if (const User* other = m.find_user(new_name); other && other != u)
        return ToolResult::failure("Rename-LocalUser : The name " + new_name + " is already in use.\r\n"
                                   "    + CategoryInfo          : ResourceExists: (" + new_name +
                                   ":String) [Rename-LocalUser], NameInUseException\r\n");
    if (std::optional<std::string> problem = zorv::windows_name_problem(new_name); problem || new_name.empty())
        return ToolResult::failure("Rename-LocalUser : The name " + new_name + " is not valid.\r\n"
                                   "    + CategoryInfo          : InvalidArgument: (" + new_name +
                                   ":String) [Rename-LocalUser], InvalidNameException\r\n");
    // Windows names a process's owner from its SID: the account's processes
    // are listed under the new name from now on.
    for (auto& p : m.processes)
        if (p.is_object() && p.value("user", std::string()) == u->name) p["user"] = new_name;
    u->name = new_name;
    u->full_name = new_name;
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
