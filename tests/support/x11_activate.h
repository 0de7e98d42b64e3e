// Bringing a window of the test to the front on an X server with a window
// manager, as a user clicking it would: the manager is asked through
// xdotool (_NET_ACTIVE_WINDOW from a pager, which it grants whatever its
// focus-stealing rules say about a window that just appeared).
#pragma once

#include <QProcess>
#include <QWidget>
#include <QWindow>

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

}  // namespace zorv::test
