#include "accounts/create_account.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "accounts/account_names.h"
#include "accounts/powershell_check.h"
#include "accounts/rename_account.h"
#include "platform/text.h"
#include "platform/utf8.h"
#include "core/ps_command.h"
#include "core/redact_secret.h"

namespace zorv {

namespace {

// "<what> failed (<exit status / time-out>)" and the tool's own error text.
std::string command_failure(const std::string& what, const CommandResult& r, const std::string& password) {
    std::string detail = trim(r.err);
    // Standard output is used only when standard error is blank after trimming; when both are
    // blank the text ends at the closing parenthesis.
    if (detail.empty()) detail = trim(r.out);
    std::string text = what + " failed (" + r.failure_text() + ")";
    if (!detail.empty()) text += ": " + detail;
    return redact_secret(std::move(text), password);
}

bool created_line_in(const std::string& out) {
    for (size_t start = 0; start <= out.size();) {
        const size_t end = std::min(out.find('\n', start), out.size());
        if (trim(out.substr(start, end - start)) == kUserCreatedLine) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

CreateInput read_create_input(const std::string& name_text, const std::string& password_text,
                              const std::string& type) {
    return {trim(name_text), password_text, type};
}

std::optional<InputRefusal> check_create_input(const CreateInput& in, const std::function<AdminSet()>& admins) {
    // The name arrives already trimmed, so one made of spaces counts as empty here, while a
    // password of a single space passes.
    if (in.name.empty() || in.password.empty())
        return InputRefusal{"Input Error", "Account and password cannot be empty!"};
    if (auto problem = windows_name_problem(in.name)) return InputRefusal{"Input Error", *problem};
    // Without an admins function no name is reserved. The look-up uses the lower-case name, so the
    // set has to hold lower-case names for "ADMIN" to match "admin".
    AdminSet set = admins ? admins() : AdminSet{};
    if (set.count(to_lower(in.name))) return InputRefusal{"Admin Exists", "This username is reserved for admin."};
    return std::nullopt;
}

std::string create_user_script(const std::string& username) {
    const std::string name = ps_literal(username);
    return ps_utf8_output_prologue() + ps_read_stdin_secret("pw") +
           "$ErrorActionPreference = 'Stop'; $step = 'ConvertTo-SecureString'; "
           "try { "
           "$sec = ConvertTo-SecureString -String $pw -AsPlainText -Force; "
           "$step = 'New-LocalUser'; "
           "$u = New-LocalUser -Name " + name + " -Password $sec -FullName " + name + " -PasswordNeverExpires; "
           "$step = 'Add-LocalGroupMember'; "
           "Add-LocalGroupMember -SID '" + std::string(kUsersGroupSid) + "' -Member $u; "
           "[Console]::Out.WriteLine('" + std::string(kUserCreatedLine) + "') "
           "} catch { [Console]::Error.WriteLine($step + ': ' + $_.Exception.Message); exit 1 }";
}

Command create_user_command(const std::string& username, const std::string& password) {
    Command c = with_utf8_output(ps_hidden_bypass_command(create_user_script(username)));
    c.stdin_data = ps_secret_stdin(password);
    return c;
}

Command hide_from_sign_in_command(const std::string& username) {
    Command c = reg_add_hiding_value(username);
    c.capture = true;
    return c;
}

std::string remove_user_if_present_script(const std::string& username) {
    // Compared with -eq, not looked up with -Name, which would read the name
    // as a wildcard pattern.
    return ps_utf8_output_prologue() +
           "$ErrorActionPreference = 'Stop'; "
           "try { "
           "$u = Get-LocalUser | Where-Object { $_.Name -eq " + ps_literal(username) + " }; "
           "if ($u) { Remove-LocalUser -SID $u.SID; 'REMOVED' } else { 'ABSENT' } "
           "} catch { [Console]::Error.WriteLine($_.Exception.Message); exit 1 }";
}

Status undo_creation(CommandRunner& runner, const AccountTypeStore& store, UnfinishedSetups& record,
                     const UnfinishedEntry& entry) {
    CommandResult r = runner.run(with_utf8_output(ps_hidden_bypass_command(remove_user_if_present_script(entry.name))));
    if (!r.ok() || (r.out.find("REMOVED") == std::string::npos && r.out.find("ABSENT") == std::string::npos))
        return fail(command_failure("Removing the Windows user", r, {}));
    // A missing value is fine: the exit status of the delete is not looked at.
    if (!runner.run(reg_delete_hiding_value(entry.name)).started)
        return fail("Deleting the sign-in hiding value failed: reg.exe could not be started");
    if (Status s = store.restore_account_type(entry.name, entry.previous_type); !s)
        return fail("Putting back the account type failed: " + s.error());
    if (Status s = record.drop(entry); !s) return fail("Clearing the record of the creation failed: " + s.error());
    return {};
}

void undo_unfinished_creations(CommandRunner& runner, UiPort& ui, const AccountTypeStore& store,
                               UnfinishedSetups& record) {
    for (const UnfinishedEntry& e : record.entries()) {
        if (e.kind != UnfinishedKind::Create) continue;
        if (Status s = undo_creation(runner, store, record, e); !s)
            ui.log("[ERROR] Creating the account '" + e.name + "' did not finish, and what it made could not be "
                   "removed: " + s.error() + ". The next start tries again.\n");
        else
            ui.log("[WARN] Creating the account '" + e.name + "' did not finish; what it had made is removed "
                   "again.\n");
    }
}

namespace {

// The steps that make the account, in order; the first failure's text.
Status make_account(const CreateInput& in, const CreateAccountDeps& deps) {
    CommandResult r = deps.runner.run(create_user_command(in.name, in.password));
    if (!r.ok()) return fail(command_failure("Creating the Windows user", r, in.password));
    if (!created_line_in(r.out)) return fail(kPowerShellNoAnswer);
    r = deps.runner.run(hide_from_sign_in_command(in.name));
    if (!r.ok())
        return fail(command_failure("Hiding the account from the sign-in screen (reg add)", r, in.password));
    try {
        if (std::string copy = deps.store.save_account_type(in.name, in.type); !copy.empty())
            deps.main_ui.log(damaged_store_line(copy));
    } catch (const std::exception& e) {
        return fail(redact_secret(std::string("Saving the account type failed: ") + e.what(), in.password));
    }
    return {};
}

// No user of the name may exist before the creation is recorded: undoing it
// later removes the user of that name.
Status check_name_is_free(const CreateInput& in, const CreateAccountDeps& deps) {
    CommandResult r = deps.runner.run(with_utf8_output(ps_hidden_bypass_command(user_exists_script(in.name))));
    if (r.ok() && r.out.find("EXISTS") != std::string::npos)
        return fail("Creating the Windows user failed: a local user named '" + in.name + "' already exists.");
    if (!r.ok() || r.out.find("NOPE") == std::string::npos)
        return fail(command_failure("Checking that the name is free", r, in.password));
    return {};
}

// Creates the account all or nothing; the error ends with what became of
// the steps already done.
Status create_recorded(const CreateInput& in, const CreateAccountDeps& deps) {
    if (Status s = check_name_is_free(in, deps); !s) return s;
    const UnfinishedEntry entry = UnfinishedEntry::create(in.name, in.type, deps.store.stored_type(in.name));
    if (Status s = deps.record->add(entry); !s)
        return fail("The creation could not be recorded (" + s.error() + "); nothing was changed.");
    Status made = make_account(in, deps);
    // From here the set-up's record stands for the account: the next start
    // sets it up instead of undoing it.
    if (made) made = deps.record->replace(entry, UnfinishedEntry::setup(in.name));
    if (made) return {};
    if (Status undone = undo_creation(deps.runner, deps.store, *deps.record, entry); !undone)
        return fail(made.error() + "\n\nThe account '" + in.name + "' could not be removed again (" +
                    undone.error() + "); the next start removes it.");
    return fail(made.error() + "\n\nNothing of the account was kept.");
}

}  // namespace

SubmitOutcome submit_create_account(const CreateInput& in, const CreateAccountDeps& deps) {
    if (auto refusal = check_create_input(in, deps.admins)) {
        deps.ui.native_box(NativeBox::Error, refusal->title, refusal->message);
        return SubmitOutcome::Refused;
    }
    if (!deps.record) throw std::logic_error("submit_create_account needs the record of unfinished work");
    Status created = create_recorded(in, deps);
    if (created && (!deps.start_provisioning || !deps.start_provisioning(in.name, in.password)))
        created = fail("The account's set-up could not be started on a background worker; the next start runs it.");
    if (!created) {
        deps.ui.show_error("Error", "Failed to create Account:\n" + redact_secret(created.error(), in.password));
        return SubmitOutcome::Failed;
    }
    try {
        if (deps.focus_main) deps.focus_main();
    } catch (...) {
    }
    if (deps.close_dialog) deps.close_dialog();
    if (deps.load_users) deps.load_users();
    UiPort* ui = &deps.main_ui;
    const std::string message = "Account '" + in.name + "' created successfully!";
    ui->post_after(50, [ui, message] { ui->show_success("Success", message); });
    return SubmitOutcome::Created;
}

}  // namespace zorv
