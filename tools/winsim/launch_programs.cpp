#include "winsim/launch_programs.h"

#include <unistd.h>

#include <filesystem>

#include "platform/text.h"
#include "platform/utf8_path.h"
#include "platform/win_paths.h"
#include "winsim/machine_store.h"
#include "winsim/process_table.h"
#include "winsim/program_marker.h"

namespace winsim {

namespace fs = std::filesystem;

namespace {

// The parameter text split as a Windows program splits its command line:
// blanks separate, double quotes group.
std::vector<std::string> split_params(const std::string& text) {
    std::vector<std::string> out;
    std::string cur;
    bool quoted = false, any = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (any) out.push_back(cur);
            cur.clear();
            any = false;
        } else {
            cur += c;
            any = true;
        }
    }
    if (any) out.push_back(cur);
    return out;
}

// "C:\Windows\System32\TaskKill.exe" -> "taskkill"
std::string tool_of(const std::string& file) {
    std::string name = zorv::to_lower(file.substr(file.find_last_of("\\/") + 1));
    if (name.ends_with(".exe")) name.resize(name.size() - 4);
    return name;
}

}  // namespace

std::optional<long long> start_program_as(Machine& m, const User& user, const std::string& windows_path,
                                          std::string* error) {
    const std::string host = zorv::host_path(windows_path);
    std::optional<std::string> image = program_marker_image(host);
    if (!image) {
        *error = "%1 is not a valid Win32 application.";
        return std::nullopt;
    }
    // The stand-in starts in the program's folder, as Start-Process
    // -WorkingDirectory gives it.
    std::error_code ec;
    const fs::path before = fs::current_path(ec);
    fs::current_path(zorv::path_from_utf8(host).parent_path(), ec);
    std::optional<long long> pid = start_client(m, user.name, *image, error);
    if (!before.empty()) fs::current_path(before, ec);
    return pid;
}

ToolResult run_program(const std::vector<std::string>& args) {
    if (args.empty()) return ToolResult::failure("winsim: run needs a program path\n");
    MachineSession session;
    Machine& m = session.machine();
    const User* admin = m.administrator();
    if (!admin) return ToolResult::failure("winsim: the machine has no enabled administrator\n");
    std::string error;
    if (!start_program_as(m, *admin, args[0], &error))
        return ToolResult::failure("winsim: " + args[0] + ": " + error + "\n");
    session.commit();
    return {};
}

ToolResult shell_execute(const std::vector<std::string>& args,
                         ToolResult (*dispatch)(const std::string& tool, const std::vector<std::string>& args)) {
    if (args.size() != 4) return ToolResult::failure("winsim: usage: shellexecute VERB FILE PARAMS SHOW\n");
    {
        MachineSession session;
        session.machine().shell_requests.push_back(
            {{"verb", args[0]}, {"file", args[1]}, {"params", args[2]}, {"show", args[3]}});
        session.commit();
    }
    const std::string tool = tool_of(args[1]);
    if (tool != "taskkill") return {};  // recorded only
    return dispatch(tool, split_params(args[2]));
}

}  // namespace winsim
