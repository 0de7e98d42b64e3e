/*
 * Checks a user's credential and provides the profile folder a process of that user needs.
 * Launching code first calls logon_user, then passes the user it returns to load_user_profile,
 * which may add to the machine's profile list as well as to the simulated drive.
 */
#include "winsim/logon.h"

#include <filesystem>
#include <stdexcept>

#include "platform/win_paths.h"
#include "winsim/sha256.h"

namespace winsim {

namespace fs = std::filesystem;

User* logon_user(Machine& m, const std::string& name, const std::string& password, std::string& why) {
    User* u = m.find_user(name);
    // An unknown name, an account without a password and a wrong password give the same message.
    // That an account is disabled is told only once the password has matched.
    if (!u || u->password_hash.empty() || password_hash(password, u->salt) != u->password_hash) {
        why = "The user name or password is incorrect.";
        return nullptr;
    }
    if (!u->enabled) {
        why = "The referenced account is currently disabled and may not be logged on to.";
        return nullptr;
    }
    return u;
}

std::string profile_path_of(const Machine& m, const std::string& sid) {
    for (const Profile& p : m.profiles)
        if (p.sid == sid) return p.path;
    return {};
}

std::string load_user_profile(Machine& m, const User& u) {
    // Looked up by SID, so bob renamed to rob keeps "C:\Users\bob"; only a user without an entry
    // gets a folder named after the current name.
    std::string path = profile_path_of(m, u.sid);
    if (path.empty()) {
        path = "C:\\Users\\" + u.name;
        m.profiles.push_back({u.sid, path});
    }
    std::error_code ec;
    fs::create_directories(zorv::host_path(path + "\\AppData\\Local"), ec);
    fs::create_directories(zorv::host_path(path + "\\AppData\\Roaming"), ec);
    if (ec) throw std::runtime_error("cannot create the profile folder " + zorv::host_path(path) + ": " + ec.message());
    return path;
}

std::string start_process_error(const std::string& reason) {
    return "Start-Process : This command cannot be run due to the error: " + reason +
           "\r\n    + CategoryInfo          : InvalidOperation: (:) [Start-Process], InvalidOperationException"
           "\r\n    + FullyQualifiedErrorId : InvalidOperationException,Microsoft.PowerShell.Commands."
           "StartProcessCommand\r\n";
}

}  // namespace winsim
