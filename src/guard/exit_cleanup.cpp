#include "guard/exit_cleanup.h"

#include "core/ps_command.h"
#include "core/system_tools.h"
#include "platform/file_io.h"
#include "platform/utf8_path.h"
#include "platform/win_paths.h"

namespace zorv {

Result<std::string> read_exit_cleanup_body(const PackageDirs& dirs) {
    const std::string path = resource_path(dirs, kExitCleanupScriptName);
    if (path.empty()) return fail("the program's folder is unknown, so " + std::string(kExitCleanupScriptName) + " cannot be found");
    std::string body;
    if (!read_file(path_from_utf8(path), body)) return fail("cannot read " + path);
    return body;
}

std::string exit_cleanup_script(const std::string& body, int seconds, int interval_ms) {
    return exit_cleanup_script_in(windows_folder(), body, seconds, interval_ms);
}

// Each poll lists only the RuneLite processes: the verbose listing of a whole
// machine every few hundred milliseconds costs real CPU.
std::string exit_cleanup_script_in(const std::string& windows, const std::string& body, int seconds, int interval_ms) {
    return "$seconds=" + std::to_string(seconds) + "\n$interval_ms=" + std::to_string(interval_ms) +
           "\n$tasklist=" + ps_literal(system_tool_path_in(windows, "tasklist.exe")) +
           "\n$taskkill=" + ps_literal(system_tool_path_in(windows, "taskkill.exe")) + "\n" + body;
}

// The UTF-8 prologue switches the hidden console to UTF-8, so tasklist's
// owner names reach the script whole.
Command exit_cleanup_command(const std::string& body, int seconds, int interval_ms) {
    Command c = ps_hidden_command(ps_utf8_output_prologue() + exit_cleanup_script(body, seconds, interval_ms));
    c.capture = false;
    return c;
}

Status spawn_detached_cleanup(CommandRunner& runner, const PackageDirs& dirs, int seconds, int interval_ms) {
    Result<std::string> body = read_exit_cleanup_body(dirs);
    if (!body) return body.error_value();
    std::string error;
    if (!runner.start_detached(exit_cleanup_command(*body, seconds, interval_ms), &error))
        return fail("the exit clean-up could not be started: " + error);
    return {};
}

}  // namespace zorv
