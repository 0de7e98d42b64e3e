/*
 * Carries log lines, dialogs and questions from the program to Qt widgets. post() queues work for
 * the application's thread, and run_on_ui_and_wait builds on it to block a worker until the work
 * is done. Queued work runs only while that thread processes events. Themed boxes and the password
 * prompt open directly on the calling thread, which Qt requires to be the UI thread.
 */
#include "shell/ui_port_qt.h"

#include <future>

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollBar>
#include <QTextCursor>
#include <QThread>
#include <QTimer>

namespace zorv {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

bool on_ui_thread() { return QThread::currentThread() == qApp->thread(); }

}  // namespace

void append_log_line(QPlainTextEdit* box, const std::string& line) {
    if (!box) return;
    // A separate cursor leaves the user's own cursor and selection alone. No line break is added,
    // so the text must bring its own.
    QTextCursor c(box->document());
    c.movePosition(QTextCursor::End);
    c.insertText(q(line));
    box->verticalScrollBar()->setValue(box->verticalScrollBar()->maximum());
}

// Queued even when called on the UI thread, so fn never runs before post returns.
void QtUiPort::post(std::function<void()> fn) {
    QMetaObject::invokeMethod(qApp, [fn = std::move(fn)] { fn(); }, Qt::QueuedConnection);
}

void QtUiPort::post_after(int delay_ms, std::function<void()> fn) {
    // The timer is started from the UI thread because it needs an event loop, which a worker may
    // lack; the delay counts from when the queued call runs.
    post([delay_ms, fn = std::move(fn)]() mutable { QTimer::singleShot(delay_ms, qApp, std::move(fn)); });
}

void QtUiPort::log(const std::string& line) {
    // The QPointer turns null if the box is destroyed before the queued call runs, and
    // append_log_line then does nothing.
    QPointer<QPlainTextEdit> box = log_box_;
    if (on_ui_thread()) append_log_line(box, line);
    else post([box, line] { append_log_line(box, line); });
}

// Themed boxes return at once: they are shown modeless and delete themselves.
static void themed_box(QWidget* parent, QMessageBox::Icon icon, const std::string& title, const std::string& msg) {
    auto* box = new QMessageBox(icon, q(title), q(msg), QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setStyleSheet("QMessageBox { background-color: #191f28; } QLabel { color: #E6F6FF; }"
                       "QPushButton { color: #191f28; background-color: #21FFD0; padding: 4px 18px; }");
    box->setModal(false);
    box->show();
}

void QtUiPort::show_success(const std::string& title, const std::string& msg) {
    themed_box(parent_, QMessageBox::Information, title, msg);
}

void QtUiPort::show_error(const std::string& title, const std::string& msg) {
    themed_box(parent_, QMessageBox::Critical, title, msg);
}

void QtUiPort::run_on_ui_and_wait(const std::function<void()>& fn) {
    // Queuing from the UI thread and then waiting would deadlock, as the thread that must run fn
    // would be blocked.
    if (on_ui_thread()) {
        fn();
        return;
    }
    std::promise<void> done;
    // Capturing by reference works because this frame stays alive until set_value releases the
    // wait.
    post([&] {
        fn();
        done.set_value();
    });
    done.get_future().wait();
}

void QtUiPort::native_box(NativeBox kind, const std::string& title, const std::string& msg) {
    QPointer<QWidget> parent = parent_;
    run_on_ui_and_wait([&] {
        if (kind == NativeBox::Error) QMessageBox::critical(parent, q(title), q(msg));
        else if (kind == NativeBox::Warning) QMessageBox::warning(parent, q(title), q(msg));
        else QMessageBox::information(parent, q(title), q(msg));
    });
}

bool QtUiPort::ask_yes_no(const std::string& title, const std::string& msg) {
    bool yes = false;
    QPointer<QWidget> parent = parent_;
    run_on_ui_and_wait([&] {
        // Any outcome other than the Yes button leaves the answer false.
        yes = QMessageBox::question(parent, q(title), q(msg), QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    });
    return yes;
}

std::optional<std::string> QtUiPort::ask_password(const std::string& username) {
    bool ok = false;
    QString pw = QInputDialog::getText(parent_, "Password Required",
                                       "Enter the password for user: " + q(username), QLineEdit::Password, {}, &ok);
    // The flag tells cancelling from accepting an empty field: the first gives nullopt, the second
    // an empty string.
    if (!ok) return std::nullopt;
    return pw.toStdString();
}

}  // namespace zorv
