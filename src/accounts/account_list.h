// Listing the local users that stand for game accounts, and the
// administrators that are never listed.
#pragma once

#include <future>
#include <optional>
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
    bool admins_known = false;  // the administrator listing succeeded (else admins is empty)
};
// The listing worker's job: both scripts, side by side. A failed
// administrator listing counts as no administrators (admins_known false); a
// failed user listing is the error.
Result<UserListing> list_users(CommandRunner& runner);

// The administrator listing started on a thread of its own (in turn, when
// the future is asked, where no thread can be had).
std::future<Result<AdminSet>> start_admin_listing(CommandRunner& runner);

// The last successful listing, kept for the next start: "last_listing.json"
// in the application-data folder.
std::string kept_listing_path(const std::string& appdata_dir);
// Replaces the file atomically; the error names the file and the reason.
Status save_kept_listing(const std::string& file, const UserListing& listing);
// The kept listing; none when there is no file or it cannot be read as one
// (a damaged file is left as it is and overwritten by the next listing).
std::optional<UserListing> read_kept_listing(const std::string& file);

inline bool operator==(const UserEntry& a, const UserEntry& b) {
    return a.Username == b.Username && a.DisplayName == b.DisplayName;
}

enum class AccountMode { Jagex, RuneLite };
struct AccountGroups {
    std::vector<UserEntry> jagex;
    std::vector<UserEntry> runelite;
    bool operator==(const AccountGroups&) const = default;
    bool has(const std::string& username) const;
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
