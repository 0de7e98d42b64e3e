// The user and group listings.
#include <algorithm>

#include "accounts/account_list.h"
#include "accounts/powershell_check.h"
#include "winsim/faults.h"
#include "winsim/local_accounts.h"
#include "winsim/ps_json.h"
#include "winsim/ps_scripts.h"

namespace winsim {

namespace {

ToolResult list_enabled_users(const PsCall&, Machine& m) {
    ojson items = ojson::array();
    for (const User* u : users_by_name(m)) {
        if (!u->enabled) continue;
        // A hashtable has no fixed key order; this one is not the source order.
        items.push_back({{"DisplayName", u->full_name.empty() ? u->name : u->full_name}, {"Username", u->name}});
    }
    return {0, convertto_json_output(items), {}};
}

// Members as Get-LocalGroupMember names them; a SID that resolves to no
// account comes out as the SID itself, as the script's WinNT fallback
// lists it.
ToolResult list_administrators(const PsCall&, Machine& m) {
    const Group* g = m.group(kAdministratorsSid);
    if (!g) return ToolResult::failure("Some or all identity references could not be translated.\r\n");
    ojson items = ojson::array();
    for (const std::string& sid : g->members) {
        std::string name = m.account_name_of(sid);
        items.push_back(name.empty() ? sid : name);
    }
    return {0, convertto_json_output(items), {}};
}

// Windows PowerShell 5.1's answer; the language mode a policy may impose.
ToolResult self_check(const PsCall&, Machine&) {
    const char* mode = fault_on("constrained-language") ? "ConstrainedLanguage" : "FullLanguage";
    return {0, std::string("5.1.19041.4894|") + mode + "\r\n", {}};
}

}  // namespace

std::vector<PsScriptKind> account_scripts() {
    return {
        {"powershell self-check", 0, [](const auto&) { return zorv::powershell_self_check_script(); }, self_check},
        {"list enabled users", 0, [](const auto&) { return zorv::list_users_script(); }, list_enabled_users,
         "user-listing"},
        {"list administrators", 0, [](const auto&) { return zorv::admin_members_script(); }, list_administrators,
         "admin-listing"},
    };
}

}  // namespace winsim
