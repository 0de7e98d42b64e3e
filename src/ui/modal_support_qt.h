// Behaviour shared by the modal dialogs that the Qt helpers of dialogs_qt.h do
// not fix: which keys a dialog answers, and where the message boxes of an
// action taken inside a dialog appear.
#pragma once

#include <functional>

#include <QPointer>

#include "core/ui_port.h"

class QDialog;
class QWidget;

namespace zorv {

// Gives dialog exactly these keys: Return and keypad Enter run on_return,
// Escape runs on_escape, anywhere in the dialog. An empty handler makes the
// key do nothing at all (not even Qt's own "Escape closes"). A handled press
// goes no further, so one press acts once.
void bind_dialog_keys(QDialog* dialog, std::function<void()> on_return, std::function<void()> on_escape);

// Brings window to the front, and over it the modal dialog that holds the
// input grab (with the dialogs it was opened from), so a window raised from
// outside never hides the dialog that the user must answer first.
void raise_with_modal_dialogs(QWidget* window);

// Runs fn on the UI thread as soon as no modal dialog is open (at once when
// none is), unless context has gone by then.
void when_no_modal_dialog(QObject* context, std::function<void()> fn);

// The same, but a modal dialog whose commands run (run_dialog_job), which
// waits for no answer of the user meanwhile, does not hold fn back: what fn
// opens comes up over it.
void when_no_dialog_waits_for_input(QObject* context, std::function<void()> fn);

// A UiPort for an action inside a modal dialog: error boxes become children
// of the dialog (which stays open and holds the input grab, so a box of the
// main window could not be dismissed), everything else goes to base, whose
// success box appears over the main window as the dialog closes.
class BoxesOnDialog : public UiPort {
public:
    BoxesOnDialog(UiPort& base, QWidget* dialog) : base_(base), dialog_(dialog) {}

    void post(std::function<void()> fn) override { base_.post(std::move(fn)); }
    void post_after(int delay_ms, std::function<void()> fn) override { base_.post_after(delay_ms, std::move(fn)); }
    void log(const std::string& line) override { base_.log(line); }
    void show_success(const std::string& title, const std::string& msg) override { base_.show_success(title, msg); }
    void show_error(const std::string& title, const std::string& msg) override;
    void native_box(NativeBox kind, const std::string& title, const std::string& msg) override {
        base_.native_box(kind, title, msg);
    }
    bool ask_yes_no(const std::string& title, const std::string& msg) override { return base_.ask_yes_no(title, msg); }
    std::optional<std::string> ask_password(const std::string& username) override {
        return base_.ask_password(username);
    }

private:
    UiPort& base_;
    QPointer<QWidget> dialog_;
};

}  // namespace zorv
