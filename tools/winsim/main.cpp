// winsim: a simulated Windows machine for running the launcher off Windows.
// Called as `winsim <tool> <args...>` (the system runner turns `powershell`,
// `tasklist`, ... into that), or as `winsim reset | appdata | state`.
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text.h"
#include "winsim/client_commands.h"
#include "winsim/cmd_tool.h"
#include "winsim/desktop.h"
#include "winsim/faults.h"
#include "winsim/folder_tools.h"
#include "winsim/launch_programs.h"
#include "winsim/logon.h"
#include "winsim/machine_store.h"
#include "winsim/powershell.h"
#include "winsim/process_tools.h"
#include "winsim/ps_call_log.h"
#include "winsim/real_powershell.h"
#include "winsim/reg_tool.h"
#include "winsim/sandbox_commands.h"
#include "winsim/standin_ops.h"

namespace {

using winsim::ToolResult;

// Printed when no tool is named and after an unknown one. The tools that dispatch knows by a
// leading underscore have no line here.
constexpr const char* kUsage =
    "usage: winsim <tool> <arguments...>   a Windows tool: powershell, cmd (/c exit N), reg, attrib, icacls, explorer, tasklist, taskkill\n"
    "       winsim reset                    remove the sandbox's machine, so the next call seeds afresh\n"
    "       winsim appdata                  print the host path of the administrator's roaming AppData\n"
    "       winsim desktop                  print the host path of the administrator's Desktop folder\n"
    "       winsim admin                    print the administrator's user name\n"
    "       winsim state                    print the machine state\n"
    "       winsim fault set NAME | clear [NAME] | list   make a script fail on purpose (tests, checks)\n"
    "       winsim logon-refusal NAME CODE   starts as NAME fail with that Windows error (0: none)\n"
    "       winsim client start --user NAME --image FILE.exe   start a stand-in client, print its PID\n"
    "       winsim client list              one line per live stand-in client\n"
    "       winsim run PATH [ARGS...]       start an installed program of the simulated drive as the administrator\n"
    "       winsim shellexecute VERB FILE PARAMS SHOW   a desktop-shell request (recorded; taskkill is carried out)\n"
    "       winsim ps-engine                 say whether PowerShell scripts run in real PowerShell or are recognised\n"
    "       winsim ps-standin                a PowerShell stand-in's request (JSON on standard input)\n"
    "The sandbox folder is $ZORV_SANDBOX (default ~/.local/share/zorv-sandbox).\n";

// Windows tools the launcher uses that are not simulated yet.
constexpr std::string_view kPendingTools[] = {"net", "runas"};

// "PowerShell.exe" -> "powershell"
std::string tool_name(std::string_view s) {
    std::string n(s);
    // Lower-casing comes first so that ".EXE" is dropped too. A bare ".exe" is kept, since cutting
    // it would leave an empty name.
    for (char& c : n) c = zorv::ascii_lower(c);
    if (n.size() > 4 && n.ends_with(".exe")) n.resize(n.size() - 4);
    return n;
}

ToolResult dispatch(const std::string& tool, const std::vector<std::string>& args);

// Names are compared exactly, so tool must have gone through tool_name, as main sees to; args
// holds what follows the tool's name. tasklist and taskkill get their machine from a session
// opened here, the others are called without one.
ToolResult dispatch(const std::string& tool, const std::vector<std::string>& args) {
    if (tool == "powershell") return winsim::run_powershell(args, std::cin);
    if (tool == "reg") return winsim::run_reg(args);
    if (tool == "cmd") return winsim::run_cmd(args);
    if (tool == "fault") return winsim::fault_command(args);
    if (tool == "logon-refusal") return winsim::logon_refusal_command(args);
    if (tool == "attrib") return winsim::run_attrib(args);
    if (tool == "icacls") return winsim::run_icacls(args);
    if (tool == "explorer") return winsim::run_explorer(args);
    if (tool == "tasklist") {
        // The lock is held while listing, and nothing is committed; the session itself writes the
        // state file only when it has to seed it.
        winsim::MachineSession session;
        return winsim::run_tasklist(args, session.machine());
    }
    if (tool == "taskkill") {
        winsim::MachineSession session;
        winsim::ToolResult r = winsim::run_taskkill(args, session.machine());
        // Commits whatever exit code the tool gave, so what it changed before reporting a failure
        // is kept; an exception skips this. The lock is held from the load to here, so no other
        // session's change can fall in between and be overwritten.
        session.commit();
        return r;
    }
    if (tool == "client") return winsim::run_client_command(args);
    if (tool == "run") return winsim::run_program(args);
    // shell_execute is handed dispatch itself, so that a tool it calls goes through this same
    // table.
    if (tool == "shellexecute") return winsim::shell_execute(args, dispatch);
    if (tool == "ps-standin") {
        // A stand-in is a cmdlet inside its PowerShell on Windows: it ends
        // with it, and a PowerShell ended in its middle changes no more.
        const pid_t powershell = ::getppid();
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != powershell) return winsim::ToolResult::failure("winsim: its PowerShell has ended\n");
        return winsim::run_standin_op(std::cin);
    }
    if (tool == "ps-engine") return winsim::print_powershell_engine();
    if (tool == "reset") return winsim::reset_sandbox();
    if (tool == "appdata") return winsim::print_appdata();
    if (tool == "desktop") return winsim::print_desktop();
    if (tool == "admin") return winsim::print_admin_name();
    if (tool == "state") return winsim::print_state();
    if (tool == "_bump") return winsim::bump();
    if (tool == "_sha256") return winsim::sha256_of_stdin(std::cin);
    // Checked last, so that these names get their own message rather than the unknown-tool one
    // with the usage text.
    for (std::string_view pending : kPendingTools)
        if (tool == pending) return ToolResult::failure("winsim: " + tool + " is not simulated yet\n");
    return ToolResult::failure("winsim: unknown tool '" + tool + "'\n" + kUsage);
}

void write_all(std::FILE* f, const std::string& bytes) {
    // fwrite is given the length, so zero bytes inside the output are written as well. The flush
    // sends out what goes to stdout before main turns to stderr.
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fflush(f);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // Called through a link named after the tool, the tool is the program name.
    std::string self = argc > 0 ? std::string(argv[0]) : std::string("winsim");
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is kept.
    // "/opt/bin/TaskList" gives "tasklist".
    self = tool_name(self.substr(self.find_last_of('/') + 1));
    std::string tool;
    if (self != "winsim" && self != "winsim-test") {
        tool = self;
    } else if (!args.empty()) {
        // `winsim Reg.exe query X` gives the tool "reg" with query and X left as arguments, just
        // as a link named reg called with query X does.
        tool = tool_name(args.front());
        args.erase(args.begin());
    } else {
        write_all(stderr, kUsage);
        return 1;
    }
    // A function, so that run_logged can be handed the call before it has run. r is set when
    // dispatch returns, so an exception drops the tool's output and leaves the message alone.
    // Output is written after that, when a session opened in dispatch has released its lock, so a
    // slow reader of the output does not keep other calls waiting.
    const auto call = [&tool, &args] {
        ToolResult r;
        try {
            r = dispatch(tool, args);
        } catch (const std::exception& e) {
            r = ToolResult::failure(std::string("winsim: ") + e.what() + "\n");
        }
        write_all(stdout, r.out);
        write_all(stderr, r.err);
        return r.exit_code;
    };
    // Logging needs both the powershell tool and a log file from ps_call_log_file; otherwise the
    // call runs directly.
    if (tool == "powershell")
        if (std::optional<std::string> log = winsim::ps_call_log_file()) return winsim::run_logged(*log, call);
    return call();
}
