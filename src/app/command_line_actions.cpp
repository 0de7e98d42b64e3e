#include "app/command_line_actions.h"

#include "accounts/account_list.h"
#include "accounts/account_shortcut.h"
#include "app/launch_by_name.h"

namespace zorv {

ActionReport create_shortcut_action(CommandRunner& runner, const std::string& name, const std::string& exe_path) {
    const Result<UserListing> listing = list_users(runner);
    if (!listing) return {1, "The accounts could not be listed: " + listing.error()};
    // The type does not matter here: any listed account may have one.
    const AccountGroups groups =
        group_accounts(listing->users, listing->admins, [](const std::string&) { return std::string("RuneLite"); });
    const std::optional<LaunchTarget> target = name.empty() ? std::nullopt : find_launch_target(groups, name);
    if (!target) return {1, "No account named '" + name + "'."};
    Result<std::string> path = create_account_shortcut(target->username, exe_path);
    if (!path) return {1, path.error()};
    return {0, "Shortcut for '" + target->username + "' created: " + *path};
}

ActionReport test_alert_action(const PackageDirs& dirs, const HttpPostFn& post) {
    const TestAlertReport r = send_test_alert(load_install_settings(dirs).webhook_url, post);
    return {r.ok ? 0 : 1, r.text};
}

}  // namespace zorv
