#include "accounts/create_account.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "accounts/account_names.h"
#include "accounts/powershell_check.h"
#include "platform/text.h"
#include "platform/utf8.h"
#include "core/ps_command.h"
#include "core/redact_secret.h"

namespace zorv {

namespace {

// "<what> failed (<exit status / time-out>)" and the tool's own error text.
std::string command_failure(const std::string& what, const CommandResult& r, const std::string& password) {
    std::string detail = trim(r.err);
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
    if (in.name.empty() || in.password.empty())
        return InputRefusal{"Input Error", "Account and password cannot be empty!"};
    if (auto problem = windows_name_problem(in.name)) return InputRefusal{"Input Error", *problem};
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

SubmitOutcome submit_create_account(const CreateInput& in, const CreateAccountDeps& deps) {
    if (auto refusal = check_create_input(in, deps.admins)) {
        deps.ui.native_box(NativeBox::Error, refusal->title, refusal->message);
        return SubmitOutcome::Refused;
    }
    try {
        CommandResult r = deps.runner.run(create_user_command(in.name, in.password));
        if (!r.ok()) throw std::runtime_error(command_failure("Creating the Windows user", r, in.password));
        if (!created_line_in(r.out)) throw std::runtime_error(kPowerShellNoAnswer);

        r = deps.runner.run(hide_from_sign_in_command(in.name));
        if (!r.ok())
            throw std::runtime_error(command_failure("Hiding the account from the sign-in screen (reg add)", r,
                                                     in.password));

        try {
            if (std::string copy = deps.store.save_account_type(in.name, in.type); !copy.empty())
                deps.main_ui.log(damaged_store_line(copy));
        } catch (const std::exception& e) {
            throw std::runtime_error(redact_secret(std::string("Saving the account type failed: ") + e.what(),
                                                   in.password));
        }

        if (!deps.start_provisioning || !deps.start_provisioning(in.name, in.password))
            throw std::runtime_error("The account's set-up could not be started on a background worker.");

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
    } catch (const std::exception& e) {
        deps.ui.show_error("Error", "Failed to create Account:\n" + redact_secret(e.what(), in.password));
        return SubmitOutcome::Failed;
    }
}

}  // namespace zorv
