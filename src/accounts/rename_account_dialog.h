// The "Rename Account" dialog behind a row's pencil icon.
#pragma once

#include <functional>
#include <string>

#include "accounts/rename_account.h"

class QDialog;
class QWidget;

namespace zorv {

// Builds and shows the dialog as a child of main_window and returns it at
// once. Only a click on "Rename" acts (do_rename); after a rename the dialog
// closes and load_users reloads the account list; renamed is passed to
// do_rename.
QDialog* rename_user_inline(QWidget* main_window, CommandRunner& runner, UiPort& ui, AccountTypeStore store,
                            const std::string& old_name, std::function<void()> load_users, RenameHooks hooks = {});

}  // namespace zorv
