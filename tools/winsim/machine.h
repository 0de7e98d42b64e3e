// The simulated machine's state: local users, groups, registry values,
// profiles and processes, kept as one JSON file (machine.json) in the
// sandbox folder.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace winsim {

using ojson = nlohmann::ordered_json;

inline constexpr const char* kAdministratorsSid = "S-1-5-32-544";
inline constexpr const char* kUsersSid = "S-1-5-32-545";
inline constexpr const char* kGuestsSid = "S-1-5-32-546";

struct User {
    std::string name;
    std::string full_name;
    std::string description;
    bool enabled = true;
    std::string sid;
    std::string salt;           // hex
    std::string password_hash;  // password_hash(password, salt); empty: no password set
    // The Windows error a start with this user's credential fails with even
    // when the password is right (`winsim logon-refusal`); 0: none.
    int logon_refusal = 0;
};

struct Group {
    std::string sid;
    std::string name;
    std::vector<std::string> members;  // SIDs
};

// A principal of another authority (a domain) that a local group can hold.
struct DomainAccount {
    std::string sid;
    std::string name;  // "DOMAIN\name"
};

struct Profile {
    std::string sid;
    std::string path;  // Windows path, "C:\Users\<name>"
};

struct Machine {
    std::string name;  // computer name
    std::string sid;   // machine SID prefix, "S-1-5-21-a-b-c"
    int next_rid = 1001;
    std::vector<User> users;  // in creation order
    std::vector<Group> groups;
    std::vector<DomainAccount> domain_accounts;
    ojson registry = ojson::object();  // key path -> value name -> {"type", "data"}
    std::vector<Profile> profiles;
    ojson processes = ojson::array();
    // Folder attributes and permissions that attrib and icacls changed:
    // folded Windows path -> {"path", "attributes", "inheritance", "inherited", "explicit"}.
    ojson folders = ojson::object();
    // Requests to the desktop shell (ShellExecute): {"verb", "file", "params", "show"}.
    ojson shell_requests = ojson::array();
    long long bump_count = 0;  // touched only by the test-only "_bump" subcommand

    // Case-insensitive, as Windows compares account names.
    User* find_user(const std::string& name);
    const User* find_user(const std::string& name) const;
    const User* user_by_sid(const std::string& sid) const;
    Group* group(const std::string& sid);
    const Group* group(const std::string& sid) const;
    // "MACHINE\name", "DOMAIN\name", or nullptr-like empty for an unknown SID.
    std::string account_name_of(const std::string& sid) const;
    // The first enabled local user in Administrators: the sandbox's owner.
    const User* administrator() const;
};

ojson to_json(const Machine& m);
// Throws std::runtime_error naming what is wrong when j is not a machine.
Machine machine_from_json(const ojson& j);

// Lower-cases ASCII and every letter zorv::to_lower maps.
std::string fold_name(const std::string& s);

}  // namespace winsim
