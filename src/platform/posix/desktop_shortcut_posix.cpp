// Shortcuts in the sandbox: the shell link format written by the program's
// own writer, into the sandbox administrator's Desktop folder.
#include <filesystem>

#include "platform/command_runner.h"
#include "platform/desktop_shortcut.h"
#include "platform/file_io.h"
#include "platform/posix/sandbox_tool.h"
#include "platform/text.h"
#include "platform/utf8_path.h"

namespace zorv {

Result<std::string> desktop_folder() {
    Command c;
    c.program = sandbox_tool_path();
    c.args = {"desktop"};
    c.timeout_s = 10;
    const CommandResult r = make_posix_runner()->run(c);
    if (!r.ok()) return fail("The sandbox names no Desktop folder: " + trim(r.failure_text() + " " + r.err));
    const std::string folder = trim(r.out);
    if (folder.empty() || folder.find('\n') != std::string::npos) return fail("The sandbox names no Desktop folder");
    return folder;
}

Status write_shortcut(const std::string& path, const ShortcutFields& fields) {
    Result<std::string> bytes = shell_link_bytes(fields);
    if (!bytes) return bytes.error_value();
    if (Status saved = save_file_atomically(path_from_utf8(path), *bytes); !saved)
        return fail("Could not write the shortcut: " + saved.error());
    return {};
}

}  // namespace zorv
