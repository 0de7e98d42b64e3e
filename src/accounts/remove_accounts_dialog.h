// The "Remove Account" dialog and its two confirmations.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "accounts/remove_accounts.h"

class QDialog;
class QWidget;

namespace zorv {

// What "🗑 Remove Account" calls: lists the candidates on the spot and opens
// the removal dialog as a child of main_window, or shows why not. Returns the
// dialog (nullptr when none opened) once it is built. load_users reloads the
// account list after a full success. confirm is for tests; by default the
// two confirmation dialogs below ask.
QDialog* remove_user(QWidget* main_window, CommandRunner& runner, UiPort& ui, std::function<void()> load_users,
                     RemovalConfirmations confirm = {});

// The same, opened at once with the candidates of the latest listing
// (latest), while a fresh listing runs on a worker: the dialog's names
// follow it when it differs, and a "REMOVE" before it has answered waits
// for it. A fresh listing that fails, or leaves no name, closes the dialog
// with the box remove_user shows then. Without latest names: remove_user.
// ui must outlive the dialog (the main window's port).
QDialog* remove_user_from_latest(QWidget* main_window, CommandRunner& runner, UiPort& ui,
                                 const std::vector<std::string>& latest, std::function<void()> load_users,
                                 RemovalConfirmations confirm = {});

// The single confirmation: true only when "Yes" was clicked.
bool custom_confirm_delete(QWidget* parent, const std::string& account_name);
// The confirmation for several names: true only for "Yes" (or Return).
bool confirm_multi(QWidget* parent, const std::vector<std::string>& names);

}  // namespace zorv
