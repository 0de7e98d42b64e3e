// Waiting in a Qt test: the event loop keeps running until a condition holds.
#pragma once

#include <QApplication>
#include <QThread>

#include <chrono>
#include <functional>

namespace zorv::test {

// Processes events until done() is true or the limit passes; the last answer
// of done().
inline bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        if (done()) return true;
        QThread::msleep(5);
    }
    QApplication::processEvents();
    return done();
}

}  // namespace zorv::test
