#include "ui/clipboard_qt.h"

#include "ui/ui_port_qt.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

#include <QClipboard>
#include <QGuiApplication>
#include <QThread>

namespace zorv {

namespace {

// A worker gives up on a UI thread that does not answer within this time
// (a long modal box, say); the caller then treats the clipboard as failed.
constexpr auto kUiAnswerWait = std::chrono::seconds(10);

template <class R>
struct Pending {
    std::mutex mu;
    std::condition_variable cv;
    std::optional<R> result;
};

// Runs fn on the UI thread: directly when called there, else queued and
// waited for. Absent when there is no application or it did not answer.
template <class R>
std::optional<R> on_ui_thread(std::function<R()> fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return std::nullopt;
    if (QThread::currentThread() == app->thread()) return fn();
    auto pending = std::make_shared<Pending<R>>();
    post_to_ui_thread([pending, fn = std::move(fn)] {
        R r = fn();
        std::lock_guard<std::mutex> lock(pending->mu);
        pending->result = std::move(r);
        pending->cv.notify_all();
    });
    std::unique_lock<std::mutex> lock(pending->mu);
    pending->cv.wait_for(lock, kUiAnswerWait, [&] { return pending->result.has_value(); });
    return pending->result;
}

class QtClipboard final : public ClipboardAccess {
public:
    bool set_text(const std::string& utf8, std::string* error) override {
        const QString wanted = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
        std::optional<bool> ok = on_ui_thread<bool>([wanted] {
            QClipboard* cb = QGuiApplication::clipboard();
            if (!cb) return false;
            cb->setText(wanted, QClipboard::Clipboard);
            // Taking the X11 selection can fail; reading back tells.
            return cb->text(QClipboard::Clipboard) == wanted;
        });
        if (ok && *ok) return true;
        if (error) *error = ok ? "the clipboard did not take the text" : "the user interface did not answer";
        return false;
    }

    std::optional<std::string> text() override {
        std::optional<std::optional<std::string>> r = on_ui_thread<std::optional<std::string>>(
            []() -> std::optional<std::string> {
                QClipboard* cb = QGuiApplication::clipboard();
                if (!cb) return std::nullopt;
                const QString t = cb->text(QClipboard::Clipboard);
                if (t.isNull()) return std::nullopt;
                return t.toStdString();
            });
        return r ? *r : std::nullopt;
    }
};

}  // namespace

std::unique_ptr<ClipboardAccess> make_qt_clipboard() { return std::make_unique<QtClipboard>(); }

std::unique_ptr<ClipboardAccess> make_app_clipboard() {
    if (auto native = make_native_clipboard()) return native;
    return make_qt_clipboard();
}

}  // namespace zorv
