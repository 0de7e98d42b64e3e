// Removing accounts: the candidates (enabled local users that are not
// administrators), the confirmation texts, and the removal of each chosen
// Windows user with its sign-in hiding value. The dialog around it lives in
// remove_accounts_dialog.cpp.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "accounts/account_list.h"
#include "core/result.h"
#include "platform/command_runner.h"
#include "core/ui_port.h"

namespace zorv {

// The name listing, exactly as sent (ps_interpreter_command, -NoProfile, output as UTF-8).
std::string list_user_names_script();
// Parses it: strict UTF-8 JSON, an array of strings or a single string.
// Anything else is an error with a readable message.
Result<std::vector<std::string>> parse_user_name_listing(const std::string& bytes);

// The enabled user names less the administrators, in listing order (the
// two listings side by side). An error when either listing fails: without a
// readable administrator set no candidate list is offered at all.
Result<std::vector<std::string>> list_removal_candidates(CommandRunner& runner);
// The names less the administrators', in order.
std::vector<std::string> removal_candidates(std::vector<std::string> names, const AdminSet& admins);

// What "🗑 Remove Account" does before its dialog opens: the candidates, or
// nothing after the error box ("Failed to load users: ...") or the
// "No Accounts" box.
std::optional<std::vector<std::string>> removal_candidates_or_report(CommandRunner& runner, UiPort& ui);

// Removes one local user; the name is data only.
std::string remove_local_user_script(const std::string& name);

// "Are you sure you want to remove\nAccount '{name}'?"
std::string single_confirmation_text(const std::string& name);
// "Are you sure you want to remove {n} accounts?"
std::string multi_confirmation_heading(size_t n);
// The first six names as "• name" lines, then "... +{more} more" when there
// are more; lines joined by "\n".
std::string multi_confirmation_bullets(const std::vector<std::string>& names);

// Removes each name in order (the user, then its hiding value); returns the
// names whose removal failed, in order.
std::vector<std::string> remove_accounts(CommandRunner& runner, const std::vector<std::string>& names);

struct RemovalConfirmations {
    std::function<bool(const std::string& name)> one;                 // custom_confirm_delete
    std::function<bool(const std::vector<std::string>& names)> many;  // confirm_multi
    // Told of each account that was removed (its desktop shortcut goes too).
    std::function<void(const std::string& name)> removed;
};

enum class RemovalResult {
    NothingSelected,
    NotConfirmed,
    PartlyFailed,  // the failed names were reported; the dialog stays as it is
    Removed,       // reported; the dialog closes and the account list reloads
};

// A click on "REMOVE": selected holds the selected names in list order; with
// multiple off only the first of them is removed.
RemovalResult confirm_and_remove(CommandRunner& runner, UiPort& ui, const std::vector<std::string>& selected,
                                 bool multiple, const RemovalConfirmations& confirm);

}  // namespace zorv
