/*
 * Checks a user's credential against the machine state, words a refusal as Windows would, and sets
 * up the profile folder. Refusals travel as text: logon_user writes one, and windows_error_of
 * turns such a text back into its number. A refusal code set by the command is kept in the user's
 * record, so later logons meet it. Functions that are given a Machine change it in memory; the
 * caller's session must commit to keep a new profile entry.
 */
#include "winsim/logon.h"

#include <charconv>
#include <filesystem>
#include <map>
#include <stdexcept>

#include "platform/win_paths.h"
#include "winsim/machine_store.h"
#include "winsim/sha256.h"

namespace winsim {

namespace fs = std::filesystem;

namespace {

// Windows' own texts (English) of the errors the sandbox's starts give.
const std::map<int, std::string>& windows_errors() {
    static const std::map<int, std::string> texts = {
        {2, "The system cannot find the file specified."},
        {193, "%1 is not a valid Win32 application."},
        {267, "The directory name is invalid."},
        {1058, "The service cannot be started, either because it is disabled or because it has no enabled devices "
               "associated with it."},
        {1326, "The user name or password is incorrect."},
        {1327, "Account restrictions are preventing this user from signing in. For example: blank passwords aren't "
               "allowed, sign-in times are limited, or a policy restriction has been enforced."},
        {1330, "The password for this account has expired."},
        {1331, "The referenced account is currently disabled and may not be logged on to."},
        {1385, "Logon failure: the user has not been granted the requested logon type at this computer."},
        {1909, "The referenced account is currently locked out and may not be logged on to."},
    };
    return texts;
}

}  // namespace

std::string windows_error_text(int code) {
    auto it = windows_errors().find(code);
    return it == windows_errors().end() ? std::string() : it->second;
}

namespace {
constexpr std::string_view kUnknownError = "Unknown error ";
}  // namespace

int windows_error_of(const std::string& text) {
    // A known text must match in full. Otherwise the prefix logon_user writes is needed: "Unknown
    // error 5." gives 5, since from_chars stops at the full stop.
    for (const auto& [code, t] : windows_errors())
        if (t == text) return code;
    int code = 0;
    if (text.starts_with(kUnknownError))
        std::from_chars(text.data() + kUnknownError.size(), text.data() + text.size(), code);
    return code;
}

User* logon_user(Machine& m, const std::string& name, const std::string& password, std::string& why) {
    User* u = m.find_user(name);
    // An unknown name, a user with no password set and a wrong password all give 1326. This test
    // comes first, so a disabled account answers 1331 only to a caller who has its password.
    if (!u || u->password_hash.empty() || password_hash(password, u->salt) != u->password_hash) {
        why = windows_error_text(1326);
        return nullptr;
    }
    if (!u->enabled) {
        why = windows_error_text(1331);
        return nullptr;
    }
    if (u->logon_refusal != 0) {
        why = windows_error_text(u->logon_refusal);
        // A code outside the table, say 5, becomes "Unknown error 5.", which windows_error_of can
        // read back.
        if (why.empty()) why = std::string(kUnknownError) + std::to_string(u->logon_refusal) + ".";
        return nullptr;
    }
    return u;
}

ToolResult logon_refusal_command(const std::vector<std::string>& args) {
    int code = -1;
    if (args.size() == 2) {
        auto [end, ec] = std::from_chars(args[1].data(), args[1].data() + args[1].size(), code);
        // The whole argument must be a number: "12x" parses as 12 but stops early and is refused,
        // as is a negative code. The session opens after this, so a usage error neither locks nor
        // seeds the machine.
        if (ec != std::errc() || end != args[1].data() + args[1].size()) code = -1;
    }
    if (code < 0) return ToolResult::failure("usage: winsim logon-refusal NAME CODE   (CODE 0: none)\n");
    MachineSession session;
    User* u = session.machine().find_user(args[0]);
    if (!u) return ToolResult::failure("winsim: logon-refusal: no user named '" + args[0] + "'\n");
    u->logon_refusal = code;
    session.commit();
    return {};
}

std::string profile_path_of(const Machine& m, const std::string& sid) {
    for (const Profile& p : m.profiles)
        if (p.sid == sid) return p.path;
    return {};
}

std::string load_user_profile(Machine& m, const User& u) {
    // The entry is found by SID, so a user renamed from bob to rob keeps C:\Users\bob; the name
    // counts only on first use.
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
