// The Menu window: the small modal tool picker of the main window's footer
// link. Only its Shortkeys row opens something; the others are coming soon.
#pragma once

#include <QString>

#include <functional>
#include <string>

#include "core/result.h"

class QDialog;
class QWidget;

namespace zorv {

class InstantEngine;

// What the Menu window does: its Shortkeys row calls open_shortkeys; a
// failure shows error_box (the standard error box when unset).
struct MenuHooks {
    std::function<Status()> open_shortkeys;  // the error says why it did not open
    std::function<void(QWidget* parent, const QString& title, const QString& text)> error_box;
};

// The program's hooks: the Shortkeys window, a child of root, on engine.
MenuHooks menu_hooks(QWidget* root, const std::string& appdata_dir, InstantEngine& engine);

// Builds the Menu window (application-modal, a child of root) without
// showing it.
QDialog* build_menu_window(QWidget* root, MenuHooks hooks);

// The footer's "Menu": builds, shows and waits for the Menu window.
void open_menu_window(QWidget* root, MenuHooks hooks);

}  // namespace zorv
