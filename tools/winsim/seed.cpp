/*
 * Builds the machine of a fresh sandbox, both as a Machine in memory and as folders and files on
 * the simulated drive. seed_machine makes the SID first, then the users, whose SIDs derive from
 * it, and then the groups, registry values and profiles that refer to those users. host_admin_name
 * supplies the administrator's name and keeps it apart from the other seeded names. A folder that
 * can't be created ends the seeding with an exception.
 */
#include "winsim/seed.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string_view>

#include "accounts/account_types.h"
#include "platform/win_paths.h"
#include "winsim/program_marker.h"
#include "winsim/sha256.h"

namespace winsim {

namespace fs = std::filesystem;

namespace {

struct DemoAccount {
    const char* name;
    const char* type;  // as the launcher stores it
};

// This table drives the users, the hidden sign-in entries, the stored account types and the
// RuneLite markers. A name added here belongs in kReservedNames too, or the host's user could
// clash with it.
constexpr DemoAccount kDemoAccounts[] = {
    {"main_iron", "Jagex"},
    {"pker_alt", "Jagex"},
    {"skiller01", "RuneLite"},
    {"Bank Mule", "RuneLite"},
};

constexpr const char* kUserListKey =
    "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\\SpecialAccounts\\UserList";

constexpr std::string_view kReservedNames[] = {"Guest", "DefaultAccount", "OldAccount", "Administrator",
                                               "main_iron", "pker_alt", "skiller01", "Bank Mule"};

// Three random numbers of nine or ten digits, up to the 32-bit maximum, tell one seeded machine's
// SIDs from another's.
std::string machine_sid() {
    std::random_device rd;
    std::uniform_int_distribution<unsigned long> d(100000000UL, 4294967295UL);
    return "S-1-5-21-" + std::to_string(d(rd)) + "-" + std::to_string(d(rd)) + "-" + std::to_string(d(rd));
}

// m.sid must be set already, as the user's SID is that plus the rid: rid 1001 gives one ending in
// "-1001". The caller advances next_rid.
User make_user(const Machine& m, const std::string& name, const std::string& full_name, int rid, bool enabled,
               const std::string& description = "") {
    User u;
    u.name = name;
    u.full_name = full_name;
    u.description = description;
    u.enabled = enabled;
    u.sid = m.sid + "-" + std::to_string(rid);
    // Each user has its own salt, so the shared demo password still gives different hashes.
    u.salt = random_hex(16);
    u.password_hash = password_hash(kDemoPassword, u.salt);
    return u;
}

void make_folder(const std::string& windows_path) {
    // A folder that is already there is no error, so parent and child folders can be made in any
    // order.
    std::error_code ec;
    fs::create_directories(zorv::host_path(windows_path), ec);
    if (ec) throw std::runtime_error("cannot create " + zorv::host_path(windows_path) + ": " + ec.message());
}

}  // namespace

std::string roaming_appdata_of(const std::string& user_name) {
    return "C:\\Users\\" + user_name + "\\AppData\\Roaming";
}

// Takes USER, then the password database, then cleans the name in steps: replace forbidden
// characters, shorten, trim the end, compare with the reserved names.
std::string host_admin_name() {
    std::string raw;
    if (const char* u = std::getenv("USER"); u && *u) raw = u;
    else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name) raw = pw->pw_name;
    // Windows user names: at most 20 characters, none of " / \ [ ] : ; | = , + * ? < > @
    // or control characters, not ending in a dot or space.
    std::string name;
    // Replacing rather than dropping keeps the length: "a:b" becomes "a_b". Bytes of 0x80 and
    // above pass, so UTF-8 letters survive.
    for (char c : raw) {
        if (std::string_view("\"/\\[]:;|=,+*?<>@").find(c) != std::string_view::npos ||
            static_cast<unsigned char>(c) < 0x20)
            c = '_';
        name += c;
    }
    // At most 20 characters, cut at a character boundary.
    size_t end = 0;
    // Counts characters, not bytes: each round takes a lead byte and its continuation bytes
    // (10xxxxxx). Twenty two-byte letters therefore keep all 40 bytes.
    for (int chars = 0; end < name.size() && chars < 20; ++chars) {
        ++end;
        while (end < name.size() && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) ++end;
    }
    // Trimming comes after the cut, because the cut itself can leave a dot or space at the end.
    name.resize(end);
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
    if (name.empty() || name.find_first_not_of(" .") == std::string::npos) return "Admin";
    // Letter case is ignored, so a host user called "guest" becomes "Admin".
    for (std::string_view reserved : kReservedNames)
        if (fold_name(name) == fold_name(std::string(reserved))) return "Admin";
    return name;
}

Machine seed_machine() {
    Machine m;
    m.name = kMachineName;
    m.sid = machine_sid();
    m.users.push_back(make_user(m, "Guest", "", 501, false, "Built-in account for guest access to the computer/domain"));
    m.users.push_back(make_user(m, "DefaultAccount", "", 503, false, "A user account managed by the system."));
    // The administrator gets 1001, the four demo accounts 1002 to 1005 and OldAccount 1006, which
    // leaves 1007 for the next new user.
    m.next_rid = 1001;
    const std::string admin = host_admin_name();
    m.users.push_back(make_user(m, admin, "", m.next_rid++, true));
    for (const DemoAccount& d : kDemoAccounts) m.users.push_back(make_user(m, d.name, d.name, m.next_rid++, true));
    m.users.push_back(make_user(m, "OldAccount", "OldAccount", m.next_rid++, false));

    // Relies on the order above: 0 is Guest, 1 DefaultAccount, 2 the administrator. The reference
    // stays valid because no user is added after this point.
    const User& admin_user = m.users[2];
    Group administrators{kAdministratorsSid, "Administrators", {admin_user.sid}};
    // Filled by the loop below with everyone but the two built-in accounts, so the disabled
    // OldAccount is a member as well.
    Group users{kUsersSid, "Users", {}};
    for (const User& u : m.users)
        if (u.sid != m.users[0].sid && u.sid != m.users[1].sid) users.members.push_back(u.sid);
    Group guests{kGuestsSid, "Guests", {m.users[0].sid}};
    Group system_managed{"S-1-5-32-581", "System Managed Accounts Group", {m.users[1].sid}};
    m.groups = {administrators, users, guests, system_managed};

    // The launcher hides the accounts it creates from the sign-in screen.
    ojson hidden = ojson::object();
    // The same type and data shape that reg add stores, so reg query can read these values and
    // shows 0x0.
    for (const DemoAccount& d : kDemoAccounts) hidden[d.name] = {{"type", "REG_DWORD"}, {"data", 0}};
    m.registry[kUserListKey] = std::move(hidden);

    // Guest and DefaultAccount get no profile. OldAccount is disabled but has one, like an account
    // that was once in use.
    for (const User& u : m.users) {
        if (!u.enabled && u.name != "OldAccount") continue;
        m.profiles.push_back({u.sid, "C:\\Users\\" + u.name});
        make_folder("C:\\Users\\" + u.name);
    }
    make_folder(roaming_appdata_of(admin));
    make_folder(zorv::windows_folder() + "\\System32");
    // The store sits in the administrator's roaming folder, so it must use the same name as the
    // user created above.
    zorv::AccountTypeStore store(zorv::host_path(roaming_appdata_of(admin) + "\\ZorvLauncher"));
    for (const DemoAccount& d : kDemoAccounts) store.save_account_type(d.name, d.type);

    // Installed programs: RuneLite for each demo RuneLite account (as the
    // per-user installation leaves it) and the Jagex Launcher at its path.
    for (const DemoAccount& d : kDemoAccounts)
        if (std::string_view(d.type) == "RuneLite")
            write_program_marker(zorv::host_path("C:\\Users\\" + std::string(d.name) +
                                                 "\\AppData\\Local\\RuneLite\\RuneLite.exe"),
                                 "RuneLite.exe");
    write_program_marker(zorv::host_path(kSeededJagexLauncher), "JagexLauncher.exe");
    return m;
}

}  // namespace winsim
