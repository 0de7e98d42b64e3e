#include "ui/modal_support_qt.h"

#include "ui/dialog_worker_qt.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QTimer>

#include <vector>

#include "ui/ui_port_qt.h"

namespace zorv {

namespace {

class DialogKeys : public QObject {
public:
    DialogKeys(QDialog* dialog, std::function<void()> on_return, std::function<void()> on_escape)
        : QObject(dialog), on_return_(std::move(on_return)), on_escape_(std::move(on_escape)) {}

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override {
        if (ev->type() != QEvent::KeyPress && ev->type() != QEvent::ShortcutOverride) return QObject::eventFilter(obj, ev);
        auto* k = static_cast<QKeyEvent*>(ev);
        const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
        const bool escape = k->key() == Qt::Key_Escape;
        if (!enter && !escape) return QObject::eventFilter(obj, ev);
        if (ev->type() == QEvent::ShortcutOverride) {
            // Claim the key, so that no shortcut elsewhere takes it first.
            ev->accept();
            return true;
        }
        const std::function<void()>& act = enter ? on_return_ : on_escape_;
        if (act && !k->isAutoRepeat()) act();
        return true;
    }

private:
    std::function<void()> on_return_;
    std::function<void()> on_escape_;
};

}  // namespace

void bind_dialog_keys(QDialog* dialog, std::function<void()> on_return, std::function<void()> on_escape) {
    auto* keys = new DialogKeys(dialog, std::move(on_return), std::move(on_escape));
    // Key presses reach the dialog's filter as they travel up from the
    // focused child; the children's own filters catch the rest first.
    dialog->installEventFilter(keys);
    for (QWidget* w : dialog->findChildren<QWidget*>()) w->installEventFilter(keys);
}

void BoxesOnDialog::show_error(const std::string& title, const std::string& msg) {
    if (!dialog_) {
        base_.show_error(title, msg);
        return;
    }
    // Once the box is dismissed the dialog gets the keyboard back where it was,
    // so the user can correct the name and try again at once.
    QPointer<QWidget> dialog = dialog_;
    QPointer<QWidget> focused = dialog_->focusWidget();
    QDialog* box = show_themed_box(dialog_, false, title, msg);
    QObject::connect(box, &QDialog::finished, dialog_, [dialog, focused] {
        if (!dialog) return;
        dialog->activateWindow();
        if (focused) focused->setFocus();
    });
}

void raise_with_modal_dialogs(QWidget* window) {
    if (window) {
        if (window->isMinimized()) window->showNormal();
        else window->show();
        window->raise();
        window->activateWindow();
    }
    // The grabbing dialog and the windows it was opened from, outermost first.
    std::vector<QWidget*> chain;
    for (QWidget* w = QApplication::activeModalWidget(); w; w = w->parentWidget() ? w->parentWidget()->window() : nullptr)
        if (w != window) chain.insert(chain.begin(), w);
    for (QWidget* w : chain) {
        if (w->isMinimized()) w->showNormal();
        w->raise();
    }
    if (!chain.empty()) chain.back()->activateWindow();
}

namespace {

// Runs fn once holds() is false, looking again every 200 ms: a dialog's
// close, or the end of its job, has no signal that reaches every kind of
// dialog alike.
void when_not(QObject* context, std::function<bool()> holds, std::function<void()> fn) {
    QPointer<QObject> ctx = context;
    QTimer::singleShot(0, context, [ctx, holds = std::move(holds), fn = std::move(fn)]() mutable {
        if (!ctx) return;
        if (holds()) {
            QTimer::singleShot(200, ctx, [ctx, holds = std::move(holds), fn = std::move(fn)]() mutable {
                when_not(ctx, std::move(holds), std::move(fn));
            });
            return;
        }
        fn();
    });
}

}  // namespace

void when_no_modal_dialog(QObject* context, std::function<void()> fn) {
    when_not(context, [] { return QApplication::activeModalWidget() != nullptr; }, std::move(fn));
}

void when_no_dialog_waits_for_input(QObject* context, std::function<void()> fn) {
    when_not(context,
             [] {
                 const QWidget* modal = QApplication::activeModalWidget();
                 return modal && !dialog_job_running(modal);
             },
             std::move(fn));
}

}  // namespace zorv
