/*
 * Finds accounts in the machine state and turns the whole state into JSON and back. Groups and
 * profiles refer to accounts by SID, so the lookups by SID join the lists, while the lookup by
 * name ignores letter case. to_json and machine_from_json must agree on the keys: a field missing
 * from either does not survive a save and a load. The reader throws at the first thing wrong, so
 * it hands out no half-filled machine.
 */
#include "winsim/machine.h"

#include <stdexcept>

#include "platform/text.h"

namespace winsim {

std::string fold_name(const std::string& s) { return zorv::to_lower(s); }

User* Machine::find_user(const std::string& n) {
    // The cast to const Machine picks the const overload; without it this would call itself
    // without end. Dropping const from the result is allowed because the object was reached as
    // non-const.
    return const_cast<User*>(static_cast<const Machine*>(this)->find_user(n));
}

const User* Machine::find_user(const std::string& n) const {
    // Both sides are folded, so "BOB" finds "bob". The first match wins, and the pointer can go
    // stale once users are added or removed.
    std::string key = fold_name(n);
    for (const User& u : users)
        if (fold_name(u.name) == key) return &u;
    return nullptr;
}

const User* Machine::user_by_sid(const std::string& s) const {
    // SIDs are compared exactly, letter case included, unlike names.
    for (const User& u : users)
        if (u.sid == s) return &u;
    return nullptr;
}

Group* Machine::group(const std::string& s) {
    return const_cast<Group*>(static_cast<const Machine*>(this)->group(s));
}

const Group* Machine::group(const std::string& s) const {
    for (const Group& g : groups)
        if (g.sid == s) return &g;
    return nullptr;
}

std::string Machine::account_name_of(const std::string& s) const {
    // Local users come first and get the computer name in front, so bob on ZORV-PC gives
    // ZORV-PC\bob; a domain account's name is returned as stored. Groups are not searched, so a
    // group's SID gives empty unless an account has the same one.
    if (const User* u = user_by_sid(s)) return name + "\\" + u->name;
    for (const DomainAccount& d : domain_accounts)
        if (d.sid == s) return d.name;
    return {};
}

const User* Machine::administrator() const {
    const Group* admins = group(kAdministratorsSid);
    if (!admins) return nullptr;
    // The order of the group's member list decides, not that of users. A member that is disabled,
    // or whose SID belongs to no local user, such as a domain account, is passed over.
    for (const std::string& member : admins->members)
        if (const User* u = user_by_sid(member); u && u->enabled) return u;
    return nullptr;
}

namespace {

const ojson& member(const ojson& j, const char* key, const char* what) {
    // find also gives end() for a value that is not an object, so a list entry of the wrong kind
    // is reported as lacking the first key asked for.
    auto it = j.find(key);
    if (it == j.end()) throw std::runtime_error(std::string(what) + " has no \"" + key + "\"");
    return *it;
}

std::string text(const ojson& j, const char* key, const char* what) {
    const ojson& v = member(j, key, what);
    if (!v.is_string()) throw std::runtime_error(std::string(what) + ": \"" + key + "\" is not text");
    return v.get<std::string>();
}

const ojson& array_of(const ojson& j, const char* key) {
    const ojson& v = member(j, key, "the machine");
    if (!v.is_array()) throw std::runtime_error(std::string("the machine: \"") + key + "\" is not a list");
    return v;
}

}  // namespace

ojson to_json(const Machine& m) {
    ojson j;
    j["machine_name"] = m.name;
    j["machine_sid"] = m.sid;
    j["next_rid"] = m.next_rid;
    ojson users = ojson::array();
    for (const User& u : m.users) {
        // A braced list of pairs that each start with a string becomes a JSON object, and
        // ordered_json keeps the pairs in this order, so equal states render to equal text.
        users.push_back({{"name", u.name},
                         {"full_name", u.full_name},
                         {"description", u.description},
                         {"enabled", u.enabled},
                         {"sid", u.sid},
                         {"salt", u.salt},
                         {"password_hash", u.password_hash}});
        // Written only when set; machine_from_json takes a missing key as 0.
        if (u.logon_refusal != 0) users.back()["logon_refusal"] = u.logon_refusal;
    }
    j["users"] = std::move(users);
    ojson groups = ojson::array();
    for (const Group& g : m.groups) groups.push_back({{"sid", g.sid}, {"name", g.name}, {"members", g.members}});
    j["groups"] = std::move(groups);
    ojson domain = ojson::array();
    for (const DomainAccount& d : m.domain_accounts) domain.push_back({{"sid", d.sid}, {"name", d.name}});
    j["domain_accounts"] = std::move(domain);
    j["registry"] = m.registry;
    ojson profiles = ojson::array();
    for (const Profile& p : m.profiles) profiles.push_back({{"sid", p.sid}, {"path", p.path}});
    j["profiles"] = std::move(profiles);
    j["processes"] = m.processes;
    j["folders"] = m.folders;
    j["shell_requests"] = m.shell_requests;
    j["bump_count"] = m.bump_count;
    return j;
}

Machine machine_from_json(const ojson& j) {
    if (!j.is_object()) throw std::runtime_error("the machine state is not a JSON object");
    Machine m;
    m.name = text(j, "machine_name", "the machine");
    m.sid = text(j, "machine_sid", "the machine");
    const ojson& rid = member(j, "next_rid", "the machine");
    // The JSON value must be an integer: 1001 passes, 1001.0 and "1001" do not.
    if (!rid.is_number_integer()) throw std::runtime_error("the machine: \"next_rid\" is not a number");
    m.next_rid = rid.get<int>();
    for (const ojson& u : array_of(j, "users")) {
        User user;
        user.name = text(u, "name", "a user");
        user.full_name = text(u, "full_name", "a user");
        user.description = text(u, "description", "a user");
        const ojson& en = member(u, "enabled", "a user");
        if (!en.is_boolean()) throw std::runtime_error("a user: \"enabled\" is not true or false");
        user.enabled = en.get<bool>();
        user.sid = text(u, "sid", "a user");
        user.salt = text(u, "salt", "a user");
        user.password_hash = text(u, "password_hash", "a user");
        if (auto r = u.find("logon_refusal"); r != u.end()) {
            if (!r->is_number_integer()) throw std::runtime_error("a user: \"logon_refusal\" is not a number");
            user.logon_refusal = r->get<int>();
        }
        m.users.push_back(std::move(user));
    }
    for (const ojson& g : array_of(j, "groups")) {
        Group group;
        group.sid = text(g, "sid", "a group");
        group.name = text(g, "name", "a group");
        const ojson& members = member(g, "members", "a group");
        if (!members.is_array()) throw std::runtime_error("a group: \"members\" is not a list");
        for (const ojson& s : members) {
            if (!s.is_string()) throw std::runtime_error("a group: a member is not a SID");
            group.members.push_back(s.get<std::string>());
        }
        m.groups.push_back(std::move(group));
    }
    for (const ojson& d : array_of(j, "domain_accounts"))
        m.domain_accounts.push_back({text(d, "sid", "a domain account"), text(d, "name", "a domain account")});
    m.registry = member(j, "registry", "the machine");
    // The outer kind alone is checked, here and for processes, folders and shell_requests; their
    // contents are kept as they stand.
    if (!m.registry.is_object()) throw std::runtime_error("the machine: \"registry\" is not an object");
    for (const ojson& p : array_of(j, "profiles"))
        m.profiles.push_back({text(p, "sid", "a profile"), text(p, "path", "a profile")});
    m.processes = array_of(j, "processes");
    // Absent in state files from before folder permissions were kept.
    if (auto it = j.find("folders"); it != j.end()) {
        if (!it->is_object()) throw std::runtime_error("the machine: \"folders\" is not an object");
        m.folders = *it;
    }
    // Optional too: without the key the list stays empty.
    if (auto it = j.find("shell_requests"); it != j.end()) {
        if (!it->is_array()) throw std::runtime_error("the machine: \"shell_requests\" is not a list");
        m.shell_requests = *it;
    }
    const ojson& bumps = member(j, "bump_count", "the machine");
    if (!bumps.is_number_integer()) throw std::runtime_error("the machine: \"bump_count\" is not a number");
    m.bump_count = bumps.get<long long>();
    return m;
}

}  // namespace winsim
