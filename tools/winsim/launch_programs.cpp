#include "winsim/launch_programs.h"

#include <unistd.h>

#include <filesystem>

#include "core/system_tools.h"
#include "platform/text.h"
#include "platform/utf8_path.h"
#include "platform/win_paths.h"
#include "winsim/installer_standin.h"
#include "winsim/logon.h"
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
    // "any" records that a word has begun even if it is empty, so a pair of quotes with nothing
    // between them still yields an empty argument: /F "a b" "" gives three words. A backslash is
    // an ordinary character here, and an unclosed quote runs to the end.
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
    // Without a separator find_last_of gives npos, and npos + 1 is 0, so a bare name is kept
    // whole.
    std::string name = zorv::to_lower(file.substr(file.find_last_of("\\/") + 1));
    if (name.ends_with(".exe")) name.resize(name.size() - 4);
    return name;
}

// The simulated console tool a path names: a tool's system path or its bare
// file name; empty for anything else.
std::string console_tool_of(const std::string& file) {
    static constexpr const char* kTools[] = {"powershell", "cmd", "tasklist", "taskkill", "reg", "icacls", "attrib"};
    const std::string f = zorv::to_lower(file);
    for (const char* t : kTools) {
        const std::string exe = std::string(t) + ".exe";
        // The folder counts: "cmd", "cmd.exe" and the full system path match in any letter case,
        // but a cmd.exe elsewhere does not and is treated as a file of the drive.
        if (f == t || f == exe || f == zorv::to_lower(zorv::system_tool_path(exe))) return t;
    }
    return {};
}

bool is_folder(const std::string& windows_path) {
    std::error_code ec;
    return fs::is_directory(zorv::path_from_utf8(zorv::host_path(windows_path)), ec);
}

// What an existing file of the drive does when it is started by u.
std::optional<Started> start_file(Machine& m, const User& u, const StartRequest& r, std::string* why) {
    const std::string host = zorv::host_path(r.file);
    std::error_code ec;
    if (!fs::is_regular_file(zorv::path_from_utf8(host), ec)) {
        *why = "The system cannot find the file specified.";
        return std::nullopt;
    }
    Started s;
    if (std::optional<InstallerStandIn> standin = read_installer_standin(host)) {
        // An installer that does not know the switch shows its wizard, which a
        // hidden window never finishes; the stand-in just ends without installing.
        const std::string profile = load_user_profile(m, u);
        // The program is installed below the profile of the user who started it. With or without
        // an accepted switch the start itself succeeds, and the result carries no process id.
        if (standin->accepts_any_of(r.arguments))
            write_program_marker(zorv::host_path(profile + "\\" + standin->installs), standin->image);
        return s;
    }
    // start_program_as makes the same check with another message; testing here first gives this
    // kind of start its own wording.
    if (!program_marker_image(host)) {
        *why = "The specified executable is not a valid application for this OS platform.";
        return std::nullopt;
    }
    s.pid = start_program_as(m, u, r.file, why);
    if (!s.pid) return std::nullopt;
    return s;
}

}  // namespace

std::optional<Started> start_process(Machine& m, const StartRequest& r, std::string* why) {
    User* u = nullptr;
    if (r.user) {
        u = logon_user(m, *r.user, r.password, *why);
        if (!u) return std::nullopt;
    } else {
        u = const_cast<User*>(m.administrator());
        if (!u) {
            *why = "The machine has no enabled administrator.";
            return std::nullopt;
        }
    }
    load_user_profile(m, *u);
    if (!r.working_directory.empty() && !is_folder(r.working_directory)) {
        *why = windows_error_text(267);
        return std::nullopt;
    }
    if (std::string tool = console_tool_of(r.file); !tool.empty()) return Started{std::nullopt, tool, split_params(r.arguments)};
    return start_file(m, *u, r, why);
}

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
    // The current folder belongs to the whole process, so it is put back after the start, whether
    // or not that succeeded. Errors go to ec and are passed over: a folder that cannot be entered
    // does not stop the start, and if the old one could not be read there is nothing to restore.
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
    // Reached only after a successful start; a failed one returns above without a commit.
    session.commit();
    return {};
}

ToolResult shell_execute(const std::vector<std::string>& args,
                         ToolResult (*dispatch)(const std::string& tool, const std::vector<std::string>& args)) {
    if (args.size() != 4) return ToolResult::failure("winsim: usage: shellexecute VERB FILE PARAMS SHOW\n");
    {
        // The inner block closes this session before dispatch is called, so the request is already
        // committed and the tool does not run inside it.
        MachineSession session;
        session.machine().shell_requests.push_back(
            {{"verb", args[0]}, {"file", args[1]}, {"params", args[2]}, {"show", args[3]}});
        session.commit();
    }
    // Only the file name decides here, whatever the folder: "C:\Windows\System32\TaskKill.exe" and
    // "taskkill" are both passed on to dispatch. Any other file reports success without being
    // started.
    const std::string tool = tool_of(args[1]);
    if (tool != "taskkill") return {};  // recorded only
    return dispatch(tool, split_params(args[2]));
}

}  // namespace winsim
