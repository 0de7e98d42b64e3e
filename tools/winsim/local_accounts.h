// The machine's rules for local users and groups, as the local accounts
// commands of Windows apply them. Both ways of answering a script use them:
// the recognised scripts (account_scripts.cpp, ...) and the PowerShell
// stand-ins (standin_ops.cpp), so that each rule lives here only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "winsim/machine.h"

namespace winsim {

// An error as the local accounts commands raise it: the message, the
// exception's type name, PowerShell's error category and the error id.
struct AccountError {
    std::string message;
    std::string exception;  // "UserNotFoundException"
    std::string category;   // "ObjectNotFound"
    std::string id;         // "UserNotFound"
    int native_error = 0;   // the Windows error behind it, when one is (a refused start)
};

// A user as the caller names it: by name, or by SID when sid is set.
struct UserRef {
    std::string name;
    std::string sid;
    std::string text() const { return sid.empty() ? name : sid; }
};

AccountError user_not_found(const std::string& name);

// The users, in name order (letter case aside), as Get-LocalUser lists them.
std::vector<const User*> users_by_name(const Machine& m);
User* find_user(Machine& m, const UserRef& ref);

struct NewUser {
    std::string name;
    std::optional<std::string> password;  // nullopt: no password (-NoPassword)
    std::string full_name;
    std::string description;
    bool enabled = true;
};
// Creates the user (not yet in any group); the new user's SID, or the error.
std::optional<AccountError> create_local_user(Machine& m, const NewUser& nu, std::string* sid);

std::optional<AccountError> remove_local_user(Machine& m, const UserRef& ref);
// The SID stays, so the profile list still leads to the user's folder.
std::optional<AccountError> rename_local_user(Machine& m, const UserRef& ref, const std::string& new_name);

struct UserChanges {
    std::optional<std::string> full_name;
    std::optional<std::string> description;
    std::optional<std::string> password;
};
std::optional<AccountError> set_local_user(Machine& m, const UserRef& ref, const UserChanges& c);

// A group as the caller names it (by SID when sid is set).
struct GroupRef {
    std::string name;
    std::string sid;
    std::string text() const { return sid.empty() ? name : sid; }
};
Group* find_group(Machine& m, const GroupRef& ref);

// A member of a local group as Get-LocalGroupMember lists it.
struct Member {
    std::string name;  // "ZORV-PC\bob", "DOMAIN\name"
    std::string sid;
    std::string object_class;  // "User", "Group"
    std::string source;        // "Local", "ActiveDirectory"
};
// Fails, as Get-LocalGroupMember does, when a member SID resolves to no
// account (an orphaned or Azure AD SID).
std::optional<AccountError> list_group_members(const Machine& m, const GroupRef& ref, std::vector<Member>* out);
// The members' ADsPaths as the WinNT provider gives them:
// "WinNT://WORKGROUP/ZORV-PC/bob", "WinNT://DOMAIN/name", or "WinNT://S-1-..."
// for a SID that resolves to nothing.
std::optional<AccountError> winnt_group_members(const Machine& m, const std::string& computer,
                                                const std::string& group, std::vector<std::string>* out);
// A member named by account name ("bob", "ZORV-PC\bob") or SID.
std::optional<AccountError> add_group_member(Machine& m, const GroupRef& group, const std::string& member);

// "BUILTIN\Administrators", "ZORV-PC\bob", "DOMAIN\name"; nullopt when the
// SID resolves to no account.
std::optional<std::string> account_of_sid(const Machine& m, const std::string& sid);
// The SID of an account name ("bob", "ZORV-PC\bob", "BUILTIN\Users").
std::optional<std::string> sid_of_account(const Machine& m, const std::string& name);

}  // namespace winsim
