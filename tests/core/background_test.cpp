#include "core/background.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>

namespace zorv {
namespace {

// Lines reported to a log, waited for with a condition (a worker runs when
// it runs).
struct Lines {
    std::mutex mu;
    std::condition_variable cv;
    std::vector<std::string> got;

    WorkerFailureLog log() {
        return [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(mu);
            got.push_back(line);
            cv.notify_all();
        };
    }
    std::vector<std::string> wait_for(size_t n) {
        std::unique_lock<std::mutex> lock(mu);
        cv.wait_for(lock, std::chrono::seconds(10), [&] { return got.size() >= n; });
        return got;
    }
};

TEST(WorkerEdge, AFailureThatEscapesAWorkerGoesToItsLog) {
    Lines lines;
    ASSERT_TRUE(run_bg_reporting(lines.log(), [] { throw std::runtime_error("the listing broke"); }));
    EXPECT_EQ(lines.wait_for(1), (std::vector<std::string>{"[ERROR] A background task failed: the listing broke\n"}));
}

TEST(WorkerEdge, WithoutALogOfItsOwnTheProgramsLogHearsIt) {
    Lines lines;
    set_worker_failure_log(lines.log());
    ASSERT_TRUE(run_bg([](int code) { throw code; }, 7));
    EXPECT_EQ(lines.wait_for(1), (std::vector<std::string>{"[ERROR] A background task failed: unknown failure\n"}));
    set_worker_failure_log({});
}

TEST(WorkerEdge, AWorkerThatEndsWellReportsNothing) {
    Lines lines;
    auto fine = [] {};
    run_worker_edge(fine, lines.log());
    auto broken = [] { throw std::logic_error("second"); };
    run_worker_edge(broken, lines.log());
    EXPECT_EQ(lines.wait_for(1), (std::vector<std::string>{"[ERROR] A background task failed: second\n"}));
}

}  // namespace
}  // namespace zorv
