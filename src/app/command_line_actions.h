// The command-line options answered without a window: --create-shortcut
// NAME and --test-alert. Each gives the text to tell and the exit code.
#pragma once

#include <string>

#include "core/app_paths.h"
#include "guard/alert_sender.h"
#include "platform/command_runner.h"

namespace zorv {

struct ActionReport {
    int exit_code = 0;
    std::string text;  // one line, for standard output (or error) and a box
};

// --create-shortcut NAME: NAME's desktop shortcut for the program at
// exe_path, when NAME is a listed account ("No account named 'NAME'."
// otherwise); the listed spelling names it.
ActionReport create_shortcut_action(CommandRunner& runner, const std::string& name, const std::string& exe_path);

// --test-alert: the test alert posted to the installation's webhook_url.
ActionReport test_alert_action(const PackageDirs& dirs, const HttpPostFn& post = {});

}  // namespace zorv
