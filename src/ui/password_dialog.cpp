#include "ui/password_dialog.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/credentials.h"
#include "ui/dialogs_qt.h"

namespace zorv {

namespace {

// Return / keypad Enter submit and Escape cancels, in the dialog and in the
// field; a press acted on goes no further, so one press acts once.
class PasswordKeys : public QObject {
public:
    PasswordKeys(QObject* parent, std::function<void()> submit, std::function<void()> cancel)
        : QObject(parent), submit_(std::move(submit)), cancel_(std::move(cancel)) {}

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override {
        if (ev->type() != QEvent::KeyPress) return QObject::eventFilter(obj, ev);
        const int key = static_cast<QKeyEvent*>(ev)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            submit_();
            return true;
        }
        if (key == Qt::Key_Escape) {
            cancel_();
            return true;
        }
        return QObject::eventFilter(obj, ev);
    }

private:
    std::function<void()> submit_, cancel_;
};

// The prompt, the field, the error line and the two buttons.
void lay_out_prompt(PasswordPrompt& p, const std::string& username) {
    QDialog* d = p.dialog;
    auto* col = new QVBoxLayout(d);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addSpacing(22);
    // A long name goes to a line of its own (the dialog grows for it), and
    // one too long even for that is shortened in its middle.
    col->addWidget(make_name_prompt(d, QStringLiteral("Enter the password for user: "), QString::fromStdString(username),
                                    QString(), palette::prompt_green, palette::dialog, 13, 340 - 2 * 16, /*may_wrap=*/true));
    col->addSpacing(8 + 6);

    RingField f = make_input_field(d, palette::accent, 13, /*masked=*/true, 10, 4);
    p.field = f.edit;
    p.field->setObjectName("password_field");
    auto* field_row = new QHBoxLayout;
    field_row->setContentsMargins(20, 0, 20, 0);
    field_row->addWidget(f.frame);
    col->addLayout(field_row);
    col->addSpacing(6);

    p.error = make_error_label(d, palette::dialog);
    col->addWidget(p.error);

    p.ok = make_accept_button(d, QStringLiteral("OK"), 11, 18, 5);
    p.cancel = make_refuse_button(d, QStringLiteral("Cancel"), 11, 18, 5);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    buttons->addStretch(1);
    buttons->addSpacing(22);
    buttons->addWidget(p.ok);
    buttons->addSpacing(12 + 12);
    buttons->addWidget(p.cancel);
    buttons->addSpacing(22);
    buttons->addStretch(1);
    col->addLayout(buttons);
    col->addSpacing(16);
    col->addStretch(1);
}

// OK, Return and Enter submit; Cancel and Escape cancel.
void wire_prompt(PasswordPrompt& p, const std::string& username, LastCredentials& creds) {
    QDialog* d = p.dialog;
    auto state = p.state;
    QLineEdit* field = p.field;
    QLabel* error = p.error;
    LastCredentials* store = &creds;
    auto submit = [d, field, error, state, store, username] {
        const std::string pw = field->text().toStdString();
        if (pw.empty()) {
            error->setText(QStringLiteral("\u274C Password required!"));
            return;
        }
        store->set(username, pw);
        state->result = pw;
        d->accept();
    };
    auto cancel = [d, state] {
        state->result.reset();
        d->reject();
    };
    auto* keys = new PasswordKeys(d, [state, submit] { ++state->handled_keys; submit(); },
                                  [state, cancel] { ++state->handled_keys; cancel(); });
    d->installEventFilter(keys);
    field->installEventFilter(keys);
    QObject::connect(p.ok, &QPushButton::clicked, d, submit);
    QObject::connect(p.cancel, &QPushButton::clicked, d, cancel);
    // The close button rejects without touching the result: it stays absent.
}

}  // namespace

PasswordPrompt build_password_dialog(QWidget* parent, const std::string& username, LastCredentials& creds) {
    PasswordPrompt p;
    p.state = std::make_shared<PasswordPrompt::State>();
    p.dialog = make_modal_dialog(parent, QStringLiteral("Password Required"), 340, 180, palette::dialog);
    lay_out_prompt(p, username);
    wire_prompt(p, username, creds);
    p.field->setFocus();
    fit_height(p.dialog);
    return p;
}

std::optional<std::string> ask_password_dialog(QWidget* parent, const std::string& username, LastCredentials& creds) {
    PasswordPrompt p = build_password_dialog(parent, username, creds);
    auto state = p.state;
    p.dialog->show();
    p.dialog->raise();
    p.dialog->activateWindow();
    p.field->setFocus();
    p.dialog->exec();
    return state->result;
}

}  // namespace zorv
