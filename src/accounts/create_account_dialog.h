// The "Create New Account" dialog behind the main window's "＋ Create Account"
// button.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "accounts/create_account.h"

class QDialog;
class QWidget;

namespace zorv {

struct CreateDialogDeps {
    std::shared_ptr<CommandRunner> runner;
    UiPort* ui = nullptr;  // the main window's
    AccountTypeStore store{""};
    std::function<AdminSet()> admins;  // get_admin_users
    // Starts post_create_user_setup(name, password) on a background worker.
    std::function<bool(const std::string& name, const std::string& password)> start_provisioning;
    std::function<void()> load_users;
    UnfinishedSetups* record = nullptr;  // where a creation is recorded before its first step
};

// Builds and shows the dialog as a child of root and returns it at once;
// "Create", Return or keypad Enter submits (submit_create_account). After a
// creation the dialog closes; after a refusal or failure it stays open.
QDialog* create_user(QWidget* root, CreateDialogDeps deps);

}  // namespace zorv
