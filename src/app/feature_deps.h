// What each feature is handed by the program: one named builder per feature,
// used by the Application and by the end-to-end tests, so both wire a
// feature the same way.
#pragma once

#include <chrono>

#include <functional>
#include <memory>
#include <string>

#include "accounts/account_list_view.h"
#include "accounts/create_account_dialog.h"
#include "accounts/rename_account.h"
#include "guard/guard_loop.h"
#include "launch/dink_import.h"
#include "launch/provisioning.h"
#include "launch/runelite_launch.h"

namespace zorv {

class ProcessCensus;
class StickyLocks;
struct GuardSystem;

// The launch flows' view of the process's guard.
GuardHooks guard_hooks(GuardSystem& guards);

// Fills ctx for the running program: runner, UI port, the last accepted
// password, real background workers, real waits, the profile lock-down.
// The guard hooks are set by the caller.
void wire_launch_context(LaunchContext& ctx, std::shared_ptr<CommandRunner> runner, UiPort* ui,
                         LastCredentials* credentials);

// A new account's set-up as the program runs it: the packaged files of dirs,
// the profile folder locked down.
ProvisionEnv provision_env(CommandRunner& runner, UiPort& ui, const PackageDirs& dirs);

// The creation dialog's needs. start_setup runs a new account's set-up
// (start_post_create_user_setup in the program); load_users refreshes the list.
using StartSetup = std::function<bool(const std::string& name, const std::string& password)>;
// The creation dialog's administrator check: the listing starts on a worker
// when the dialog opens (while the user types), and the check waits for its
// answer; one begun more than kEarlyAdminListingFor before the check is run
// anew.
inline constexpr std::chrono::seconds kEarlyAdminListingFor{60};
std::function<AdminSet()> early_admin_listing(std::shared_ptr<CommandRunner> runner);
CreateDialogDeps create_dialog_deps(std::shared_ptr<CommandRunner> runner, UiPort& ui, const std::string& appdata_dir,
                                    UnfinishedSetups& record,
                                    StartSetup start_setup, std::function<void()> load_users);

// The Dink import's needs: the census and the sticky locks give the process
// ids, the packaged "dinkimports.txt" is looked up in dirs. Everything given
// must outlive the import's worker.
DinkImportDeps dink_import_deps(UiPort& ui, CommandRunner& runner, ClipboardAccess* clipboard, ProcessCensus& census,
                                StickyLocks& locks, const PackageDirs& dirs);

// The screenshots folder's needs.
ScreenshotsDeps screenshots_deps(UiPort& ui, std::shared_ptr<CommandRunner> runner);

// Shows every census the guard takes on the rows of the list that list()
// gives on the UI thread (none: nothing), sending only changes.
std::function<void(const RuneliteCensus&)> running_clients_listener(std::function<AccountListView*()> list);

// A rename as the guard hears of it: its decisions wait from just before
// Windows renames the user until the account's records moved to the new name
// (or the rename failed), so no tick sees the clients under a name that no
// guard record has yet.
RenameHooks guard_rename_hooks(RuneliteGuard& guard);

// What a row's controls do besides launching.
struct RowHandlers {
    std::function<void(const std::string& user)> open_screenshots;
    std::function<void(const std::string& user)> dink_imports;  // on a background worker
    std::function<void(const std::string& user)> rename;
};
// A Jagex row hands the Jagex Launcher over, a RuneLite row launches RuneLite,
// both through launch; tooltips are the fading tooltip.
RowActions row_actions(LaunchContext& launch, RowHandlers handlers);

}  // namespace zorv
