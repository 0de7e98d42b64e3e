// Running a modal dialog's Windows commands on a background worker, so that
// the window keeps painting and answering while they last. The dialog stays
// open and modal; what the commands' code asks of the user interface (boxes,
// confirmations, closing the dialog, a refresh) is done on the UI thread, in
// the order it is asked, and the worker waits for each step's answer.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QPointer>

#include "core/ui_port.h"

class QDialog;
class QWidget;

namespace zorv {

// Runs fn on the UI thread and returns its result; from the UI thread itself
// at once. When context is gone (before or while it is waited for), fn does
// not run and fallback is returned.
template <class T>
T on_ui_thread_and_wait(QPointer<QObject> context, std::function<T()> fn, T fallback);
void on_ui_thread_and_wait(QPointer<QObject> context, std::function<void()> fn);

// A port for a worker that acts for a dialog: each call goes to base on the
// UI thread while context lives, and the worker waits for it (a native box
// until it is dismissed); post, post_after and log go straight to base, which
// takes them from any thread. Once context is gone, boxes are dropped and a
// question reads as "No".
class DialogWorkerPort final : public UiPort {
public:
    DialogWorkerPort(std::shared_ptr<UiPort> base, QObject* context) : base_(std::move(base)), context_(context) {}
    void post(std::function<void()> fn) override;
    void post_after(int delay_ms, std::function<void()> fn) override;
    void log(const std::string& line) override;
    void show_success(const std::string& title, const std::string& msg) override;
    void show_error(const std::string& title, const std::string& msg) override;
    void native_box(NativeBox kind, const std::string& title, const std::string& msg) override;
    bool ask_yes_no(const std::string& title, const std::string& msg) override;
    std::optional<std::string> ask_password(const std::string& username) override;

private:
    std::shared_ptr<UiPort> base_;
    QPointer<QObject> context_;
};

// Runs job on a background worker for dialog and returns its answer once it
// has ended; meanwhile this thread runs the event loop, so the window keeps
// painting, answering a later start and running timers, while the dialog
// stays modal (its input grab holds the rest of the program's input) and
// the user cannot close it (the job may). A second click while a job runs
// does nothing. False too when the dialog is gone by the job's end.
// Where no worker can be started, the job runs here and now. UI thread.
bool run_dialog_job(QDialog* dialog, const std::function<bool()>& job);

// True while a job of run_dialog_job runs for dialog (it waits for no input
// of the user then).
bool dialog_job_running(const QWidget* dialog);

}  // namespace zorv
