/*
 * Carries out lookups and changes of local accounts on the Machine in memory; saving the result is
 * left to the caller. Group membership is kept as SIDs, so names are resolved when a member is
 * added or listed, and a rename leaves the member lists alone. Functions that return an optional
 * AccountError give nullopt on success. Those that change the machine finish their checks first,
 * so a returned error leaves it as it was. The user and group pointers handed out lead into the
 * machine's own lists and hold only until those lists grow or shrink.
 */
#include "winsim/local_accounts.h"

#include <algorithm>

#include "accounts/account_names.h"
#include "winsim/sha256.h"

namespace winsim {

namespace {

// The brace lists here and below fill AccountError by position: message, exception, category, id.
AccountError invalid_name(const std::string& name) {
    return {"The name " + name + " is not valid.", "InvalidNameException", "InvalidArgument", "InvalidName"};
}

AccountError name_in_use(const std::string& name) {
    return {"The name " + name + " is already in use.", "NameInUseException", "ResourceExists", "NameInUse"};
}

AccountError group_not_found(const std::string& name) {
    return {"Group " + name + " was not found.", "GroupNotFoundException", "ObjectNotFound", "GroupNotFound"};
}

// A name Windows accepts for a user: its rules, and not empty.
bool valid_user_name(const std::string& name) {
    return !name.empty() && !zorv::windows_name_problem(name);
}

bool group_named(const Machine& m, const std::string& name) {
    for (const Group& g : m.groups)
        if (fold_name(g.name) == fold_name(name)) return true;
    return false;
}

// "ZORV-PC\bob" -> "bob" when the prefix is this machine (or BUILTIN for a
// group); the name unchanged otherwise.
std::string local_part(const Machine& m, const std::string& name) {
    const size_t bs = name.find('\\');
    if (bs == std::string::npos) return name;
    // A lone dot also stands for this machine, so ".\bob" gives "bob". "DOMAIN\bob" comes back
    // whole on ZORV-PC, which keeps a domain account from being taken for the local bob.
    const std::string domain = fold_name(name.substr(0, bs));
    if (domain == fold_name(m.name) || domain == "builtin" || domain == ".") return name.substr(bs + 1);
    return name;
}

}  // namespace

AccountError user_not_found(const std::string& name) {
    return {"User " + name + " was not found.", "UserNotFoundException", "ObjectNotFound", "UserNotFound"};
}

std::vector<const User*> users_by_name(const Machine& m) {
    std::vector<const User*> out;
    for (const User& u : m.users) out.push_back(&u);
    // Stable, so names that fold to the same key keep their creation order.
    std::stable_sort(out.begin(), out.end(),
                     [](const User* a, const User* b) { return fold_name(a->name) < fold_name(b->name); });
    return out;
}

User* find_user(Machine& m, const UserRef& ref) {
    // The name loses this machine's prefix first, so "ZORV-PC\bob" and "bob" find the same user on
    // ZORV-PC. A SID has to match exactly.
    if (ref.sid.empty()) return m.find_user(local_part(m, ref.name));
    for (User& u : m.users)
        if (u.sid == ref.sid) return &u;
    return nullptr;
}

std::optional<AccountError> create_local_user(Machine& m, const NewUser& nu, std::string* sid) {
    if (!valid_user_name(nu.name)) return invalid_name(nu.name);
    if (m.find_user(nu.name))
        return AccountError{"User " + nu.name + " already exists.", "UserExistsException", "ResourceExists",
                            "UserExists"};
    // Users and groups share one set of names, because sid_of_account resolves a bare name to a
    // user before it looks at the groups.
    if (group_named(m, nu.name))
        return AccountError{"The name " + nu.name + " is already in use as a group name.", "NameInUseException",
                            "ResourceExists", "NameInUse"};
    User u;
    u.name = nu.name;
    u.full_name = nu.full_name;
    u.description = nu.description;
    u.enabled = nu.enabled;
    // With next_rid at 1001 the SID is the machine SID plus "-1001", and the counter moves on to
    // 1002. The counter does not go back when a user is removed, so an old SID in a profile entry
    // does not come to mean a new user.
    u.sid = m.sid + "-" + std::to_string(m.next_rid++);
    // Without a password the hash stays empty, and logon_user refuses such an account whatever
    // password is given.
    if (nu.password) {
        u.salt = random_hex(16);
        u.password_hash = password_hash(*nu.password, u.salt);
    }
    m.users.push_back(u);
    if (sid) *sid = u.sid;
    return std::nullopt;
}

std::optional<AccountError> remove_local_user(Machine& m, const UserRef& ref) {
    User* u = find_user(m, ref);
    if (!u) return user_not_found(ref.text());
    // A copy, because u points into the list that is erased from below: the elements move during
    // the erase, and u->sid would no longer be the SID to compare with. The profile entry of the
    // SID is left in place.
    const std::string sid = u->sid;
    for (Group& g : m.groups) g.members.erase(std::remove(g.members.begin(), g.members.end(), sid), g.members.end());
    m.users.erase(std::remove_if(m.users.begin(), m.users.end(), [&](const User& x) { return x.sid == sid; }),
                  m.users.end());
    return std::nullopt;
}

std::optional<AccountError> rename_local_user(Machine& m, const UserRef& ref, const std::string& new_name) {
    User* u = find_user(m, ref);
    if (!u) return user_not_found(ref.text());
    // Finding the same user is allowed, so "bob" can become "Bob" although the two names fold
    // alike.
    if (const User* other = m.find_user(new_name); other && other != u) return name_in_use(new_name);
    if (group_named(m, new_name)) return name_in_use(new_name);
    if (!valid_user_name(new_name)) return invalid_name(new_name);
    // Windows names a process's owner from its SID: the account's processes
    // are listed under the new name from now on.
    for (auto& p : m.processes)
        if (p.is_object() && p.value("user", std::string()) == u->name) p["user"] = new_name;
    // Changed last, because the loop above recognises the account's processes by the old name.
    u->name = new_name;
    return std::nullopt;
}

std::optional<AccountError> set_local_user(Machine& m, const UserRef& ref, const UserChanges& c) {
    User* u = find_user(m, ref);
    if (!u) return user_not_found(ref.text());
    if (c.full_name) u->full_name = *c.full_name;
    if (c.description) u->description = *c.description;
    // Salt and hash change together, since logon_user hashes the given password with the stored
    // salt. A field left at nullopt keeps its value, while an empty full name or description
    // replaces the old one.
    if (c.password) {
        u->salt = random_hex(16);
        u->password_hash = password_hash(*c.password, u->salt);
    }
    return std::nullopt;
}

Group* find_group(Machine& m, const GroupRef& ref) {
    for (Group& g : m.groups)
        if (ref.sid.empty() ? fold_name(g.name) == fold_name(local_part(m, ref.name)) : g.sid == ref.sid) return &g;
    return nullptr;
}

std::optional<std::string> account_of_sid(const Machine& m, const std::string& sid) {
    // Groups come first and are all named under BUILTIN; users and domain accounts get their names
    // from account_name_of, whose empty result becomes nullopt here.
    for (const Group& g : m.groups)
        if (g.sid == sid) return "BUILTIN\\" + g.name;
    std::string name = m.account_name_of(sid);
    if (name.empty()) return std::nullopt;
    return name;
}

std::optional<std::string> sid_of_account(const Machine& m, const std::string& name) {
    const std::string local = local_part(m, name);
    if (const User* u = m.find_user(local)) return u->sid;
    for (const Group& g : m.groups)
        if (fold_name(g.name) == fold_name(local)) return g.sid;
    // Compared with the whole name, not the local part, because domain accounts are stored with
    // their prefix: "DOMAIN\name" matches, "name" alone does not.
    for (const DomainAccount& d : m.domain_accounts)
        if (fold_name(d.name) == fold_name(name)) return d.sid;
    return std::nullopt;
}

std::optional<AccountError> list_group_members(const Machine& m, const GroupRef& ref, std::vector<Member>* out) {
    // The cast only lets the one non-const find_group serve here too; the group is just read.
    const Group* g = find_group(const_cast<Machine&>(m), ref);
    if (!g) return group_not_found(ref.text());
    for (const std::string& sid : g->members) {
        // The first SID without an account ends the listing with an error. Members before it are
        // already in out, so the result has to be checked before out is used.
        std::optional<std::string> name = account_of_sid(m, sid);
        if (!name)
            return AccountError{"Failed to compare two elements in the array.", "InvalidOperationException",
                                "NotSpecified", "An unspecified error occurred."};
        const bool local = m.user_by_sid(sid) != nullptr;
        out->push_back({*name, sid, "User", local ? "Local" : "ActiveDirectory"});
    }
    return std::nullopt;
}

std::optional<AccountError> winnt_group_members(const Machine& m, const std::string& computer,
                                                const std::string& group, std::vector<std::string>* out) {
    if (fold_name(computer) != fold_name(m.name))
        return AccountError{"The network path was not found.", "COMException", "NotSpecified", "COMException"};
    // The empty SID makes find_group go by name.
    const Group* g = find_group(const_cast<Machine&>(m), GroupRef{group, {}});
    if (!g) return AccountError{"The group name could not be found.", "COMException", "NotSpecified", "COMException"};
    for (const std::string& sid : g->members) {
        if (const User* u = m.user_by_sid(sid)) {
            out->push_back("WinNT://WORKGROUP/" + m.name + "/" + u->name);
            continue;
        }
        std::optional<std::string> name = account_of_sid(m, sid);
        if (!name) {
            out->push_back("WinNT://" + sid);
            continue;
        }
        std::string path = *name;
        std::replace(path.begin(), path.end(), '\\', '/');
        out->push_back("WinNT://" + path);
    }
    return std::nullopt;
}

std::optional<AccountError> add_group_member(Machine& m, const GroupRef& group, const std::string& member) {
    Group* g = find_group(m, group);
    if (!g) return group_not_found(group.text());
    std::string sid;
    // Text that looks like a SID is taken as one only when it resolves to an account. Otherwise it
    // is tried as a name, and ends as PrincipalNotFound if that fails too, so an unknown SID is
    // not added.
    if (member.starts_with("S-1-") && account_of_sid(m, member)) sid = member;
    else if (std::optional<std::string> s = sid_of_account(m, member)) sid = *s;
    else
        return AccountError{"Principal " + member + " was not found.", "PrincipalNotFoundException", "ObjectNotFound",
                            "PrincipalNotFound"};
    // Compared as SIDs, so adding "bob" and then "ZORV-PC\bob" on that machine gives MemberExists
    // the second time.
    if (std::find(g->members.begin(), g->members.end(), sid) != g->members.end())
        return AccountError{*account_of_sid(m, sid) + " is already a member of group " + g->name + ".",
                            "MemberExistsException", "ResourceExists", "MemberExists"};
    g->members.push_back(sid);
    return std::nullopt;
}

}  // namespace winsim
