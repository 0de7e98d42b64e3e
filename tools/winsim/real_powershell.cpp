#include "winsim/real_powershell.h"

#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/command_runner.h"
#include "platform/text.h"
#include "platform/win_paths.h"
#include "winsim/machine_store.h"

namespace winsim {

namespace {

std::string self_exe() {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string("winsim");
}

std::string self_dir() {
    const std::string exe = self_exe();
    const size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string(".") : exe.substr(0, slash);
}

std::string env_or(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : fallback;
}

// The folder whose powershell/profile.ps1 loads the stand-ins.
std::string standins_config_dir() { return env_or("ZORV_WINSIM_PS_DIR", self_dir() + "/winsim_ps"); }

// What PowerShell on Windows finds in its environment and the stand-ins need.
void set_standin_environment() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // The profile puts the caller's XDG_CONFIG_HOME back for the script's children.
    ::setenv("ZORV_CALLER_XDG_CONFIG_HOME", xdg ? xdg : "", 1);
    ::setenv("ZORV_CALLER_HAS_XDG_CONFIG_HOME", xdg ? "1" : "0", 1);
    ::setenv("XDG_CONFIG_HOME", standins_config_dir().c_str(), 1);
    ::setenv("ZORV_WINSIM_EXE", self_exe().c_str(), 1);
    ::setenv("ZORV_WINSIM_DRIVE_C", zorv::host_path("C:\\").c_str(), 1);
    std::string computer;
    {
        MachineSession session;  // seeds a new machine, as any script would
        computer = session.machine().name;
        session.commit();
    }
    // The Windows folder (the scripts' $env:SystemRoot), also in a sandbox
    // seeded before it was made with the machine.
    std::error_code ec;
    std::filesystem::create_directories(zorv::host_path(zorv::windows_folder() + "\\System32"), ec);
    ::setenv("COMPUTERNAME", computer.c_str(), 1);
    ::setenv("SystemRoot", zorv::windows_folder().c_str(), 1);
    ::setenv("windir", zorv::windows_folder().c_str(), 1);
    ::setenv("POWERSHELL_TELEMETRY_OPTOUT", "1", 1);
    ::setenv("POWERSHELL_UPDATECHECK", "Off", 1);
    ::setenv("DOTNET_CLI_TELEMETRY_OPTOUT", "1", 1);
    ::setenv("DOTNET_NOLOGO", "1", 1);
    // Every PowerShell of the user shares one multicore JIT start-up profile
    // (~/.cache/powershell/StartupProfileData-NonInteractive), written by each
    // at its exit. PowerShells that start and end at the same moment, as the
    // program's and the tests' do, tear that file, and a PowerShell that reads
    // a torn profile dies of SIGSEGV. .NET leaves multicore JIT off on a
    // machine with fewer processors than this: no profile is read or written.
    // It costs about 0.1 s of start-up.
    ::setenv("DOTNET_MultiCoreJitMinNumCpus", "65536", 1);
}

std::vector<std::string> pwsh_args(const std::string& pwsh, const PowerShellLine& line) {
    std::vector<std::string> a = {pwsh, "-NoLogo"};
    if (line.non_interactive) a.push_back("-NonInteractive");
    if (!line.execution_policy.empty()) {
        a.push_back("-ExecutionPolicy");
        a.push_back(line.execution_policy);
    }
    a.push_back("-Command");
    a.push_back(line.script);
    return a;
}

}  // namespace

ToolResult exec_real_powershell(const std::string& pwsh, const PowerShellLine& line) {
    set_standin_environment();
    std::vector<std::string> args = pwsh_args(pwsh, line);
    std::vector<char*> argv;
    for (std::string& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    ::execv(pwsh.c_str(), argv.data());
    return ToolResult::failure("winsim: cannot start PowerShell (" + pwsh + "): " + std::strerror(errno) + "\n");
}

ToolResult print_powershell_engine() {
    std::optional<std::string> pwsh = real_powershell_path();
    if (!pwsh) return {0, "PowerShell: recognised\n", {}};
    zorv::Command c;
    c.program = self_exe();
    // The stand-ins must have loaded: New-LocalUser is theirs.
    c.args = {"powershell", "-NoProfile", "-NonInteractive", "-Command",
              "if ((Get-Command New-LocalUser -ErrorAction SilentlyContinue).CommandType -ne 'Function') "
              "{ [Console]::Error.WriteLine('the stand-ins did not load'); exit 3 }; "
              "$PSVersionTable.PSVersion.ToString()"};
    c.timeout_s = 120;
    zorv::CommandResult r = zorv::make_posix_runner()->run(c);
    if (!r.ok())
        return ToolResult::failure("winsim: PowerShell at " + *pwsh + " did not run (" + r.failure_text() + "): " +
                                   r.err + "\n");
    return {0, "PowerShell: " + zorv::trim(r.out) + ", real\n", {}};
}

}  // namespace winsim
