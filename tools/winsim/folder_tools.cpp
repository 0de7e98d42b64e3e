/*
 * Imitates attrib and icacls by editing one JSON record per folder in the machine state; the real
 * folder on the host is only checked for existence. Both tools open a MachineSession, look the
 * folder up through folder_record, change the record and commit. Principals are turned into SIDs
 * on the way in, and entries carry a display name for the way out. run_icacls edits a copy and
 * stores it back only when every argument has been accepted.
 */
#include "winsim/folder_tools.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "platform/utf8_path.h"
#include "platform/win_paths.h"
#include "winsim/machine_store.h"

namespace winsim {

namespace {

constexpr const char* kSystemSid = "S-1-5-18";
constexpr const char* kEveryoneSid = "S-1-1-0";

struct WellKnown {
    const char* sid;
    const char* name;
};
// Searched both ways: display_name goes from SID to name and resolve_principal from name to SID.
// Both look here before they turn to the machine's own groups and accounts.
constexpr WellKnown kWellKnown[] = {
    {kSystemSid, "NT AUTHORITY\\SYSTEM"},
    {kEveryoneSid, "Everyone"},
    {kAdministratorsSid, "BUILTIN\\Administrators"},
    {kUsersSid, "BUILTIN\\Users"},
    {"S-1-3-0", "CREATOR OWNER"},
};

// Falls back step by step: well-known name, local group, account, and at last the bare SID, so an
// entry whose account has no name can still be listed.
std::string display_name(const Machine& m, const std::string& sid) {
    for (const WellKnown& w : kWellKnown)
        if (sid == w.sid) return w.name;
    if (const Group* g = m.group(sid)) return "BUILTIN\\" + g->name;
    std::string n = m.account_name_of(sid);
    return n.empty() ? sid : n;
}

// The SID an icacls principal names: "*S-1-..." or an account name, with or
// without a "COMPUTER\" or "BUILTIN\" prefix.
std::optional<std::string> resolve_principal(const Machine& m, const std::string& principal) {
    // A starred SID is taken as it stands, without a check that anyone holds it: "*S-1-1-0" gives
    // "S-1-1-0".
    if (principal.size() > 1 && principal[0] == '*') {
        if (principal.compare(1, 2, "S-") != 0 && principal.compare(1, 2, "s-") != 0) return std::nullopt;
        return principal.substr(1);
    }
    const std::string folded = fold_name(principal);
    for (const WellKnown& w : kWellKnown) {
        std::string wn = fold_name(w.name);
        // A well-known name matches in full or by the part after its backslash, so "SYSTEM" finds
        // "NT AUTHORITY\SYSTEM". "Everyone" has no backslash and matches only as a whole.
        if (folded == wn || (wn.find('\\') != std::string::npos && folded == wn.substr(wn.find('\\') + 1)))
            return std::string(w.sid);
    }
    std::string name = principal;
    if (size_t slash = name.find('\\'); slash != std::string::npos) {
        std::string prefix = fold_name(name.substr(0, slash));
        // Only this machine's name, "." and "builtin" are accepted as a prefix. An account
        // qualified with another computer's name stays unresolved instead of matching a local
        // account of the same name.
        if (prefix != fold_name(m.name) && prefix != "." && prefix != "builtin") return std::nullopt;
        name = name.substr(slash + 1);
    }
    if (const User* u = m.find_user(name)) return u->sid;
    for (const Group& g : m.groups)
        if (fold_name(g.name) == fold_name(name)) return g.sid;
    return std::nullopt;
}

// Stops at three characters so that a drive root such as "C:\" keeps its separator, while
// "C:\Users\" becomes "C:\Users".
std::string trim_trailing_separators(std::string p) {
    while (p.size() > 3 && (p.back() == '\\' || p.back() == '/')) p.pop_back();
    return p;
}

bool folder_exists(const std::string& windows_path) {
    std::error_code ec;
    return std::filesystem::exists(zorv::path_from_utf8(zorv::host_path(windows_path)), ec);
}

// The display name is looked up once and stored beside the SID; the icacls listing prints the
// stored name.
ojson entry(const Machine& m, const std::string& sid, const std::string& rights) {
    return {{"sid", sid}, {"name", display_name(m, sid)}, {"rights", rights}};
}

std::string processed(const std::string& path, bool ok) {
    if (ok) return "processed file: " + path + "\r\nSuccessfully processed 1 files; Failed processing 0 files\r\n";
    return "Successfully processed 0 files; Failed processing 1 files\r\n";
}

}  // namespace

// Returns a reference into the machine state, so edits through it change m at once, but keeping
// them is left to the caller's commit. The key is the folded, trimmed path, so "C:\Users\anna" and
// "C:\Users\anna\" share one record, whose "path" keeps the spelling of the first use.
ojson& folder_record(Machine& m, const std::string& windows_path) {
    const std::string path = trim_trailing_separators(windows_path);
    const std::string key = fold_name(path);
    auto it = m.folders.find(key);
    if (it != m.folders.end()) return *it;
    ojson rec;
    rec["path"] = path;
    rec["attributes"] = ojson::array();
    rec["inheritance"] = true;
    // What a folder under C:\Users inherits from it.
    rec["inherited"] = ojson::array({entry(m, kSystemSid, "(I)(OI)(CI)F"), entry(m, kAdministratorsSid, "(I)(OI)(CI)F"),
                                     entry(m, kUsersSid, "(I)(OI)(CI)RX"), entry(m, kEveryoneSid, "(I)(OI)(CI)RX")});
    rec["explicit"] = ojson::array();
    // Only a folder that is itself a profile folder gives its owner full control at the start; a
    // folder inside the profile does not.
    for (const Profile& p : m.profiles)
        if (fold_name(p.path) == key) rec["explicit"].push_back(entry(m, p.sid, "(OI)(CI)F"));
    m.folders[key] = std::move(rec);
    return m.folders[key];
}

ToolResult run_attrib(const std::vector<std::string>& args) {
    std::vector<std::string> changes;
    std::string path;
    for (const std::string& a : args) {
        // A change is exactly two characters, a sign and one of h, s, r or a in either case.
        // Anything else that does not start with "/" is taken as the path, and a second such word
        // is an error.
        if (a.size() == 2 && (a[0] == '+' || a[0] == '-') && std::string("hsraHSRA").find(a[1]) != std::string::npos)
            changes.push_back(a);
        else if (!a.empty() && a[0] == '/')
            continue;  // /S /D: subfolders are not simulated
        else if (path.empty())
            path = a;
        else
            return ToolResult::failure("Parameter format not correct - \"" + a + "\"\r\n");
    }
    if (path.empty()) return ToolResult::failure("winsim: attrib without a path is not simulated\n");
    MachineSession session;  // seeds a fresh sandbox, with its folders, first
    if (!folder_exists(path)) return {1, "File not found - " + path + "\r\n", {}};
    ojson& rec = folder_record(session.machine(), path);
    std::vector<std::string> attrs = rec["attributes"].get<std::vector<std::string>>();
    // Changes apply from left to right, and the letter is taken out before it is added, so none is
    // stored twice: "+h +H" leaves one H and "+h -h" leaves none.
    for (const std::string& c : changes) {
        std::string letter(1, static_cast<char>(std::toupper(static_cast<unsigned char>(c[1]))));
        attrs.erase(std::remove(attrs.begin(), attrs.end(), letter), attrs.end());
        if (c[0] == '+') attrs.push_back(letter);
    }
    std::sort(attrs.begin(), attrs.end());
    rec["attributes"] = attrs;
    // Commits for a plain query too, since folder_record may just have made the record.
    session.commit();
    if (!changes.empty()) return {};
    std::string shown;
    for (const std::string& a : attrs) shown += a;
    // Pads the letters to eight columns, so "HS" is followed by six blanks; the maximum keeps
    // resize from ever cutting letters off.
    shown.resize(std::max<size_t>(shown.size(), 8), ' ');
    return {0, "     " + shown + "     " + rec["path"].get<std::string>() + "\r\n", {}};
}

ToolResult run_icacls(const std::vector<std::string>& args) {
    if (args.empty()) return ToolResult::failure("winsim: icacls without a path\n");
    const std::string path = args[0];
    MachineSession session;
    if (!folder_exists(path)) return {2, {}, path + ": The system cannot find the file specified.\r\n" + processed(path, false)};
    Machine& m = session.machine();
    // Work on a copy: a failure anywhere changes nothing.
    ojson rec = folder_record(m, path);
    // Touches the explicit entries only; what the same SID has by inheritance stays.
    auto remove_sid = [&](const std::string& sid) {
        ojson kept = ojson::array();
        for (const ojson& e : rec["explicit"])
            if (e["sid"] != sid) kept.push_back(e);
        rec["explicit"] = std::move(kept);
    };
    // 1332 is the Windows error code ERROR_NONE_MAPPED, and the text is its message.
    auto bad = [&](const std::string& what) {
        return ToolResult{1332, {}, what + ": No mapping between account names and security IDs was done.\r\n" + processed(path, false)};
    };
    if (args.size() == 1) {
        std::string out;
        // The path stands before the first entry only. Later lines get as many blanks, so the
        // names line up: for "C:\a" that is five.
        std::string lead = rec["path"].get<std::string>() + " ";
        for (const char* part : {"explicit", "inherited"})
            for (const ojson& e : rec[part]) {
                out += lead + e["name"].get<std::string>() + ":" + e["rights"].get<std::string>() + "\r\n";
                lead = std::string(rec["path"].get<std::string>().size() + 1, ' ');
            }
        return {0, out + "\r\nSuccessfully processed 1 files; Failed processing 0 files\r\n", {}};
    }
    // Switches act on the copy in the order given, each seeing the result of those before it.
    for (size_t i = 1; i < args.size(); ++i) {
        std::string op = fold_name(args[i]);
        if (op == "/inheritance:r" || op == "/inheritance:d" || op == "/inheritance:e") {
            // "d" turns the inherited entries into explicit ones before the list is emptied below,
            // dropping the mark: "(I)(OI)(CI)F" becomes "(OI)(CI)F". "r" skips this step, so those
            // entries are lost.
            if (op == "/inheritance:d") {
                for (ojson e : rec["inherited"]) {
                    std::string r = e["rights"];
                    if (r.starts_with("(I)")) e["rights"] = r.substr(3);
                    rec["explicit"].push_back(e);
                }
            }
            rec["inheritance"] = op == "/inheritance:e";
            if (op != "/inheritance:e") rec["inherited"] = ojson::array();
        } else if (op == "/grant" || op == "/grant:r") {
            size_t k = i + 1;
            for (; k < args.size() && !args[k].starts_with("/"); ++k) {
                const std::string& g = args[k];
                // Splits at the first colon: "*S-1-1-0:(OI)(CI)RX" gives the principal "*S-1-1-0"
                // and the rights "(OI)(CI)RX", which are stored unchecked. A grant with nothing
                // after the colon is refused.
                size_t colon = g.find(':', g.starts_with("*") ? 1 : 0);
                if (colon == std::string::npos || colon + 1 >= g.size())
                    return {87, {}, "Invalid parameter \"" + g + "\"\r\n"};
                auto sid = resolve_principal(m, g.substr(0, colon));
                if (!sid) return bad(g.substr(0, colon));
                // "/grant:r" replaces the explicit entries of this SID, while plain "/grant" adds
                // one beside them.
                if (op == "/grant:r") remove_sid(*sid);
                rec["explicit"].push_back(entry(m, *sid, g.substr(colon + 1)));
            }
            if (k == i + 1) return {87, {}, "Invalid parameter \"" + args[i] + "\"\r\n"};
            // Steps back to the last argument used, because the loop's own ++i follows: with
            // "/grant" at 1 and one grant at 2, k ends at 3, i becomes 2 and the next round starts
            // at 3.
            i = k - 1;
        } else if (op == "/remove" || op == "/remove:g") {
            size_t k = i + 1;
            for (; k < args.size() && !args[k].starts_with("/"); ++k) {
                auto sid = resolve_principal(m, args[k]);
                if (!sid) return bad(args[k]);
                // Removing a principal that has no explicit entry is not an error.
                remove_sid(*sid);
            }
            if (k == i + 1) return {87, {}, "Invalid parameter \"" + args[i] + "\"\r\n"};
            i = k - 1;
        } else {
            return {87, {}, "Invalid parameter \"" + args[i] + "\"\r\n"};
        }
    }
    // The only place where the edited copy reaches the machine state; each error return above
    // leaves before it.
    folder_record(m, path) = rec;
    session.commit();
    return {0, processed(path, true), {}};
}

}  // namespace winsim
