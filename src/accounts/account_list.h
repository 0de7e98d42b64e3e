// Listing the local users that stand for game accounts, and the
// administrators that are never listed.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "core/result.h"
#include "platform/command_runner.h"
#include "platform/text.h"

namespace zorv {

struct UserEntry {
    std::string Username;
    std::string DisplayName;
};

using AdminSet = std::set<std::string>;  // lower-cased short names

// The two listing scripts, exactly as sent (ps_interpreter_command, output as UTF-8).
std::string list_users_script();
std::string admin_members_script();

// Parses the user listing (trimmed UTF-8 text, invalid bytes dropped). An
// empty text is no users; a single object is a one-element list. Anything
// else is an error with a readable message.
Result<std::vector<UserEntry>> parse_user_listing(const std::string& bytes);
// Parses the member listing (strict UTF-8): a string or an array of strings,
// each reduced to the text after its last backslash and lower-cased.
Result<AdminSet> parse_admin_listing(const std::string& bytes);

// Runs the administrator listing; the error says what failed (the command
// or the parse).
Result<AdminSet> load_admin_users(CommandRunner& runner);
// The same, with an empty set on any failure.
AdminSet get_admin_users(CommandRunner& runner);

struct UserListing {
    std::vector<UserEntry> users;
    AdminSet admins;
};
// The listing worker's job: both scripts, one after the other. A failed
// administrator listing counts as no administrators; a failed user listing
// is the error.
Result<UserListing> list_users(CommandRunner& runner);

enum class AccountMode { Jagex, RuneLite };
struct AccountGroups {
    std::vector<UserEntry> jagex;
    std::vector<UserEntry> runelite;
};
// Skips entries without a user name and those whose user or display name is
// an administrator's; type_of(username) gives "Jagex" or "RuneLite".
template <class TypeOf>
AccountGroups group_accounts(const std::vector<UserEntry>& users, const AdminSet& admins, TypeOf&& type_of) {
    AccountGroups g;
    for (const UserEntry& u : users) {
        if (u.Username.empty()) continue;
        if (admins.count(to_lower(u.Username)) || admins.count(to_lower(u.DisplayName))) continue;
        if (type_of(u.Username) == "Jagex") g.jagex.push_back(u);
        else g.runelite.push_back(u);
    }
    return g;
}

}  // namespace zorv
