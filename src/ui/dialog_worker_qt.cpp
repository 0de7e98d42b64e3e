#include "ui/dialog_worker_qt.h"

#include <future>

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QThread>
#include <QVariant>

#include "core/background.h"
#include "ui/ui_port_qt.h"

namespace zorv {

namespace {

bool on_ui_thread() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }

constexpr const char* kBusy = "zorv_dialog_job_running";

}  // namespace

template <class T>
T on_ui_thread_and_wait(QPointer<QObject> context, std::function<T()> fn, T fallback) {
    if (on_ui_thread()) return context ? fn() : fallback;
    auto result = std::make_shared<std::promise<T>>();
    std::future<T> answer = result->get_future();
    // The promise is kept by the posted call: it is answered (or dropped,
    // which also ends the wait) even when nobody waits any more.
    post_to_ui_thread([context, fn = std::move(fn), fallback, result] {
        result->set_value(context ? fn() : fallback);
    });
    try {
        return answer.get();
    } catch (const std::future_error&) {
        return fallback;  // the call was dropped at exit
    }
}

template bool on_ui_thread_and_wait<bool>(QPointer<QObject>, std::function<bool()>, bool);

void on_ui_thread_and_wait(QPointer<QObject> context, std::function<void()> fn) {
    on_ui_thread_and_wait<bool>(std::move(context), [fn = std::move(fn)] { fn(); return true; }, false);
}

void DialogWorkerPort::post(std::function<void()> fn) { base_->post(std::move(fn)); }

void DialogWorkerPort::post_after(int delay_ms, std::function<void()> fn) { base_->post_after(delay_ms, std::move(fn)); }

void DialogWorkerPort::log(const std::string& line) { base_->log(line); }

void DialogWorkerPort::show_success(const std::string& title, const std::string& msg) {
    on_ui_thread_and_wait(context_, [&] { base_->show_success(title, msg); });
}

void DialogWorkerPort::show_error(const std::string& title, const std::string& msg) {
    on_ui_thread_and_wait(context_, [&] { base_->show_error(title, msg); });
}

void DialogWorkerPort::native_box(NativeBox kind, const std::string& title, const std::string& msg) {
    on_ui_thread_and_wait(context_, [&] { base_->native_box(kind, title, msg); });
}

bool DialogWorkerPort::ask_yes_no(const std::string& title, const std::string& msg) {
    return on_ui_thread_and_wait<bool>(context_, [&] { return base_->ask_yes_no(title, msg); }, false);
}

std::optional<std::string> DialogWorkerPort::ask_password(const std::string& username) {
    std::optional<std::string> answer;
    on_ui_thread_and_wait(context_, [&] { answer = base_->ask_password(username); });
    return answer;
}

namespace {

// Keeps the dialog open while its job runs: its title bar's close button
// does nothing until the job has ended.
class HoldOpen final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* e) override {
        // The user's close request; the job's own close (a success) goes through.
        if (e->type() != QEvent::Close || !e->spontaneous()) return false;
        e->ignore();
        return true;
    }
};

}  // namespace

bool dialog_job_running(const QWidget* dialog) { return dialog && dialog->property(kBusy).toBool(); }

bool run_dialog_job(QDialog* dialog, const std::function<bool()>& job) {
    if (dialog->property(kBusy).toBool()) return false;
    dialog->setProperty(kBusy, true);
    QPointer<QDialog> alive = dialog;
    auto* hold = new HoldOpen(dialog);
    dialog->installEventFilter(hold);
    QEventLoop loop;
    auto answer = std::make_shared<std::promise<bool>>();
    std::future<bool> result = answer->get_future();
    QPointer<QEventLoop> waiting = &loop;
    const bool started = run_bg([job, answer, waiting] {
        bool ok = false;
        auto run = [&] { ok = job(); };
        run_worker_edge(run, {});
        answer->set_value(ok);
        post_to_ui_thread([waiting] {
            if (waiting) waiting->quit();
        });
    });
    bool ok = false;
    if (started) {
        loop.exec();
        ok = result.get();
    } else {
        auto run = [&] { ok = job(); };
        run_worker_edge(run, {});
    }
    if (!alive) return false;  // gone with the window meanwhile
    delete hold;
    dialog->setProperty(kBusy, false);
    return ok;
}

}  // namespace zorv
