#include "winsim/sandbox_commands.h"

#include <filesystem>
#include <functional>
#include <iterator>
#include <string>

#include "platform/win_paths.h"
#include "platform/file_io.h"
#include "winsim/machine_store.h"
#include "winsim/process_table.h"
#include "winsim/seed.h"
#include "winsim/sha256.h"

namespace winsim {

namespace fs = std::filesystem;

namespace {

// What a sandbox holds besides its lock file: the state file, leftovers of
// its atomic replacement, and the simulated drives (one folder per letter).
bool is_sandbox_entry(const fs::directory_entry& e) {
    std::string name = e.path().filename().string();
    if (name == "machine.json" || name.starts_with("machine.json.tmp-") || name == "faults") return true;
    return name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z' && e.is_directory();
}

// The stand-in clients of the machine go with it. Read directly: the caller
// holds the sandbox lock already.
void end_live_clients() {
    std::string text;
    if (!zorv::read_file(machine_file(), text)) return;
    ojson j = ojson::parse(text, nullptr, false);
    if (j.is_discarded()) return;
    try {
        Machine m = machine_from_json(j);
        for (const SimProcess& p : live_processes(m)) end_process(m, p.pid);
    } catch (const std::exception&) {
        // A damaged state names no processes worth ending.
    }
}

}  // namespace

ToolResult reset_sandbox() {
    // The lock file stays: a waiting invocation holds it open, and a new lock
    // file would let two invocations in at once.
    SandboxLock lock;
    end_live_clients();
    ToolResult r;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(sandbox_dir(), ec)) {
        if (!is_sandbox_entry(e)) continue;
        std::error_code rm;
        fs::remove_all(e.path(), rm);
        if (rm) {
            r.exit_code = 1;
            r.err += "winsim: cannot remove " + e.path().string() + ": " + rm.message() + "\n";
        } else {
            r.out += "removed " + e.path().string() + "\n";
        }
    }
    if (ec) return ToolResult::failure("winsim: cannot read " + sandbox_dir() + ": " + ec.message() + "\n");
    if (r.out.empty() && r.exit_code == 0) r.out = "nothing to remove in " + sandbox_dir() + "\n";
    if (r.exit_code == 0) r.out += "the next call seeds a fresh machine\n";
    return r;
}

ToolResult print_admin_name() {
    MachineSession session;
    const User* admin = session.machine().administrator();
    if (!admin) return ToolResult::failure("winsim: the machine has no enabled administrator\n");
    return {0, admin->name + "\n", {}};
}

namespace {

// The host path of a folder of the administrator's, created when missing.
ToolResult print_admin_folder(const std::function<std::string(const User& admin)>& folder_of) {
    MachineSession session;
    const User* admin = session.machine().administrator();
    if (!admin) return ToolResult::failure("winsim: the machine has no enabled administrator\n");
    std::string path = zorv::host_path(folder_of(*admin));
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec) return ToolResult::failure("winsim: cannot create " + path + ": " + ec.message() + "\n");
    return {0, path + "\n", {}};
}

}  // namespace

ToolResult print_appdata() {
    return print_admin_folder([](const User& admin) { return roaming_appdata_of(admin.name); });
}

ToolResult print_desktop() {
    return print_admin_folder([](const User& admin) { return "C:\\Users\\" + admin.name + "\\Desktop"; });
}

ToolResult print_state() {
    MachineSession session;
    return {0, render_machine(session.machine()), {}};
}

ToolResult bump() {
    MachineSession session;
    long long n = ++session.machine().bump_count;
    session.commit();
    return {0, std::to_string(n) + "\n", {}};
}

ToolResult sha256_of_stdin(std::istream& in) {
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return {0, to_hex(sha256(data)) + "\n", {}};
}

}  // namespace winsim
