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

}  // namespace

std::string user_exists_script(const std::string& name) {
    // Compared with -eq, not looked up with -Name, which would read the name
    // as a wildcard pattern.
    return ps_utf8_output_prologue() + "$ErrorActionPreference = 'SilentlyContinue'; "
           "if (Get-LocalUser | Where-Object { $_.Name -eq " + ps_literal(name) + " }) { 'EXISTS' } else { 'NOPE' }";
}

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

    tell(hooks.starting, old_name, new_name);
    // Never left between starting and its end: the guard would wait on.
    CommandResult renamed = runner.run(with_utf8_output(ps_hidden_bypass_command(rename_user_script(old_name, new_name))));
    if (std::string why = rename_failure(renamed); !why.empty()) {
        tell(hooks.not_renamed);
        ui.show_error("Rename Failed", "Could not rename account:\n" + why);
        return false;
    }

    // The rename has happened: moving the guard's records, the hiding value
    // and the type is best effort and reported as part of the success.
    tell(hooks.renamed, old_name, new_name);
    if (runner.run(reg_delete_hiding_value(old_name)).started) runner.run(reg_add_hiding_value(new_name));
    try {
        // A damaged store reads as Jagex: the type is set aside with it first.
        if (std::optional<std::string> line = set_aside_damaged_store(store)) ui.log(*line);
        store.save_account_type(new_name, store.get_account_type(old_name));
    } catch (...) {
    }
    ui.show_success("Success", "Account renamed:\n" + old_name + " \u2192 " + new_name);
    return true;
}

}  // namespace zorv
