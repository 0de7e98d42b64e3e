// The program's command-line options.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zorv {

struct CommandLineOptions {
    bool help = false;
    std::optional<std::string> launch;  // --launch NAME: start NAME's row action once the list has loaded
    std::optional<std::string> create_shortcut;  // --create-shortcut NAME: NAME's desktop shortcut, no window
    bool test_alert = false;            // --test-alert: post the test alert, say what came back, no window
    std::string error;                  // not empty: the options could not be read
    std::vector<std::string> rest;      // everything else, for the toolkit (-platform ... and the like)
};

// Reads our options from argv (argv[0] excluded). An option of ours that is
// unknown ("--something") is an error; single-dash options go to the toolkit.
CommandLineOptions parse_command_line(const std::vector<std::string>& args);

// The text of --help.
std::string command_line_help();

}  // namespace zorv
