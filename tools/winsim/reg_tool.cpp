/*
 * Carries out one `reg add`, `reg delete` or `reg query` command against the registry held in the
 * simulated machine, and answers in the style of reg.exe. run_reg checks the operation and parses
 * the rest into RegArgs before it opens a MachineSession, hands the machine to the matching
 * handler and commits. Keys are reduced to the short root form ("HKLM\...") on the way in and
 * spelled out again only for query output. registry_key_values is a read-only way in for callers
 * that already hold a machine.
 */
#include "winsim/reg_tool.h"

#include <cstdio>
#include <optional>
#include <string_view>

#include "accounts/sign_in_hiding.h"
#include "winsim/faults.h"
#include "winsim/machine.h"
#include "winsim/machine_store.h"

namespace winsim {

namespace {

constexpr const char* kDone = "The operation completed successfully.\r\n";
constexpr const char* kNotFound = "ERROR: The system was unable to find the specified registry key or value.\r\n";

std::string upper_ascii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

ToolResult syntax_error(const std::string& op) {
    return ToolResult::failure("ERROR: Invalid syntax.\r\nType \"REG " + upper_ascii(op) + " /?\" for usage.\r\n");
}

// "HKEY_LOCAL_MACHINE\Software\..." -> "HKLM\Software\..."; empty when the
// root is not one of the five.
std::string short_key(const std::string& key) {
    static constexpr std::pair<std::string_view, std::string_view> kRoots[] = {
        {"HKEY_LOCAL_MACHINE", "HKLM"}, {"HKEY_CURRENT_USER", "HKCU"}, {"HKEY_CLASSES_ROOT", "HKCR"},
        {"HKEY_USERS", "HKU"},          {"HKEY_CURRENT_CONFIG", "HKCC"},
    };
    // The root is compared as a whole word: "hklm\Software\" splits into "HKLM" and "\Software\"
    // and comes back as "HKLM\Software". A key without a backslash is all root.
    size_t bs = key.find('\\');
    std::string root = upper_ascii(key.substr(0, bs));
    std::string rest = bs == std::string::npos ? "" : key.substr(bs);
    while (rest.size() > 1 && rest.back() == '\\') rest.pop_back();
    for (auto [full, abbrev] : kRoots)
        if (root == full || root == abbrev) return std::string(abbrev) + rest;
    return {};
}

std::string long_key(const std::string& short_form) {
    static constexpr std::pair<std::string_view, std::string_view> kRoots[] = {
        {"HKLM", "HKEY_LOCAL_MACHINE"}, {"HKCU", "HKEY_CURRENT_USER"}, {"HKCR", "HKEY_CLASSES_ROOT"},
        {"HKU", "HKEY_USERS"},          {"HKCC", "HKEY_CURRENT_CONFIG"},
    };
    size_t bs = short_form.find('\\');
    // Compared exactly, because reg_query passes a key from short_key, whose root is already upper
    // case.
    std::string root = short_form.substr(0, bs);
    for (auto [abbrev, full] : kRoots)
        if (root == abbrev) return std::string(full) + (bs == std::string::npos ? "" : short_form.substr(bs));
    return short_form;
}

// The stored key and value names that match, letter case aside.
ojson* find_key(Machine& m, const std::string& key) {
    // Stored keys go through short_key too, so a state that spells its roots out still matches a
    // short key.
    for (auto it = m.registry.begin(); it != m.registry.end(); ++it)
        if (fold_name(short_key(it.key())) == fold_name(key)) return &it.value();
    return nullptr;
}

std::optional<std::string> find_value_name(const ojson& values, const std::string& name) {
    for (auto it = values.begin(); it != values.end(); ++it)
        if (fold_name(it.key()) == fold_name(name)) return it.key();
    return std::nullopt;
}

// The optionals keep "not given" apart from "given but empty", which the handlers need to refuse
// options that do not belong to their operation. When ok is false the other fields may be only
// partly filled.
struct RegArgs {
    std::string key;
    std::optional<std::string> value;
    std::optional<std::string> type;
    std::optional<std::string> data;
    bool force = false;
    bool ok = true;
};

RegArgs parse_args(const std::vector<std::string>& args) {
    RegArgs r;
    if (args.size() < 2) {
        r.ok = false;
        return r;
    }
    r.key = short_key(args[1]);
    if (r.key.empty()) r.ok = false;
    for (size_t i = 2; i < args.size() && r.ok; ++i) {
        std::string a = upper_ascii(args[i]);
        auto take = [&](std::optional<std::string>& into) {
            // An option given twice, or one that ends the line with no value after it, spoils the
            // whole command. Otherwise the next argument is consumed, whatever it looks like, and
            // the loop moves past it.
            if (into || i + 1 >= args.size()) r.ok = false;
            else into = args[++i];
        };
        if (a == "/V") take(r.value);
        else if (a == "/T") take(r.type);
        else if (a == "/D") take(r.data);
        else if (a == "/F") r.force = true;
        else if (a == "/REG:32" || a == "/REG:64") continue;
        else r.ok = false;
    }
    return r;
}

std::optional<ojson> typed_data(const std::string& type, const std::string& data) {
    if (type == "REG_DWORD") {
        try {
            size_t used = 0;
            // Base 0 lets the prefix choose the base, so "16" and "0x10" both give 16. Text
            // without a number throws and ends in the catch; "12abc" stops after two characters
            // and is refused by the length check.
            unsigned long long v = std::stoull(data, &used, 0);
            if (used != data.size() || v > 0xFFFFFFFFULL) return std::nullopt;
            return ojson(v);
        } catch (...) {
            return std::nullopt;
        }
    }
    if (type == "REG_SZ" || type == "REG_EXPAND_SZ") return ojson(data);
    return std::nullopt;
}

ToolResult reg_add(const RegArgs& a, Machine& m) {
    if (!a.value) return syntax_error("add");
    std::string type = upper_ascii(a.type.value_or("REG_SZ"));
    // Without /d a REG_DWORD becomes 0 and a string type becomes empty. The data is checked before
    // the key is looked up, so a bad value never leaves a new key behind.
    std::optional<ojson> data = typed_data(type, a.data.value_or(type == "REG_DWORD" ? "0" : ""));
    if (!data) return ToolResult::failure("ERROR: Invalid syntax.\r\nType \"REG ADD /?\" for usage.\r\n");
    ojson* values = find_key(m, a.key);
    if (!values) values = &(m.registry[a.key] = ojson::object());
    // A key created just above has no values, so the refusal below can only concern a key that was
    // there before.
    std::optional<std::string> existing = find_value_name(*values, *a.value);
    if (existing && !a.force)
        return ToolResult::failure("winsim: reg add without /f would ask before overwriting " + *existing + "\n");
    // The stored spelling wins: adding "name" over "Name" rewrites "Name", so no second entry
    // differing only in letter case appears.
    std::string name = existing.value_or(*a.value);
    (*values)[name] = {{"type", type}, {"data", *data}};
    return {0, kDone, {}};
}

ToolResult reg_delete(const RegArgs& a, Machine& m) {
    // Deletes a single value only: a command without /v, which would mean more than one value, or
    // without /f is a syntax error.
    if (!a.value || !a.force || a.type || a.data) return syntax_error("delete");
    ojson* values = find_key(m, a.key);
    if (!values) return ToolResult::failure(kNotFound);
    std::optional<std::string> name = find_value_name(*values, *a.value);
    if (!name) return ToolResult::failure(kNotFound);
    // The key itself stays, even when this was its last value.
    values->erase(*name);
    return {0, kDone, {}};
}

ToolResult reg_query(const RegArgs& a, Machine& m) {
    if (!a.value || a.force || a.type || a.data) return syntax_error("query");
    ojson* values = find_key(m, a.key);
    if (!values) return ToolResult::failure(kNotFound);
    std::optional<std::string> name = find_value_name(*values, *a.value);
    if (!name) return ToolResult::failure(kNotFound);
    const ojson& v = (*values)[*name];
    std::string type = v.value("type", "REG_SZ");
    std::string shown;
    if (v["data"].is_number_unsigned() || v["data"].is_number_integer()) {
        char buf[32];
        // Numbers are shown in lower-case hex without padding, so 255 prints as 0xff.
        std::snprintf(buf, sizeof buf, "0x%llx", v["data"].get<unsigned long long>());
        shown = buf;
    } else if (v["data"].is_string()) {
        shown = v["data"].get<std::string>();
    }
    return {0, "\r\n" + long_key(a.key) + "\r\n    " + *name + "    " + type + "    " + shown + "\r\n\r\n", {}};
}

}  // namespace

std::optional<ojson> registry_key_values(const Machine& m, const std::string& key) {
    const std::string k = short_key(key);
    if (k.empty()) return std::nullopt;
    static const std::string kProfileList = "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\";
    // The prefix ends in a backslash, so only keys below ProfileList are answered from the
    // profiles. A SID with no profile falls through to the stored registry.
    if (fold_name(k).starts_with(fold_name(kProfileList))) {
        const std::string sid = k.substr(kProfileList.size());
        for (const Profile& p : m.profiles)
            if (fold_name(p.sid) == fold_name(sid))
                return ojson{{"ProfileImagePath", {{"type", "REG_EXPAND_SZ"}, {"data", p.path}}}};
    }
    // The cast only satisfies find_key's signature; the values are read and returned as a copy.
    if (const ojson* values = find_key(const_cast<Machine&>(m), k)) return *values;
    return std::nullopt;
}

ToolResult run_reg(const std::vector<std::string>& args) {
    if (args.empty()) return ToolResult::failure("ERROR: Invalid syntax.\r\nType \"REG /?\" for usage.\r\n");
    std::string op = upper_ascii(args[0]);
    if (op != "ADD" && op != "DELETE" && op != "QUERY")
        return ToolResult::failure("winsim: reg " + args[0] + " is not simulated\n");
    RegArgs a = parse_args(args);
    if (!a.ok) return syntax_error(args[0]);
    MachineSession session;
    // The simulated failure applies to adding under this one key, and returns before anything is
    // changed or committed.
    if (op == "ADD" && fold_name(a.key) == fold_name(short_key(zorv::kSignInHidingKey)))
        if (std::optional<ToolResult> f = active_fault("hide-user")) return *f;
    ToolResult r = op == "ADD" ? reg_add(a, session.machine())
                 : op == "DELETE" ? reg_delete(a, session.machine())
                                  : reg_query(a, session.machine());
    session.commit();
    return r;
}

}  // namespace winsim
