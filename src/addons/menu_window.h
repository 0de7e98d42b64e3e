// The Menu window: the small modal tool picker of the main window's footer
// link. Only its Shortkeys row opens something; the others are coming soon.
#pragma once

#include <QString>

#include <functional>
#include <string>

class QDialog;
class QWidget;

namespace zorv {

// What the Menu window does; the defaults open the Shortkeys window on the
// process's engine and show the standard error box.
struct MenuHooks {
    std::function<void()> open_shortkeys;  // throws on failure
    std::function<void(QWidget* parent, const QString& title, const QString& text)> error_box;
};

// Builds the Menu window (application-modal, a child of root) without
// showing it; show_coming_soon shows it and waits until it closes.
QDialog* build_menu_window(QWidget* root, const std::string& appdata_dir, MenuHooks hooks = {});

// Builds, shows and waits for the Menu window.
void show_coming_soon(QWidget* root, const std::string& appdata_dir);

}  // namespace zorv
