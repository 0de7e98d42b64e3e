#include "winsim/standin_ops.h"

#include <limits.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

#include "platform/command_runner.h"
#include "winsim/desktop.h"
#include "winsim/faults.h"
#include "winsim/launch_programs.h"
#include "winsim/local_accounts.h"
#include "winsim/logon.h"
#include "winsim/machine_store.h"
#include "winsim/reg_tool.h"

namespace winsim {

namespace fs = std::filesystem;

namespace {

// One op's answer: the fields of a success, or the error.
struct Answer {
    // A default Answer is a success without fields, which is what handlers mean by `return {};`.
    ojson fields = ojson::object();
    std::optional<AccountError> error;
};

Answer failed(const AccountError& e) { return {ojson::object(), e}; }
Answer ok(ojson fields) { return {std::move(fields), std::nullopt}; }

// The fault's name serves as the error id, so a simulated failure takes the same route to the
// caller as a real account error.
Answer fault_answer(const FaultKind& k) { return failed({k.message, k.exception, k.category, k.name}); }

// Gives an empty string for a field that is missing or not a string, so callers cannot tell those
// from empty text. Where the difference matters, optional_text is used.
std::string text_of(const ojson& req, const char* key) {
    auto it = req.find(key);
    return it != req.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<std::string> optional_text(const ojson& req, const char* key) {
    auto it = req.find(key);
    if (it == req.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

UserRef user_ref(const ojson& req) { return {text_of(req, "name"), text_of(req, "sid")}; }
GroupRef group_ref(const ojson& g) { return {text_of(g, "name"), text_of(g, "sid")}; }

// No password hash is sent; the stored hash only decides PasswordRequired, which is false for a
// user without one.
ojson user_json(const User& u) {
    return {{"Name", u.name},          {"FullName", u.full_name}, {"Description", u.description},
            {"Enabled", u.enabled},    {"SID", u.sid},            {"PasswordRequired", !u.password_hash.empty()}};
}

// Decided by the SID of the group found, so it holds whether the request gave a name or a SID. An
// unknown group gives false, leaving the caller's own lookup to report the error.
bool is_administrators(const Machine& m, const GroupRef& ref) {
    const Group* g = find_group(const_cast<Machine&>(m), ref);
    return g && g->sid == kAdministratorsSid;
}

// ---- local users and groups ------------------------------------------------

Answer list_users(const ojson&, Machine& m) {
    // Faults are tested before any work, here and in the other handlers, so a simulated failure
    // leaves the machine's accounts untouched.
    if (const FaultKind* f = fault_on("user-listing")) return fault_answer(*f);
    ojson users = ojson::array();
    for (const User* u : users_by_name(m)) users.push_back(user_json(*u));
    return ok({{"users", users}});
}

Answer get_user(const ojson& req, Machine& m) {
    const User* u = find_user(m, user_ref(req));
    if (!u) return failed(user_not_found(user_ref(req).text()));
    return ok({{"user", user_json(*u)}});
}

Answer new_user(const ojson& req, Machine& m) {
    // The password stays optional, so a request without one differs from one with an empty
    // password. The request says "disabled" while NewUser holds the opposite, so leaving the field
    // out creates an enabled user.
    NewUser nu{text_of(req, "name"), optional_text(req, "password"), text_of(req, "full_name"),
               text_of(req, "description"), !req.value("disabled", false)};
    std::string sid;
    if (auto e = create_local_user(m, nu, &sid)) return failed(*e);
    // Read back through the SID that create_local_user filled in, so the answer shows the user as
    // stored rather than as requested.
    return ok({{"user", user_json(*m.user_by_sid(sid))}});
}

Answer set_user(const ojson& req, Machine& m) {
    // Fields left out of the request stay nullopt, whereas an empty string is passed on as a
    // value.
    UserChanges c{optional_text(req, "full_name"), optional_text(req, "description"), optional_text(req, "password")};
    if (auto e = set_local_user(m, user_ref(req), c)) return failed(*e);
    return {};
}

Answer rename_user(const ojson& req, Machine& m) {
    if (const FaultKind* f = fault_on("rename-user")) return fault_answer(*f);
    if (auto e = rename_local_user(m, user_ref(req), text_of(req, "new_name"))) return failed(*e);
    return {};
}

Answer remove_user(const ojson& req, Machine& m) {
    if (const FaultKind* f = fault_on("remove-user")) return fault_answer(*f);
    if (auto e = remove_local_user(m, user_ref(req))) return failed(*e);
    return {};
}

Answer group_members(const ojson& req, Machine& m) {
    const GroupRef g = group_ref(req);
    if (is_administrators(m, g))
        if (const FaultKind* f = fault_on("admin-listing")) return fault_answer(*f);
    std::vector<Member> members;
    if (auto e = list_group_members(m, g, &members)) return failed(*e);
    ojson out = ojson::array();
    for (const Member& x : members)
        out.push_back({{"Name", x.name}, {"SID", x.sid}, {"ObjectClass", x.object_class}, {"PrincipalSource", x.source}});
    return ok({{"members", out}});
}

Answer winnt_members(const ojson& req, Machine& m) {
    const std::string group = text_of(req, "group");
    // The group arrives here as a bare name, so the reference has no SID; is_administrators still
    // compares the SID of the group it finds.
    if (is_administrators(m, GroupRef{group, {}}))
        if (const FaultKind* f = fault_on("admin-listing")) return fault_answer(*f);
    std::vector<std::string> paths;
    if (auto e = winnt_group_members(m, text_of(req, "computer"), group, &paths)) return failed(*e);
    return ok({{"paths", paths}});
}

Answer add_member(const ojson& req, Machine& m) {
    // The group is a nested object with its own name and SID; without it both are empty.
    const GroupRef g = group_ref(req.value("group", ojson::object()));
    const Group* group = find_group(m, g);
    // Only adding to the Users group can be made to fail here; additions to other groups go
    // straight on.
    if (group && group->sid == kUsersSid)
        if (const FaultKind* f = fault_on("add-to-users")) return fault_answer(*f);
    if (auto e = add_group_member(m, g, text_of(req, "member")))
        return failed(*e);
    return {};
}

AccountError not_translated() {
    return {"Some or all identity references could not be translated.", "IdentityNotMappedException",
            "NotSpecified", "IdentityNotMappedException"};
}

Answer translate_sid(const ojson& req, Machine& m) {
    std::optional<std::string> name = account_of_sid(m, text_of(req, "sid"));
    if (!name) return failed(not_translated());
    return ok({{"name", *name}});
}

Answer translate_name(const ojson& req, Machine& m) {
    std::optional<std::string> sid = sid_of_account(m, text_of(req, "name"));
    if (!sid) return failed(not_translated());
    return ok({{"sid", *sid}});
}

// ---- CIM, registry ---------------------------------------------------------

Answer cim_instances(const ojson& req, Machine& m) {
    // Folded so that the class name matches in any letter case.
    const std::string cls = fold_name(text_of(req, "class"));
    ojson out = ojson::array();
    if (cls == "win32_useraccount") {
        for (const User* u : users_by_name(m))
            out.push_back({{"Name", u->name}, {"SID", u->sid}, {"Domain", m.name}, {"Caption", m.name + "\\" + u->name},
                           {"FullName", u->full_name}, {"Description", u->description}, {"Disabled", !u->enabled},
                           {"LocalAccount", true}, {"AccountType", 512}, {"SIDType", 1},
                           {"Status", u->enabled ? "OK" : "Degraded"}});
    } else if (cls == "win32_userprofile") {
        for (const Profile& p : m.profiles)
            out.push_back({{"SID", p.sid}, {"LocalPath", p.path}, {"Loaded", false}, {"Special", false}});
    } else {
        return failed({"Invalid class ", "CimException", "MetadataError", "HRESULT 0x80041010"});
    }
    return ok({{"instances", out}});
}

Answer registry_key(const ojson& req, Machine& m) {
    std::optional<ojson> values = registry_key_values(m, text_of(req, "key"));
    // A missing key is a successful answer with "exists" false, not an error, so the caller
    // decides what its absence means.
    if (!values) return ok({{"exists", false}});
    return ok({{"exists", true}, {"values", *values}});
}

// ---- processes and the desktop ----------------------------------------------

std::string self_path() {
    char buf[PATH_MAX];
    // readlink writes no terminating zero, so the string is built from the returned length. If the
    // link cannot be read, the bare name "winsim" is used.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string("winsim");
}

// A console tool started by Start-Process runs in a window of its own: its
// output is nobody's.
void run_console_tool(const Started& s, bool wait) {
    zorv::Command c;
    c.program = self_path();
    // Runs this same executable again with the tool's name as its subcommand, followed by the
    // tool's own arguments.
    c.args = {s.tool};
    c.args.insert(c.args.end(), s.tool_args.begin(), s.tool_args.end());
    c.capture = false;
    std::unique_ptr<zorv::CommandRunner> runner = zorv::make_posix_runner();
    // With wait the call lasts until the tool ends; its result is dropped either way.
    if (wait) runner->run(c);
    else runner->start_detached(c);
}

// The Windows error goes with it, as the Win32Exception under the
// InvalidOperationException, so that the chain names it.
AccountError start_failure(const std::string& why) {
    return {"This command cannot be run due to the error: " + why, "InvalidOperationException", "InvalidOperation",
            "InvalidOperationException", windows_error_of(why)};
}

}  // namespace

// Stands outside the unnamed namespace so that other sources can name the file record_call appends
// to.
std::string powershell_calls_file() { return (fs::path(sandbox_dir()) / "powershell_calls.jsonl").string(); }

namespace {

using Op = std::function<Answer(const ojson&, Machine&)>;

// Built on the first call and shared afterwards. start-process is absent because run_standin_op
// handles it before looking here; an op added to this table runs with the session open.
const std::map<std::string, Op>& machine_ops() {
    static const std::map<std::string, Op> ops = {
        {"list-users", list_users},         {"get-user", get_user},
        {"new-user", new_user},             {"set-user", set_user},
        {"rename-user", rename_user},       {"remove-user", remove_user},
        {"group-members", group_members},   {"winnt-members", winnt_members},
        {"add-group-member", add_member},   {"translate-sid", translate_sid},
        {"translate-name", translate_name}, {"cim-instances", cim_instances},
        {"registry-key", registry_key},
        {"clipboard", [](const ojson& req, Machine&) {
             record_desktop_event({{"event", "clipboard"}, {"text", text_of(req, "text")}});
             return Answer{};
         }},
    };
    return ops;
}

// Appends the request's "call" value as one line, and does nothing when there is none. Both
// callers hold a MachineSession at that point.
void record_call(const ojson& req) {
    auto it = req.find("call");
    if (it == req.end()) return;
    std::ofstream out(powershell_calls_file(), std::ios::app | std::ios::binary);
    // Invalid UTF-8 is replaced rather than making dump throw, so odd text in a call cannot abort
    // the op.
    out << it->dump(-1, ' ', false, ojson::error_handler_t::replace) << "\n";
}

ToolResult answer(const Answer& a) {
    ojson out = a.fields;
    // Set after the fields are copied, so a handler's field could not override it.
    out["ok"] = !a.error;
    if (a.error)
        out["error"] = {{"message", a.error->message},
                        {"exception", a.error->exception},
                        {"category", a.error->category},
                        {"id", a.error->id}};
    // Present only for errors that carry a Windows error number, such as those from start_failure.
    if (a.error && a.error->native_error != 0) out["error"]["native_error"] = a.error->native_error;
    return {0, out.dump(-1, ' ', false, ojson::error_handler_t::replace) + "\n", {}};
}

// Start-Process: the machine's part under its lock, then a console tool
// outside it (the tool takes the lock itself).
ToolResult start_process_op(const ojson& req) {
    StartRequest r{text_of(req, "file"), text_of(req, "arguments"), text_of(req, "working_directory"),
                   optional_text(req, "user"), text_of(req, "password")};
    std::string why;
    std::optional<Started> s;
    {
        // This scope ends the session before the tool starts. With wait set, a session still open
        // would leave the tool waiting for the lock and this process waiting for the tool.
        MachineSession session;
        record_call(req);
        s = start_process(session.machine(), r, &why);
        // Reached for a failed start as well; the failure is reported only after the session has
        // closed.
        session.commit();
    }
    if (!s) return answer(failed(start_failure(why)));
    if (!s->tool.empty()) run_console_tool(*s, req.value("wait", false));
    Answer a;
    // The pid is left out when the start produced none, so the caller must not count on it.
    if (s->pid) a.fields["pid"] = *s->pid;
    return answer(a);
}

}  // namespace

ToolResult run_standin_op(std::istream& in) {
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ojson req = ojson::parse(text, nullptr, false);
    // Parsing without exceptions yields a discarded value for broken text; valid JSON that is not
    // an object, such as [1], is refused too.
    if (req.is_discarded() || !req.is_object()) return ToolResult::failure("winsim: ps-standin: the request is not a JSON object\n");
    const std::string op = text_of(req, "op");
    // Must come before the session below, since start_process_op opens and closes its own.
    if (op == "start-process") return start_process_op(req);
    auto it = machine_ops().find(op);
    if (it == machine_ops().end()) return ToolResult::failure("winsim: ps-standin: unknown op '" + op + "'\n");
    MachineSession session;
    // Recorded before the handler runs, so calls that end in an error are in the file as well. An
    // unknown op has already returned and leaves no record.
    record_call(req);
    Answer a = it->second(req, session.machine());
    session.commit();
    return answer(a);
}

}  // namespace winsim
