// Creating an account: the checks of the creation dialog's input, the Windows
// commands that make the user, and the order of everything that follows.
// The dialog itself lives in create_account_dialog.cpp.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "accounts/account_list.h"
#include "accounts/account_types.h"
#include "accounts/sign_in_hiding.h"
#include "platform/command_runner.h"
#include "core/ui_port.h"
#include "core/unfinished_work.h"

namespace zorv {

// The local group "Users", named by its well-known SID (its name is
// translated on non-English Windows).
inline constexpr const char* kUsersGroupSid = "S-1-5-32-545";

// What the creation dialog hands over.
struct CreateInput {
    std::string name;      // trimmed
    std::string password;  // exactly as typed
    std::string type;      // "Jagex" or "RuneLite"
};
// The name field's text trimmed of white space; the password kept as typed.
CreateInput read_create_input(const std::string& name_text, const std::string& password_text,
                              const std::string& type);

// A refusal of the input, shown in a native error box; nothing has run.
struct InputRefusal {
    std::string title;
    std::string message;
};
// The checks in order: both fields filled, a name Windows accepts, not an
// administrator's name (admins is asked only when the earlier checks pass).
std::optional<InputRefusal> check_create_input(const CreateInput& in, const std::function<AdminSet()>& admins);

// The line the creation script prints when every step has succeeded: a
// PowerShell that printed nothing created nothing.
inline constexpr const char* kUserCreatedLine = "User created.";

// The PowerShell script that creates the user (full name = name, password
// never expires) and adds it to "Users". It reads the password from its
// standard input; the name goes in only as single-quoted literals. On failure
// it writes "<step>: <PowerShell's message>" to standard error and exits 1;
// on success it prints kUserCreatedLine.
std::string create_user_script(const std::string& username);
Command create_user_command(const std::string& username, const std::string& password);
// reg add of the sign-in hiding value, its output read for the error text.
Command hide_from_sign_in_command(const std::string& username);
// Removes the local user of that name when there is one (a creation undone);
// writes "REMOVED" or "ABSENT", and exits 1 with PowerShell's message when
// the removal fails. The name is data only.
std::string remove_user_if_present_script(const std::string& username);

// Undoes what a creation of entry.name made, in any part: the Windows user
// (when there is one), its sign-in hiding value, and its type entry (put
// back as entry.previous_type); the record goes when all of it is undone.
// The error says what could not be undone (the record then stays).
Status undo_creation(CommandRunner& runner, const AccountTypeStore& store, UnfinishedSetups& record,
                     const UnfinishedEntry& entry);
// At start: every creation recorded as under way (the program ended in its
// middle) is undone; one log line each says what happened.
void undo_unfinished_creations(CommandRunner& runner, UiPort& ui, const AccountTypeStore& store,
                               UnfinishedSetups& record);

// What submitting the dialog needs from the rest of the program.
struct CreateAccountDeps {
    CommandRunner& runner;
    UiPort& ui;       // boxes while the dialog is open (input checks, failure)
    UiPort& main_ui;  // outlives the dialog: the success box after it closed
    const AccountTypeStore& store;
    std::function<AdminSet()> admins;  // get_admin_users
    // Starts post_create_user_setup(name, password) on a background worker;
    // false when no worker could be started.
    std::function<bool(const std::string& name, const std::string& password)> start_provisioning;
    std::function<void()> focus_main;    // keyboard focus back to the main window
    std::function<void()> close_dialog;  // the dialog goes away
    std::function<void()> load_users;    // the list refreshes
    // Where the creation is recorded before its first step, so that a kill
    // at any moment is undone at the next start. Required.
    UnfinishedSetups* record = nullptr;
};

enum class SubmitOutcome { Refused, Failed, Created };

// The dialog's submit, on the UI thread: checks (native "Input Error" /
// "Admin Exists" boxes), a check that no user of the name exists, the
// record, the user, the sign-in hiding value, the type, the record turned
// into the set-up's, provisioning on a worker, focus, close, refresh, and
// "Success" 50 ms later. A failure of those steps undoes what this creation
// made and shows "Failed to create Account:\n{detail}" with what was undone,
// or what is left for the next start to undo.
SubmitOutcome submit_create_account(const CreateInput& in, const CreateAccountDeps& deps);

}  // namespace zorv
