// The system runner off Windows: the Windows tools, by bare name or by their
// full system path, resolve to the sandbox tool (winsim); everything else
// runs as given.
#include <limits.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string_view>

#include "platform/command_runner.h"
#include "platform/posix/sandbox_tool.h"
#include "platform/text.h"
#include "platform/win_paths.h"

namespace zorv {

namespace {

// "C:\..." (any drive letter).
bool is_drive_path(std::string_view p) {
    return p.size() >= 3 && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) && p[1] == ':' &&
           p[2] == '\\';
}

constexpr std::array<std::string_view, 10> kSandboxTools = {
    "powershell", "tasklist", "taskkill", "reg", "attrib", "icacls", "explorer", "cmd", "net", "runas",
};

// The sandbox's Windows folder, lower-cased, with its trailing backslash.
std::string windows_folder_prefix() { return to_lower(windows_folder()) + "\\"; }

// Where the tool lives under the Windows folder (lower case): PowerShell in
// its own folder, Explorer in the Windows folder itself, the rest in System32.
std::string tool_folder(std::string_view tool) {
    if (tool == "powershell") return "system32\\windowspowershell\\v1.0\\";
    if (tool == "explorer") return "";
    return "system32\\";
}

// "TaskList.exe", "tasklist" or its full system path
// ("C:\Windows\System32\tasklist.exe") -> "tasklist" when it names a
// sandbox tool; empty otherwise (a tool at any other path is not one).
std::string sandbox_tool_name(std::string_view program) {
    std::string name = to_lower(program);
    std::string folder;
    if (size_t bs = name.rfind('\\'); bs != std::string::npos) {
        folder = name.substr(0, bs + 1);
        name.erase(0, bs + 1);
    }
    const bool has_exe = name.size() > 4 && name.ends_with(".exe");
    if (has_exe) name.resize(name.size() - 4);
    for (std::string_view tool : kSandboxTools) {
        if (name != tool) continue;
        if (folder.empty()) return name;
        if (has_exe && folder == windows_folder_prefix() + tool_folder(tool)) return name;
        return {};
    }
    return {};
}

// True when the file name of program (any folder) is a sandbox tool's.
bool names_sandbox_tool(std::string_view program) {
    size_t bs = program.find_last_of("\\/");
    return !sandbox_tool_name(bs == std::string_view::npos ? program : program.substr(bs + 1)).empty();
}

class SandboxSystemRunner : public CommandRunner {
public:
    SandboxSystemRunner() : inner_(make_posix_runner()), winsim_(sandbox_tool_path()) {}

    CommandResult run(const Command& cmd) override { return inner_->run(resolve(cmd)); }
    bool start_detached(const Command& cmd, std::string* error) override {
        return inner_->start_detached(resolve(cmd), error);
    }
    // The sandbox records the request and carries it out as the named tool.
    bool shell_execute(const std::string& verb, const std::string& file, const std::string& params,
                       int show_window) override {
        Command c;
        c.program = winsim_;
        c.args = {"shellexecute", verb, file, params, std::to_string(show_window)};
        c.capture = false;
        return inner_->start_detached(c, nullptr);
    }

private:
    // via_interpreter and decoding only matter on Windows; the arguments and
    // the output bytes pass unchanged.
    Command resolve(const Command& cmd) const {
        std::string tool = sandbox_tool_name(cmd.program);
        // Any other program named by a drive path ("C:\Program Files\...")
        // is an installed program of the simulated drive; a Windows tool name
        // at another place stays unmapped.
        if (tool.empty() && is_drive_path(cmd.program) && !names_sandbox_tool(cmd.program)) tool = "run";
        if (tool.empty()) return cmd;
        if (tool == "run") {
            Command c = cmd;
            c.program = winsim_;
            c.args = {"run", cmd.program};
            c.args.insert(c.args.end(), cmd.args.begin(), cmd.args.end());
            return c;
        }
        Command c = cmd;
        c.program = winsim_;
        c.args.clear();
        c.args.reserve(cmd.args.size() + 1);
        c.args.push_back(std::move(tool));
        c.args.insert(c.args.end(), cmd.args.begin(), cmd.args.end());
        return c;
    }

    std::unique_ptr<CommandRunner> inner_;
    std::string winsim_;
};

}  // namespace

std::string sandbox_tool_path() {
    if (const char* env = std::getenv("ZORV_WINSIM"); env && *env) return env;
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "winsim";  // no /proc: fall back to a PATH lookup
    std::string exe(buf, static_cast<size_t>(n));
    size_t slash = exe.rfind('/');
    return (slash == std::string::npos ? std::string(".") : exe.substr(0, slash)) + "/winsim";
}

std::unique_ptr<CommandRunner> make_system_runner() { return std::make_unique<SandboxSystemRunner>(); }

}  // namespace zorv
