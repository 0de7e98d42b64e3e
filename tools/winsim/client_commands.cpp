#include "winsim/client_commands.h"

#include "winsim/machine_store.h"
#include "winsim/process_table.h"

namespace winsim {

namespace {

constexpr const char* kClientUsage =
    "usage: winsim client start --user NAME --image FILE.exe   start a stand-in client, print its PID\n"
    "       winsim client list                                 one line per live client: PID, image, user\n";

ToolResult client_start(const std::vector<std::string>& args) {
    std::string user, image;
    for (size_t i = 1; i < args.size(); ++i) {
        // An option with no value after it fails this test and is reported as unknown: for "start
        // --user", i is 1 and i + 1 equals the size, 2.
        if ((args[i] == "--user" || args[i] == "--image") && i + 1 < args.size()) {
            (args[i] == "--user" ? user : image) = args[i + 1];
            ++i;
            continue;
        }
        return ToolResult::failure("winsim: client start: unknown argument '" + args[i] + "'\n" + kClientUsage);
    }
    if (user.empty() || image.empty())
        return ToolResult::failure(std::string("winsim: client start needs --user and --image\n") + kClientUsage);
    MachineSession session;
    std::string error;
    auto pid = start_client(session.machine(), user, image, &error);
    // Comes before the check of pid, so whatever a failed start changed in the machine is
    // committed too.
    session.commit();
    if (!pid) return ToolResult::failure("winsim: client start: " + error + "\n");
    return {0, std::to_string(*pid) + "\n", {}};
}

ToolResult client_list() {
    MachineSession session;
    std::string out;
    for (const SimProcess& p : live_processes(session.machine()))
        out += std::to_string(p.pid) + "\t" + p.image + "\t" + p.user + "\n";
    return {0, out, {}};
}

}  // namespace

ToolResult run_client_command(const std::vector<std::string>& args) {
    if (!args.empty() && args[0] == "start") return client_start(args);
    if (args.size() == 1 && args[0] == "list") return client_list();
    return ToolResult::failure(std::string("winsim: client: ") + (args.empty() ? "no subcommand" : "unknown subcommand '" + args[0] + "'") + "\n" + kClientUsage);
}

}  // namespace winsim
