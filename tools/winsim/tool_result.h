// What one simulated tool invocation answers.
#pragma once

#include <string>

namespace winsim {

struct ToolResult {
    int exit_code = 0;
    std::string out;  // bytes for standard output, exactly
    std::string err;  // bytes for standard error

    static ToolResult failure(std::string message, int code = 1) { return {code, {}, std::move(message)}; }
};

}  // namespace winsim
