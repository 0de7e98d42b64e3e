// A desktop shortcut per account: "NAME.lnk" on the administrator's desktop
// (the name made safe as a file name), starting this program with
// --launch "NAME" in its own folder, with its icon and the description
// "Start NAME with Zorv Launcher".
#pragma once

#include <string>

#include "core/result.h"
#include "core/ui_port.h"
#include "platform/desktop_shortcut.h"

namespace zorv {

// The shortcut's file name: the account name with what a file name cannot
// hold (control characters, < > : " / \ | ? *) as "_", without trailing
// blanks and dots, a device name (CON, NUL, COM1, ...) followed by "_",
// and ".lnk".
std::string shortcut_file_name(const std::string& account);

// The shortcut of account for the program at exe_path.
ShortcutFields account_shortcut(const std::string& account, const std::string& exe_path);

// Where the account's shortcut is (or would be): the desktop folder joined
// with shortcut_file_name.
Result<std::string> account_shortcut_path(const std::string& account);

// Writes the account's shortcut, replacing one of the same name; its path.
Result<std::string> create_account_shortcut(const std::string& account, const std::string& exe_path);

// Whether the account has a shortcut on the desktop.
bool has_account_shortcut(const std::string& account);

// Removes the account's shortcut; success when it has none.
Status remove_account_shortcut(const std::string& account);

// The row menu's "Create desktop shortcut": the shortcut written, and the
// outcome in the log box.
void create_shortcut_for_row(UiPort& ui, const std::string& account, const std::string& exe_path);

// After a rename: when old_name has a shortcut, asks whether to update it;
// on yes new_name's shortcut is written and old_name's removed. The outcome
// goes to the log box. UI thread.
void offer_shortcut_update(UiPort& ui, const std::string& old_name, const std::string& new_name,
                           const std::string& exe_path);

// After a removal: the account's shortcut goes with it; a failure is logged.
void drop_account_shortcut(UiPort& ui, const std::string& account);

}  // namespace zorv
