// The Qt clipboard on a real X server, reached from a worker thread.
#include <QApplication>
#include <QThread>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "ui/clipboard_qt.h"
#include "support/qt_wait.h"

namespace zorv::test {
extern bool g_xvfb_running;
}

namespace zorv {
namespace {

using zorv::test::wait_until;

TEST(QtClipboardX11, IsSetFromAWorkerThatWaitsForTheUiThread) {
    if (!test::g_xvfb_running) GTEST_SKIP() << "Xvfb is not installed";
    auto cb = make_qt_clipboard();
    const std::string text = "{\"webhook\": \"—placeholder—\"}\nسطر تاني";
    bool ok = false;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        ok = cb->set_text(text);
        done = true;
    });
    // The worker's call runs on this (the UI) thread's event loop.
    EXPECT_TRUE(wait_until([&] { return done.load(); }));
    worker.join();
    ASSERT_TRUE(ok);
    EXPECT_EQ(cb->text().value_or(""), text);
}

}  // namespace
}  // namespace zorv
