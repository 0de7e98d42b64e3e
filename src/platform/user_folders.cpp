#include "platform/user_folders.h"

#include "platform/utf8_path.h"

#ifndef _WIN32
#include "platform/command_runner.h"
#include "platform/posix/sandbox_tool.h"
#include "platform/text.h"
#endif

namespace zorv {

std::string roaming_appdata_folder() {
    if (std::string a = getenv_utf8("APPDATA"); !a.empty()) return a;
#ifdef _WIN32
    return {};
#else
    Command c;
    c.program = sandbox_tool_path();
    c.args = {"appdata"};
    c.timeout_s = 10;
    CommandResult r = make_posix_runner()->run(c);
    if (!r.ok()) return {};
    std::string folder = trim(r.out);
    // One path, nothing else.
    if (folder.find('\n') != std::string::npos) return {};
    return folder;
#endif
}

}  // namespace zorv
