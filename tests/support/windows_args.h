// A reader of Windows argument strings for the tests of the quoting code.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zorv::test {

// Splits an argument string as the Microsoft C runtime and CommandLineToArgvW
// do for the arguments after the program name (written from the documented
// rules, independent of the quoting code).
inline std::vector<std::string> parse_windows_args(std::string_view line) {
    std::vector<std::string> out;
    size_t i = 0;
    while (true) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size()) return out;
        std::string arg;
        bool quoted = false;
        while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
            size_t n = 0;
            while (i < line.size() && line[i] == '\\') ++n, ++i;
            if (i < line.size() && line[i] == '"') {
                arg.append(n / 2, '\\');
                if (n % 2 == 1)
                    arg += '"';
                else
                    quoted = !quoted;
                ++i;
            } else {
                arg.append(n, '\\');
                if (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) arg += line[i++];
            }
        }
        out.push_back(arg);
    }
}

}  // namespace zorv::test
