// Window focus on a bare X server: windows are found by their _NET_WM_PID,
// only viewable ones count, and the one focused is reported in front.
#include <QApplication>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/window_focus.h"
#include "support/qt_wait.h"

// Last: Xlib defines macros (None, Bool, ...) that the headers above use as names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace zorv::test {
extern bool g_xvfb_running;
}

namespace zorv {
namespace {

using zorv::test::wait_until;

// A plain X window that claims to belong to a process of the given id.
class FakeProcessWindow {
public:
    FakeProcessWindow(Display* d, unsigned long pid, bool mapped) : d_(d) {
        w_ = XCreateSimpleWindow(d, DefaultRootWindow(d), 10, 10, 200, 100, 0, 0, 0);
        const Atom pid_atom = XInternAtom(d, "_NET_WM_PID", False);
        long value = static_cast<long>(pid);
        XChangeProperty(d, w_, pid_atom, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&value), 1);
        if (mapped) XMapWindow(d, w_);
        XSync(d, False);
        // Under a window manager the window shows once the manager mapped it.
        if (mapped) wait_until([&] {
            XWindowAttributes a{};
            return XGetWindowAttributes(d, w_, &a) && a.map_state == IsViewable;
        });
    }
    ~FakeProcessWindow() {
        XDestroyWindow(d_, w_);
        XSync(d_, False);
    }

private:
    Display* d_;
    Window w_;
};

class WindowFocusX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::g_xvfb_running) GTEST_SKIP() << "Xvfb is not installed";
        d = XOpenDisplay(nullptr);
        ASSERT_NE(d, nullptr);
        focus = make_system_window_focus();
    }
    void TearDown() override {
        if (d) XCloseDisplay(d);
    }
    Display* d = nullptr;
    std::unique_ptr<WindowFocus> focus;
};

TEST_F(WindowFocusX11, FocusesTheViewableWindowOfTheProcess) {
    FakeProcessWindow a(d, 424242, true);
    FakeProcessWindow b(d, 515151, true);
    ASSERT_TRUE(focus->focus_window_for_pid(424242));
    EXPECT_EQ(focus->foreground_window_pid(), 424242u);
    ASSERT_TRUE(focus->focus_window_for_pid(515151));
    EXPECT_EQ(focus->foreground_window_pid(), 515151u);
}

TEST_F(WindowFocusX11, NoWindowOrOnlyAHiddenOneGivesFalse) {
    FakeProcessWindow hidden(d, 616161, false);
    EXPECT_FALSE(focus->focus_window_for_pid(616161));
    EXPECT_FALSE(focus->focus_window_for_pid(717171));
    EXPECT_FALSE(focus->focus_window_for_pid(0));
}

TEST_F(WindowFocusX11, AQtWindowIsFoundByItsOwnProcessId) {
    FakeProcessWindow other(d, 424243, true);
    QWidget w;
    w.setWindowTitle("focus target");
    w.resize(300, 120);
    w.show();
    ASSERT_TRUE(wait_until([&] { return w.isVisible() && w.windowHandle() && w.windowHandle()->isExposed(); }));
    ASSERT_TRUE(focus->focus_window_for_pid(424243));
    ASSERT_TRUE(focus->focus_window_for_pid(static_cast<std::uint32_t>(getpid())));
    EXPECT_EQ(focus->foreground_window_pid(), static_cast<std::uint32_t>(getpid()));
    EXPECT_TRUE(wait_until([&] { return w.isActiveWindow(); }));
}

}  // namespace
}  // namespace zorv
