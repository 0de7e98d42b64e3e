// The Qt side of UiPort: posts to the UI thread through queued calls and
// appends to the main window's log box.
#pragma once

#include <QPixmap>
#include <QPointer>
#include <QPlainTextEdit>

#include "core/credentials.h"
#include "core/ui_port.h"

class QDialog;

namespace zorv {

// Runs fn on the UI thread, from any thread, at any time: it goes through the
// application object, which outlives every window. A worker that may outlive
// its window posts this way, never through a port or a widget of that window,
// and fn checks on the UI thread whether its receiver still lives.
void post_to_ui_thread(std::function<void()> fn);

// Appends one line at the very end of the pane and scrolls to it; control
// characters in it show as escapes (log_safe_line), so it stays one line.
void append_log_line(QPlainTextEdit* box, const std::string& line);

// The themed boxes' icon picture, size x size pixels: a check mark in a
// green disc (success) or a cross in a red one.
QPixmap themed_box_icon(bool success, int size);

// The themed message box (success: check mark, else cross), shown modeless;
// it deletes itself when closed. Returned for tests. UI thread.
QDialog* show_themed_box(QWidget* parent, bool success, const std::string& title, const std::string& msg);

class QtUiPort : public UiPort {
public:
    explicit QtUiPort(QWidget* dialog_parent = nullptr) : parent_(dialog_parent) {}
    void set_log_box(QPlainTextEdit* box) { log_box_ = box; }
    void set_dialog_parent(QWidget* w) { parent_ = w; }
    // Where accepted passwords are kept (a record of this port's own unless
    // one is given; the program gives its one record to every port).
    void set_credentials(LastCredentials* c) { creds_ = c ? c : &own_creds_; }

    void post(std::function<void()> fn) override;
    void post_after(int delay_ms, std::function<void()> fn) override;
    void log(const std::string& line) override;
    void show_success(const std::string& title, const std::string& msg) override;
    void show_error(const std::string& title, const std::string& msg) override;
    void native_box(NativeBox kind, const std::string& title, const std::string& msg) override;
    bool ask_yes_no(const std::string& title, const std::string& msg) override;
    std::optional<std::string> ask_password(const std::string& username) override;

private:
    // Runs fn on the UI thread and waits for it when called from a worker.
    void run_on_ui_and_wait(const std::function<void()>& fn);
    QPointer<QPlainTextEdit> log_box_;
    QPointer<QWidget> parent_;
    LastCredentials own_creds_;
    LastCredentials* creds_ = &own_creds_;
};

}  // namespace zorv
