#include "ui/own_focus_qt.h"

#include <QGuiApplication>
#include <QWindow>

#include <atomic>
#include <memory>

namespace zorv {

std::function<bool()> own_window_focus_check() {
    // Kept up to date on the UI thread, read anywhere.
    static const std::shared_ptr<std::atomic<bool>> focused = [] {
        auto flag = std::make_shared<std::atomic<bool>>(QGuiApplication::focusWindow() != nullptr);
        QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, qGuiApp,
                         [flag](QWindow* w) { flag->store(w != nullptr); });
        return flag;
    }();
    return [flag = focused] { return flag->load(); };
}

}  // namespace zorv
