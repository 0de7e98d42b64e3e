#include "accounts/account_list.h"

#include <system_error>

#include <nlohmann/json.hpp>

#include "accounts/powershell_check.h"
#include "core/json_read.h"
#include "platform/file_io.h"
#include "platform/utf8_path.h"
#include "platform/text.h"
#include "platform/utf8.h"
#include "core/ps_command.h"

namespace zorv {

std::string list_users_script() {
    // ConvertTo-Json writes a lone user as a bare object and no users as no text at all;
    // parse_user_listing accepts both. An account without a full name gets its user name for
    // display.
    return ps_utf8_output_prologue() +
           "Get-LocalUser | Where-Object {$_.Enabled -eq $true} | ForEach-Object { @{ Username = $_.Name; "
           "DisplayName = if ($_.FullName) { $_.FullName } else { $_.Name } } } | ConvertTo-Json";
}

// The group is named by its well-known SID: its name is translated on
// non-English Windows. Get-LocalGroupMember fails outright when the group
// holds orphaned or Azure AD SIDs; the WinNT provider then lists the members
// in the same DOMAIN\name shape.
std::string admin_members_script() {
    return ps_utf8_output_prologue() +
           "$ErrorActionPreference = 'Stop'; "
           "try { Get-LocalGroupMember -SID 'S-1-5-32-544' | ForEach-Object { $_.Name } | ConvertTo-Json } "
           "catch { "
           "$n = (New-Object System.Security.Principal.SecurityIdentifier('S-1-5-32-544'))"
           ".Translate([System.Security.Principal.NTAccount]).Value.Split('\\')[-1]; "
           "$g = [ADSI]('WinNT://' + $env:COMPUTERNAME + '/' + $n + ',group'); "
           "@($g.psbase.Invoke('Members') | ForEach-Object { "
           "$p = $_.GetType().InvokeMember('ADsPath', 'GetProperty', $null, $_, $null); "
           "$parts = $p.Substring(8).Split('/'); "
           "if ($parts.Count -ge 2) { $parts[-2] + '\\' + $parts[-1] } else { $parts[-1] } "
           "}) | ConvertTo-Json }";
}

namespace {

// A missing or null member gives an empty string; a number or other non-string value gives its
// JSON text, so 42 becomes "42" instead of a type error.
std::string text_member(const nlohmann::ordered_json& obj, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return {};
    if (it->is_string()) return it->get<std::string>();
    return it->dump();
}

}  // namespace

Result<std::vector<UserEntry>> parse_user_listing(const std::string& bytes) {
    std::string text = trim(utf8_drop_invalid(bytes));
    std::vector<UserEntry> users;
    if (text.empty()) return users;
    if (!json_nesting_within(text)) return fail("the user listing is nested too deep");
    std::optional<nlohmann::ordered_json> doc = parse_json_bounded(text);
    if (!doc) return fail("the user listing is not valid JSON");
    nlohmann::ordered_json& j = *doc;
    if (j.is_object()) j = nlohmann::ordered_json::array({std::move(j)});
    if (!j.is_array()) return fail("the user listing is not a list of users");
    for (const auto& item : j) {
        if (!item.is_object()) return fail("the user listing holds an entry that is not a user");
        UserEntry u;
        u.Username = text_member(item, "Username");
        u.DisplayName = text_member(item, "DisplayName");
        if (u.DisplayName.empty()) u.DisplayName = u.Username;
        users.push_back(std::move(u));
    }
    return users;
}

Result<AdminSet> parse_admin_listing(const std::string& bytes) {
    if (!utf8_valid(bytes)) return fail("the administrator listing is not valid UTF-8");
    if (!json_nesting_within(bytes)) return fail("the administrator listing is nested too deep");
    std::optional<nlohmann::ordered_json> doc = parse_json_bounded(bytes);
    if (!doc) return fail("the administrator listing is not valid JSON");
    nlohmann::ordered_json& j = *doc;
    if (j.is_string()) j = nlohmann::ordered_json::array({std::move(j)});
    if (!j.is_array()) return fail("the administrator listing is not a list of names");
    AdminSet set;
    for (const auto& m : j) {
        if (!m.is_string()) return fail("the administrator listing holds a value that is not a name");
        const std::string& name = m.get_ref<const std::string&>();
        size_t bs = name.rfind('\\');
        set.insert(to_lower(bs == std::string::npos ? name : name.substr(bs + 1)));
    }
    return set;
}

Result<AdminSet> load_admin_users(CommandRunner& runner) {
    CommandResult r = runner.run(ps_interpreter_command(admin_members_script()));
    if (!r.ok()) {
        // PowerShell's first error line names the failure; the rest is its position.
        std::string err = trim(r.err);
        err = trim(err.substr(0, err.find_first_of("\r\n")));
        return fail("the administrator listing failed (" + r.failure_text() + ")" + (err.empty() ? "" : ": " + err));
    }
    return parse_admin_listing(r.out);
}

AdminSet get_admin_users(CommandRunner& runner) { return load_admin_users(runner).value_or({}); }

Result<UserListing> list_users(CommandRunner& runner) {
    // The two listings do not depend on each other: the administrators' runs
    // beside the users', so that a listing costs one PowerShell call, not two.
    std::future<Result<AdminSet>> admins = start_admin_listing(runner);
    CommandResult r = runner.run(ps_interpreter_command(list_users_script()));
    if (!r.ok()) {
        const std::string err = trim(r.err);
        return fail("Get-LocalUser failed (" + r.failure_text() + ")" + (err.empty() ? "" : ": " + err));
    }
    // The administrator who runs the program is an enabled local user: a
    // listing without a single user proves nothing.
    if (trim(r.out).empty()) return fail(kPowerShellNoAnswer);
    Result<std::vector<UserEntry>> users = parse_user_listing(r.out);
    if (!users) return users.error_value();
    Result<AdminSet> a = admins.get();
    return UserListing{std::move(*users), a.value_or({}), a.ok()};
}

std::future<Result<AdminSet>> start_admin_listing(CommandRunner& runner) {
    auto job = [&runner] { return load_admin_users(runner); };
    try {
        return std::async(std::launch::async, job);
    } catch (const std::system_error&) {
        return std::async(std::launch::deferred, job);  // no thread: in turn, when asked
    }
}

std::string kept_listing_path(const std::string& appdata_dir) {
    return path_to_utf8(path_from_utf8(appdata_dir) / "last_listing.json");
}

Status save_kept_listing(const std::string& file, const UserListing& listing) {
    nlohmann::ordered_json users = nlohmann::ordered_json::array();
    for (const UserEntry& u : listing.users) users.push_back({{"Username", u.Username}, {"DisplayName", u.DisplayName}});
    nlohmann::ordered_json j = {{"users", std::move(users)},
                                {"admins", listing.admins},
                                {"admins_known", listing.admins_known}};
    // Names from Windows may hold anything: undecodable bytes are replaced, never thrown on.
    const std::string text = j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    if (Status saved = save_file_atomically(path_from_utf8(file), text); !saved)
        return fail(cannot_write_text(path_from_utf8(file), saved.error()));
    return {};
}

namespace {

std::optional<UserListing> kept_listing_from(const nlohmann::ordered_json& j) {
    if (!j.is_object()) return std::nullopt;
    auto users = j.find("users"), admins = j.find("admins"), known = j.find("admins_known");
    if (users == j.end() || !users->is_array() || admins == j.end() || !admins->is_array() || known == j.end() ||
        !known->is_boolean())
        return std::nullopt;
    UserListing l;
    for (const auto& u : *users) {
        if (!u.is_object()) return std::nullopt;
        auto name = u.find("Username"), shown = u.find("DisplayName");
        if (name == u.end() || !name->is_string() || shown == u.end() || !shown->is_string()) return std::nullopt;
        l.users.push_back({name->get<std::string>(), shown->get<std::string>()});
    }
    for (const auto& a : *admins) {
        if (!a.is_string()) return std::nullopt;
        l.admins.insert(a.get<std::string>());
    }
    l.admins_known = known->get<bool>();
    return l;
}

}  // namespace

std::optional<UserListing> read_kept_listing(const std::string& file) {
    std::string text;
    if (!read_file(path_from_utf8(file), text) || !utf8_valid(text) || !json_nesting_within(text)) return std::nullopt;
    std::optional<nlohmann::ordered_json> doc = parse_json_bounded(text);
    return doc ? kept_listing_from(*doc) : std::nullopt;
}

bool AccountGroups::has(const std::string& username) const {
    for (const auto* group : {&jagex, &runelite})
        for (const UserEntry& e : *group)
            if (e.Username == username) return true;
    return false;
}

}  // namespace zorv
