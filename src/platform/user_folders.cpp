/*
 * Looks in the environment first and, off Windows, falls back to running the sandbox tool, whose
 * failure comes back as an empty string.
 */
#include "platform/user_folders.h"

#include <cstdlib>

#include "platform/utf8_path.h"

#ifndef _WIN32
#include "platform/command_runner.h"
#include "platform/posix/sandbox_tool.h"
#include "platform/text.h"
#endif

namespace zorv {

#ifndef _WIN32
namespace {

// One line printed by the sandbox tool, or empty.
std::string ask_sandbox(const char* what) {
    Command c;
    c.program = sandbox_tool_path();
    c.args = {what};
    c.timeout_s = 10;
    CommandResult r = make_posix_runner()->run(c);
    if (!r.ok()) return {};
    std::string line = trim(r.out);
    // Trimming has removed the final newline, so one still inside means several lines, which count
    // as no answer.
    if (line.find('\n') != std::string::npos) return {};
    return line;
}

}  // namespace
#endif

std::string roaming_appdata_folder() {
    if (std::string a = getenv_utf8("APPDATA"); !a.empty()) return a;
#ifdef _WIN32
    return {};
#else
    return ask_sandbox("appdata");
#endif
}

std::string current_user_name() {
    // Tests for presence, not content: off Windows a USERNAME set to nothing is returned empty
    // without asking the sandbox.
    if (std::getenv("USERNAME") != nullptr) return getenv_utf8("USERNAME");
#ifdef _WIN32
    return {};
#else
    return ask_sandbox("admin");
#endif
}

}  // namespace zorv
