#include "winsim/cmd_tool.h"

#include <charconv>
#include <optional>
#include <sstream>

#include "platform/text.h"

namespace winsim {

namespace {

// "exit", "exit 3", "exit /b 3": the exit code, or nothing for any other line.
std::optional<int> exit_code_of(const std::string& line) {
    std::istringstream words(line);
    std::string w;
    if (!(words >> w) || zorv::to_lower(w) != "exit") return std::nullopt;
    if (!(words >> w)) return 0;
    if (zorv::to_lower(w) == "/b" && !(words >> w)) return 0;
    int code = 0;
    auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), code);
    if (ec != std::errc() || end != w.data() + w.size()) return std::nullopt;
    if (words >> w) return std::nullopt;
    return code;
}

}  // namespace

ToolResult run_cmd(const std::vector<std::string>& args) {
    size_t i = 0;
    for (; i < args.size(); ++i) {
        const std::string a = zorv::to_lower(args[i]);
        if (a == "/d" || a == "/s" || a == "/q") continue;
        break;
    }
    if (i >= args.size() || zorv::to_lower(args[i]) != "/c")
        return ToolResult::failure("winsim: cmd: only \"cmd /c exit N\" is simulated\n");
    std::string line;
    for (size_t k = i + 1; k < args.size(); ++k) line += (line.empty() ? "" : " ") + args[k];
    if (line.size() >= 2 && line.front() == '"' && line.back() == '"') line = line.substr(1, line.size() - 2);
    std::optional<int> code = exit_code_of(line);
    if (!code) return ToolResult::failure("winsim: cmd: '" + line + "' is not simulated (only \"exit N\")\n");
    return {*code, {}, {}};
}

}  // namespace winsim
