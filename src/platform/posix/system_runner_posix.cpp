// The system runner off Windows: the Windows tool names resolve to the
// sandbox tool (winsim), everything else runs as given.
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>

#include "platform/command_runner.h"

namespace zorv {

namespace {

constexpr std::array<std::string_view, 10> kSandboxTools = {
    "powershell", "tasklist", "taskkill", "reg", "attrib", "icacls", "explorer", "cmd", "net", "runas",
};

std::string lower_ascii(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return out;
}

// "TaskList.exe" -> "tasklist" when it names a sandbox tool; empty otherwise.
std::string sandbox_tool_name(std::string_view program) {
    std::string name = lower_ascii(program);
    if (name.size() > 4 && name.ends_with(".exe")) name.resize(name.size() - 4);
    for (std::string_view tool : kSandboxTools)
        if (name == tool) return name;
    return {};
}

// $ZORV_WINSIM, else "winsim" beside the running executable.
std::string locate_winsim() {
    if (const char* env = std::getenv("ZORV_WINSIM"); env && *env) return env;
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "winsim";  // no /proc: fall back to a PATH lookup
    std::string exe(buf, static_cast<size_t>(n));
    size_t slash = exe.rfind('/');
    return (slash == std::string::npos ? std::string(".") : exe.substr(0, slash)) + "/winsim";
}

class SandboxSystemRunner : public CommandRunner {
public:
    SandboxSystemRunner() : inner_(make_posix_runner()), winsim_(locate_winsim()) {}

    CommandResult run(const Command& cmd) override { return inner_->run(resolve(cmd)); }
    bool start_detached(const Command& cmd, std::string* error) override {
        return inner_->start_detached(resolve(cmd), error);
    }

private:
    // via_interpreter and decoding only matter on Windows; the arguments and
    // the output bytes pass unchanged.
    Command resolve(const Command& cmd) const {
        std::string tool = sandbox_tool_name(cmd.program);
        if (tool.empty()) return cmd;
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

std::unique_ptr<CommandRunner> make_system_runner() { return std::make_unique<SandboxSystemRunner>(); }

}  // namespace zorv
