// The "Password Required" dialog through which every launch gets an account's
// Windows password.
#pragma once

#include <memory>
#include <optional>
#include <string>

class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace zorv {

class LastCredentials;

// Shows the dialog over parent, waits until it closes (the event loop keeps
// running, the dialog holds the input grab) and returns the password exactly
// as typed, or absent when cancelled (Cancel, Escape, the close button). An
// accepted password is also stored in creds with the user name.
std::optional<std::string> ask_password_dialog(QWidget* parent, const std::string& username, LastCredentials& creds);

// The dialog built but not yet shown, for the function above and for tests.
struct PasswordPrompt {
    struct State {
        std::optional<std::string> result;
        int handled_keys = 0;  // Return / Enter / Escape presses acted on
    };
    QDialog* dialog = nullptr;
    QLineEdit* field = nullptr;
    QLabel* error = nullptr;
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    std::shared_ptr<State> state;
};
PasswordPrompt build_password_dialog(QWidget* parent, const std::string& username, LastCredentials& creds);

}  // namespace zorv
