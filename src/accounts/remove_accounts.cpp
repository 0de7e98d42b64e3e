#include "accounts/remove_accounts.h"

#include <algorithm>

#include "accounts/account_list.h"
#include "accounts/sign_in_hiding.h"
#include "core/json_read.h"
#include "platform/utf8.h"
#include "platform/text.h"
#include "core/ps_command.h"

namespace zorv {

namespace {

constexpr size_t kBulletsShown = 6;

}  // namespace

std::string list_user_names_script() {
    return ps_utf8_output_prologue() +
           "Get-LocalUser | Where-Object {$_.Enabled -eq $true} | ForEach-Object { $_.Name } | ConvertTo-Json";
}

Result<std::vector<std::string>> parse_user_name_listing(const std::string& bytes) {
    if (!utf8_valid(bytes)) return fail("the user listing is not valid UTF-8");
    if (trim(bytes).empty()) return fail("the user listing is empty");
    std::optional<nlohmann::ordered_json> j = parse_json_bounded(bytes);
    if (!j) return fail("the user listing is not valid JSON");
    if (j->is_string()) return std::vector<std::string>{j->get<std::string>()};
    if (!j->is_array()) return fail("the user listing is not a list of names");
    std::vector<std::string> names;
    for (const auto& item : *j) {
        if (!item.is_string()) return fail("the user listing holds a value that is not a name");
        names.push_back(item.get<std::string>());
    }
    return names;
}

Result<std::vector<std::string>> list_removal_candidates(CommandRunner& runner) {
    std::future<Result<AdminSet>> admin_listing = start_admin_listing(runner);  // beside the names
    CommandResult r = runner.run(ps_interpreter_command(list_user_names_script()));
    if (!r.ok()) {
        std::string err = trim(r.err);
        err = trim(err.substr(0, err.find_first_of("\r\n")));  // PowerShell's first line says what failed
        return fail("Get-LocalUser failed (" + r.failure_text() + ")" + (err.empty() ? "" : ": " + err));
    }
    Result<std::vector<std::string>> names = parse_user_name_listing(r.out);
    if (!names) return names;
    // An unreadable administrator set must not let administrators through as
    // candidates: it fails the listing instead of excluding nobody.
    const Result<AdminSet> admins = admin_listing.get();
    if (!admins) return admins.error_value();
    return removal_candidates(std::move(*names), *admins);
}

std::vector<std::string> removal_candidates(std::vector<std::string> names, const AdminSet& admins) {
    std::vector<std::string> out;
    for (std::string& n : names)
        if (!admins.count(to_lower(n))) out.push_back(std::move(n));
    return out;
}

std::optional<std::vector<std::string>> removal_candidates_or_report(CommandRunner& runner, UiPort& ui) {
    Result<std::vector<std::string>> listed = list_removal_candidates(runner);
    if (!listed) {
        ui.show_error("Error", "Failed to load users: " + listed.error());
        return std::nullopt;
    }
    std::vector<std::string> names = std::move(*listed);
    if (names.empty()) {
        ui.show_success("No Accounts", "No accounts found to remove.");
        return std::nullopt;
    }
    return names;
}

std::string remove_local_user_script(const std::string& name) {
    // 'Stop' makes a failed removal end the script with an error instead of being printed and
    // passed over.
    return "$ErrorActionPreference = 'Stop'; Remove-LocalUser -Name " + ps_literal(name);
}

std::string single_confirmation_text(const std::string& name) {
    return "Are you sure you want to remove\nAccount '" + name + "'?";
}

std::string multi_confirmation_heading(size_t n) {
    return "Are you sure you want to remove " + std::to_string(n) + " accounts?";
}

std::string multi_confirmation_bullets(const std::vector<std::string>& names) {
    std::string text;
    // Eight names give six bullets and "... +2 more"; exactly six give no last line.
    for (size_t i = 0; i < names.size() && i < kBulletsShown; ++i) {
        if (i) text += "\n";
        text += "\u2022 " + names[i];
    }
    if (names.size() > kBulletsShown) text += "\n... +" + std::to_string(names.size() - kBulletsShown) + " more";
    return text;
}

std::vector<std::string> remove_accounts(CommandRunner& runner, const std::vector<std::string>& names) {
    std::vector<std::string> failed;
    for (const std::string& name : names) {
        Command remove = ps_hidden_bypass_command(remove_local_user_script(name));
        remove.capture = false;
        if (!runner.run(remove).ok()) {
            failed.push_back(name);
            continue;
        }
        // A missing value is fine: only a reg that cannot be started counts.
        if (!runner.run(reg_delete_hiding_value(name)).started) failed.push_back(name);
    }
    return failed;
}

RemovalResult confirm_and_remove(CommandRunner& runner, UiPort& ui, const std::vector<std::string>& selected,
                                 bool multiple, const RemovalConfirmations& confirm) {
    if (selected.empty()) return RemovalResult::NothingSelected;
    std::vector<std::string> names = selected;
    if (!multiple) names.resize(1);
    bool yes = names.size() == 1 ? confirm.one(names.front()) : confirm.many(names);
    if (!yes) return RemovalResult::NotConfirmed;

    std::vector<std::string> failed = remove_accounts(runner, names);
    if (confirm.removed)
        for (const std::string& n : names)
            if (std::find(failed.begin(), failed.end(), n) == failed.end()) confirm.removed(n);
    if (!failed.empty()) {
        std::string msg = "Failed to remove:";
        for (const std::string& n : failed) msg += "\n" + n;
        ui.show_error("Error", msg);
        return RemovalResult::PartlyFailed;
    }
    if (names.size() == 1) ui.show_success("Success", "Account '" + names.front() + "' removed successfully!");
    else ui.show_success("Success", "\u2705 Removed " + std::to_string(names.size()) + " accounts successfully!");
    return RemovalResult::Removed;
}

}  // namespace zorv
