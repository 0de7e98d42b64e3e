#include "winsim/faults.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>

#include "platform/file_io.h"
#include "winsim/machine_store.h"

namespace winsim {

namespace fs = std::filesystem;

namespace {

std::string faults_file() { return (fs::path(sandbox_dir()) / "faults").string(); }

// A file that cannot be read counts as "no switches on", which is also how write_switches leaves
// things after the last switch goes. Names are not checked against the table here.
std::vector<std::string> read_switches() {
    std::string text;
    if (!zorv::read_file(faults_file(), text)) return {};
    std::vector<std::string> names;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) names.push_back(line);
    return names;
}

void write_switches(const std::vector<std::string>& names) {
    if (names.empty()) {
        std::error_code ec;
        fs::remove(faults_file(), ec);
        return;
    }
    std::string text;
    for (const std::string& n : names) text += n + "\n";
    if (zorv::Status saved = zorv::save_file_atomically(faults_file(), text); !saved)
        throw std::runtime_error(zorv::cannot_write_text(faults_file(), saved.error()));
}

// The match is exact, letter case included. The pointer leads into the static table of
// fault_kinds, so it stays valid after the call.
const FaultKind* kind_named(const std::string& name) {
    for (const FaultKind& k : fault_kinds())
        if (k.name == name) return &k;
    return nullptr;
}

std::string known_list() {
    std::string out;
    for (const FaultKind& k : fault_kinds()) out += "  " + k.name + "  " + k.what + "\n";
    return out;
}

}  // namespace

const std::vector<FaultKind>& fault_kinds() {
    static const std::vector<FaultKind> kinds = {
        {"admin-listing", "the Administrators member listing fails",
         "Get-LocalGroupMember : Failed to compare two elements in the array.\r\n"
         "At line:1 char:1\r\n"
         "+ Get-LocalGroupMember -SID 'S-1-5-32-544' | ForEach-Object { $_.Name } ...\r\n"
         "    + CategoryInfo          : NotSpecified: (:) [Get-LocalGroupMember], InvalidOperationException\r\n"
         "    + FullyQualifiedErrorId : An unspecified error occurred.,"
         "Microsoft.PowerShell.Commands.GetLocalGroupMemberCommand\r\n",
         "Failed to compare two elements in the array.", "InvalidOperationException", "NotSpecified"},
        {"user-listing", "the local user listings fail",
         "Get-LocalUser : The RPC server is unavailable.\r\n"
         "    + CategoryInfo          : NotSpecified: (:) [Get-LocalUser], RpcException\r\n"
         "    + FullyQualifiedErrorId : An unspecified error occurred.,"
         "Microsoft.PowerShell.Commands.GetLocalUserCommand\r\n",
         "The RPC server is unavailable.", "RpcException", "NotSpecified"},
        {"remove-user", "removing a local user fails",
         "Remove-LocalUser : Access denied.\r\n"
         "    + CategoryInfo          : PermissionDenied: (:) [Remove-LocalUser], AccessDeniedException\r\n"
         "    + FullyQualifiedErrorId : AccessDenied,Microsoft.PowerShell.Commands.RemoveLocalUserCommand\r\n",
         "Access denied.", "AccessDeniedException", "PermissionDenied"},
        {"add-to-users", "adding a new user to the group Users fails (the user is made)",
         "Add-LocalGroupMember : Access denied.\r\n"
         "    + CategoryInfo          : PermissionDenied: (:) [Add-LocalGroupMember], AccessDeniedException\r\n"
         "    + FullyQualifiedErrorId : AccessDenied,Microsoft.PowerShell.Commands.AddLocalGroupMemberCommand\r\n",
         "Access denied.", "AccessDeniedException", "PermissionDenied"},
        {"hide-user", "reg add of a sign-in hiding value fails (policy)", "ERROR: Access is denied.\r\n",
         "Access is denied.", "", ""},
        {"powershell-silent", "PowerShell prints nothing and exits 0 (as Wine's powershell.exe does)", "", "", "", ""},
        {"constrained-language", "PowerShell runs in Constrained Language Mode", "", "", "", ""},
        {"rename-user", "renaming a local user fails",
         "Rename-LocalUser : Access denied.\r\n"
         "    + CategoryInfo          : PermissionDenied: (:) [Rename-LocalUser], AccessDeniedException\r\n"
         "    + FullyQualifiedErrorId : AccessDenied,Microsoft.PowerShell.Commands.RenameLocalUserCommand\r\n",
         "Access denied.", "AccessDeniedException", "PermissionDenied"},
    };
    return kinds;
}

const FaultKind* fault_on(const std::string& fault) {
    const FaultKind* k = kind_named(fault);
    if (!k) return nullptr;
    std::vector<std::string> on = read_switches();
    if (std::find(on.begin(), on.end(), fault) == on.end()) return nullptr;
    return k;
}

std::optional<ToolResult> active_fault(const std::string& fault) {
    if (const FaultKind* k = fault_on(fault)) return ToolResult::failure(k->error);
    return std::nullopt;
}

ToolResult fault_command(const std::vector<std::string>& args) {
    const std::string usage =
        "usage: winsim fault set NAME | clear [NAME] | list\nfault switches:\n" + known_list();
    if (args.empty()) return ToolResult::failure(usage);
    // Taken before the read and held until the return, so two commands running at once cannot
    // overwrite each other's change.
    SandboxLock lock;
    std::vector<std::string> on = read_switches();
    const std::string& verb = args[0];
    if (verb == "list" && args.size() == 1) {
        std::string out;
        for (const std::string& n : on) out += n + "\n";
        return {0, out, {}};
    }
    if (verb == "set" && args.size() == 2) {
        if (!kind_named(args[1])) return ToolResult::failure("winsim: no fault switch '" + args[1] + "'\n" + usage);
        // Setting a switch twice keeps one line: with "admin-listing" on, setting "remove-user"
        // writes both names, and setting it again writes the same two.
        if (std::find(on.begin(), on.end(), args[1]) == on.end()) on.push_back(args[1]);
        write_switches(on);
        return {0, "fault " + args[1] + " set\n", {}};
    }
    if (verb == "clear" && args.size() <= 2) {
        // With a name only that switch goes off; without one they all do. Clearing a known switch
        // that is already off still succeeds.
        if (args.size() == 2) {
            if (!kind_named(args[1])) return ToolResult::failure("winsim: no fault switch '" + args[1] + "'\n" + usage);
            on.erase(std::remove(on.begin(), on.end(), args[1]), on.end());
        } else {
            on.clear();
        }
        write_switches(on);
        return {0, "faults cleared\n", {}};
    }
    return ToolResult::failure(usage);
}

}  // namespace winsim
