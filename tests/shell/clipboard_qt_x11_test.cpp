// The Qt clipboard on a real X server, reached from a worker thread.
#include <QApplication>
#include <QThread>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "shell/clipboard_qt.h"

namespace zorv::test {
extern bool g_xvfb_running;
}

namespace zorv {
namespace {

bool wait_until(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        if (done()) return true;
        QThread::msleep(5);
    }
    QApplication::processEvents();
    return done();
}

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
