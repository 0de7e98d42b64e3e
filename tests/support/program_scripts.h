// Every PowerShell script the program can send, built by the program's own
// builders from a table of ordinary and hostile values, and the hostile
// values themselves. A builder added to the program belongs in
// program_scripts() too.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "accounts/account_list.h"
#include "accounts/create_account.h"
#include "accounts/remove_accounts.h"
#include "accounts/rename_account.h"
#include "core/ps_command.h"
#include "guard/exit_cleanup.h"
#include "launch/dink_import.h"
#include "launch/jagex_handover.h"
#include "launch/provisioning.h"
#include "launch/runelite_install.h"
#include "launch/runelite_launch.h"
#include "support/fake_runner.h"  // script_of
#include "support/packaged_assets.h"

namespace zorv::test {

// Names that keep every character PowerShell, the command interpreter or a
// shell could act on: all five single quotes, a backtick, a subexpression,
// a double quote, ; %PATH% ^ &, a line break, spaces around, Arabic. Each is
// at most 20 characters, so that New-LocalUser's -Name takes it.
inline const std::vector<std::string>& hostile_names() {
    static const std::vector<std::string> names = {
        " O'B\xE2\x80\x99r\xE2\x80\x98i\xE2\x80\x9A" "e\xE2\x80\x9Bn` ",  // ' ’ ‘ ‚ ‛ ` and spaces around
        "$(whoami)\"x;%PATH%",
        "^&\n\xD8\xB9\xD9\x85\xD8\xB1 \xD8\xB9\xD9\x84\xD9\x8A",  // ^ & line break, Arabic
    };
    return names;
}

// A password with all of them at once (a password has no length limit here).
inline std::string hostile_password() {
    return " p'\xE2\x80\x99\xE2\x80\x98\xE2\x80\x9A\xE2\x80\x9B`$(whoami)\";%PATH%^&\n"
           "\xD9\x83\xD9\x84\xD9\x85\xD8\xA9 \xD8\xB3\xD8\xB1 ";
}

struct ProgramScript {
    std::string kind;   // the builder, and the values it was given
    Command command;    // as the program sends it (form, arguments, standard input)
};

inline std::vector<ProgramScript> program_scripts() {
    std::vector<std::string> names = {"skiller01", "Bank Mule"};
    for (const std::string& n : hostile_names()) names.push_back(n);
    const std::string pw = hostile_password();
    std::vector<ProgramScript> out = {
        {"list_users_script", ps_interpreter_command(list_users_script())},
        {"admin_members_script", ps_interpreter_command(admin_members_script())},
        {"list_user_names_script", ps_interpreter_command(list_user_names_script())},
        {"dink_clipboard_script", ps_bypass_command(dink_clipboard_script())},
        {"exit_cleanup_command", exit_cleanup_command(exit_cleanup_body(), 300, 500)},
    };
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& n = names[i];
        const std::string other = names[(i + 1) % names.size()];
        const std::string tag = "(" + nlohmann::json(n).dump() + ")";
        out.push_back({"remove_local_user_script" + tag, ps_hidden_bypass_command(remove_local_user_script(n))});
        out.push_back({"user_exists_script" + tag, ps_hidden_bypass_command(user_exists_script(n))});
        out.push_back({"rename_user_script" + tag, ps_hidden_bypass_command(rename_user_script(n, other))});
        out.push_back({"create_user_command" + tag, create_user_command(n, pw)});
        out.push_back({"password_check_command" + tag, password_check_command(n, pw)});
        out.push_back({"runelite_launch_command" + tag, runelite_launch_command(n, pw, runelite_candidates(n))});
        out.push_back({"runelite_launch_command, renamed" + tag,
                       runelite_launch_command(n, pw, runelite_candidates(n, "C:\\Users\\" + other))});
        for (const char* args : kSilentInstallArgs)
            out.push_back({"silent_install_script" + tag + args,
                           ps_hidden_bypass_command(silent_install_script(n, "C:\\Users\\" + other + "\\RuneLiteSetup.exe", args))});
        out.push_back({"warm_profile_script" + tag, ps_hidden_bypass_command(warm_profile_script(n))});
        out.push_back({"user_home_dir_script" + tag, ps_bypass_command(user_home_dir_script(n))});
        out.push_back({"jagex_launch_command" + tag, jagex_launch_command(n, pw)});
    }
    return out;
}

}  // namespace zorv::test
