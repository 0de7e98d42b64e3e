// Renaming an account: the checks of the new name, the Windows rename (user
// name and full name), and moving the sign-in hiding value and the account
// type to the new name. The dialog around it lives in
// rename_account_dialog.cpp.
#pragma once

#include <functional>
#include <string>

#include "accounts/account_types.h"
#include "platform/command_runner.h"
#include "core/ui_port.h"
#include "core/unfinished_work.h"

namespace zorv {

// Writes "EXISTS" when a local user of that name exists (enabled or not),
// "NOPE" otherwise; errors are silenced. The name is data only.
std::string user_exists_script(const std::string& name);
// Renames the local user and sets its full name to the new name, stopping at
// the first error; writes "OK" at the end. Both names are data only.
std::string rename_user_script(const std::string& old_name, const std::string& new_name);

// The "Rename" action. typed is the field's text as it stands. Each refusal
// or failure shows its error box and returns false (the dialog stays open);
// true when the account was renamed and the success box shown (the caller
// closes the dialog and reloads the list). The hooks, where set, hear of the
// rename: starting just before Windows is asked to rename the user, then
// renamed as soon as it has (the guard moves the account's records to the new
// name) or not_renamed when it did not. A refusal before any command runs
// calls none of them.
using RenamedFn = std::function<void(const std::string& old_name, const std::string& new_name)>;
struct RenameHooks {
    RenamedFn starting;
    RenamedFn renamed;
    std::function<void()> not_renamed;
    // Where the rename is recorded before Windows is asked, until the hiding
    // value and the type follow the new name (the next start finishes it).
    // The program always gives one; without it nothing is recorded.
    UnfinishedSetups* record = nullptr;
};
// After the rename, a step that fails is part of the outcome: "Renamed to
// 'X', but ..." in an error box instead of the success box (true all the
// same: the account has its new name).
bool do_rename(CommandRunner& runner, UiPort& ui, const AccountTypeStore& store, const std::string& old_name,
               const std::string& typed, const RenameHooks& hooks = {});

// What follows the Windows rename: the sign-in hiding value moved and the
// type carried over to the new name; the record goes once both are done.
// The error names what failed.
Status finish_rename(CommandRunner& runner, UiPort& ui, const AccountTypeStore& store, UnfinishedSetups* record,
                     const UnfinishedEntry& entry);
// At start: every rename recorded as under way is finished when Windows has
// the new name, and dropped when it has not; one log line for each finished
// or failed.
void finish_unfinished_renames(CommandRunner& runner, UiPort& ui, const AccountTypeStore& store,
                               UnfinishedSetups& record);

}  // namespace zorv
