// Bringing a window of the test to the front on an X server with a window
// manager, as a user clicking it would: the manager is asked through
// xdotool (_NET_ACTIVE_WINDOW from a pager, which it grants whatever its
// focus-stealing rules say about a window that just appeared).
#pragma once

#include <QApplication>
#include <QProcess>
#include <QWidget>
#include <QWindow>

#include <string>

#include "support/qt_wait.h"

namespace zorv::test {

// Shows w and waits until it is the active window with the keyboard focus.
// The manager is asked again each second while it is not: a window of an
// earlier test that is still going away, or one the manager maps meanwhile,
// can take the focus back after the first grant (seen under load).
inline bool bring_to_front(QWidget& w) {
    w.show();
    if (!wait_until([&] { return w.isVisible() && w.windowHandle() && w.windowHandle()->isExposed(); }))
        return false;
    auto in_front = [&] { return w.isActiveWindow() && w.hasFocus(); };
    for (int ask = 0; ask < 10; ++ask) {
        w.activateWindow();
        w.setFocus();
        QProcess x;
        x.start("xdotool", {"windowactivate", "--sync", QString::number(w.window()->winId())});
        x.waitForFinished(10000);
        if (wait_until(in_front, std::chrono::seconds(1))) return true;
    }
    return in_front();
}

// What an X tool prints, trimmed; "?" when it fails.
inline std::string xdotool_answer(const QStringList& args) {
    QProcess x;
    x.start("xdotool", args);
    if (!x.waitForFinished(10000) || x.exitCode() != 0) return "?";
    return QString::fromLatin1(x.readAllStandardOutput()).trimmed().toStdString();
}

// Who has the focus, as Qt and the server see it, for a failure message.
inline std::string focus_state(const QWidget& w) {
    const QWidget* focus = QApplication::focusWidget();
    return "window " + std::to_string(w.window()->winId()) + (w.isActiveWindow() ? " active" : " not active") +
           (w.hasFocus() ? ", has the focus" : ", no focus") + "; Qt's focus widget " +
           (focus ? focus->metaObject()->className() : std::string("none")) + ", focus window " +
           (QGuiApplication::focusWindow() ? "ours" : "none") + "; the manager's active window " +
           xdotool_answer({"getactivewindow"}) + ", the server's focus " + xdotool_answer({"getwindowfocus", "-f"});
}

}  // namespace zorv::test
