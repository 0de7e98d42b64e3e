#include "accounts/rename_account.h"

#include "accounts/account_list.h"
#include "accounts/account_names.h"
#include "accounts/powershell_check.h"
#include "accounts/sign_in_hiding.h"
#include "platform/text.h"
#include "core/ps_command.h"

namespace zorv {

namespace {

// A hook's failure never undoes or hides what Windows did.
template <typename Fn, typename... Args>
void tell(const Fn& hook, const Args&... args) {
    if (!hook) return;
    try {
        hook(args...);
    } catch (...) {
    }
}

// Why the rename command failed, for the "Rename Failed" box.
std::string rename_failure(const CommandResult& r) {
    if (!r.ok()) return "the rename command failed (" + r.failure_text() + ")";
    if (r.out.find("OK") != std::string::npos) return {};
    if (std::string out = trim(r.out); !out.empty()) return out;
    if (std::string err = trim(r.err); !err.empty()) return err;
    // Exit status 0 and not a word: the rename did not happen.
    return kPowerShellNoAnswer;
}

// Whether Windows has the new name now (a rename that failed in its middle);
// unknown counts as yes, so that the record is kept.
bool renamed_anyway(CommandRunner& runner, const std::string& new_name) {
    const CommandResult r = runner.run(ps_hidden_bypass_command(user_exists_script(new_name)));
    return !(r.ok() && r.out.find("NOPE") != std::string::npos);
}

bool rename_recorded(CommandRunner& runner, UiPort& ui, const AccountTypeStore& store, const UnfinishedEntry& entry,
                     const RenameHooks& hooks);

}  // namespace

std::string user_exists_script(const std::string& name) {
    // Compared with -eq, not looked up with -Name, which would read the name
    // as a wildcard pattern.
    return ps_utf8_output_prologue() + "$ErrorActionPreference = 'SilentlyContinue'; "
           "if (Get-LocalUser | Where-Object { $_.Name -eq " + ps_literal(name) + " }) { 'EXISTS' } else { 'NOPE' }";
}

namespace {

bool rename_recorded(CommandRunner& runner, UiPort& ui, const AccountTypeStore& store, const UnfinishedEntry& entry,
                     const RenameHooks& hooks) {
    if (hooks.record)
        if (Status s = hooks.record->add(entry); !s) {
            ui.show_error("Rename Failed", "Could not rename account:\nthe rename could not be recorded (" + s.error() +
                                               "); nothing was changed.");
            return false;
        }
    tell(hooks.starting, entry.old_name, entry.name);
    // Never left between starting and its end: the guard would wait on.
    const CommandResult renamed =
        runner.run(with_utf8_output(ps_hidden_bypass_command(rename_user_script(entry.old_name, entry.name))));
    if (std::string why = rename_failure(renamed); !why.empty()) {
        tell(hooks.not_renamed);
        // Kept when Windows did rename it (its full name failed): the next
        // start moves the hiding value and the type.
        if (hooks.record && !renamed_anyway(runner, entry.name)) (void)hooks.record->drop(entry);
        ui.show_error("Rename Failed", "Could not rename account:\n" + why);
        return false;
    }
    // The rename has happened: the guard's records, the hiding value and
    // the type follow it.
    tell(hooks.renamed, entry.old_name, entry.name);
    if (Status s = finish_rename(runner, ui, store, hooks.record, entry); !s)
        ui.show_error("Error", "Renamed to '" + entry.name + "', but " + s.error() +
                                   (hooks.record ? ". The next start tries again." : "."));
    else
        ui.show_success("Success", "Account renamed:\n" + entry.old_name + " \u2192 " + entry.name);
    return true;
}

}  // namespace

std::string rename_user_script(const std::string& old_name, const std::string& new_name) {
    return ps_utf8_output_prologue() +
           "$ErrorActionPreference = 'Stop'; "
           "Rename-LocalUser -Name " + ps_literal(old_name) + " -NewName " + ps_literal(new_name) + "; "
           "Set-LocalUser -Name " + ps_literal(new_name) + " -FullName " + ps_literal(new_name) + "; "
           "'OK'";
}

bool do_rename(CommandRunner& runner, UiPort& ui, const AccountTypeStore& store, const std::string& old_name,
               const std::string& typed, const RenameHooks& hooks) {
    const std::string new_name = trim(typed);
    if (new_name.empty()) {
        ui.show_error("Input Error", "New name cannot be empty.");
        return false;
    }
    // A name Windows would refuse is refused as account creation refuses it,
    // before any command runs.
    if (std::optional<std::string> problem = windows_name_problem(new_name)) {
        ui.show_error("Input Error", *problem);
        return false;
    }
    if (get_admin_users(runner).count(to_lower(new_name))) {
        ui.show_error("Invalid Name", "This name is reserved for admin.");
        return false;
    }
    if (to_lower(new_name) == to_lower(old_name)) {
        ui.show_error("No Change", "New name is the same as current name.");
        return false;
    }

    CommandResult exists = runner.run(ps_hidden_bypass_command(user_exists_script(new_name)));
    if (!exists.started) {
        ui.show_error("Error", "Failed to validate new name:\n" + exists.failure_text());
        return false;
    }
    if (exists.out.find("EXISTS") != std::string::npos) {
        ui.show_error("Exists", "Account '" + new_name + "' already exists.");
        return false;
    }

    return rename_recorded(runner, ui, store, UnfinishedEntry::rename(old_name, new_name), hooks);
}

Status finish_rename(CommandRunner& runner, UiPort& ui, const AccountTypeStore& store, UnfinishedSetups* record,
                     const UnfinishedEntry& entry) {
    std::string failed;
    if (!runner.run(reg_delete_hiding_value(entry.old_name)).started ||
        !runner.run(reg_add_hiding_value(entry.name)).started)
        failed = "its sign-in hiding value could not be moved: reg.exe could not be started";
    try {
        // A damaged store reads as Jagex: the type is set aside with it first.
        if (std::optional<std::string> line = set_aside_damaged_store(store)) ui.log(*line);
        store.save_account_type(entry.name, store.get_account_type(entry.old_name));
    } catch (const std::exception& e) {
        failed += std::string(failed.empty() ? "" : "; ") + "its account type could not be saved: " + e.what();
    }
    if (!failed.empty()) return fail(failed);
    if (record)
        if (Status s = record->drop(entry); !s) return fail("its record could not be cleared: " + s.error());
    return {};
}

void finish_unfinished_renames(CommandRunner& runner, UiPort& ui, const AccountTypeStore& store,
                               UnfinishedSetups& record) {
    for (const UnfinishedEntry& e : record.entries()) {
        if (e.kind != UnfinishedKind::Rename) continue;
        const std::string what = "The rename of '" + e.old_name + "' to '" + e.name + "'";
        const CommandResult exists = runner.run(ps_hidden_bypass_command(user_exists_script(e.name)));
        if (exists.ok() && exists.out.find("NOPE") != std::string::npos) {
            (void)record.drop(e);  // Windows never renamed it: nothing to finish
            continue;
        }
        Status s = exists.ok() && exists.out.find("EXISTS") != std::string::npos
                       ? finish_rename(runner, ui, store, &record, e)
                       : Status(fail("the new name could not be looked up (" + exists.failure_text() + ")"));
        if (s) ui.log("[INFO] " + what + " did not finish; its sign-in hiding value and account type now follow "
                      "the new name.\n");
        else ui.log("[ERROR] " + what + " did not finish, and " + s.error() + ". The next start tries again.\n");
    }
}

}  // namespace zorv
