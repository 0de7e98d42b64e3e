// Background workers that never keep the process alive, and where a failure
// that escapes one goes.
#pragma once

#include <exception>
#include <functional>
#include <future>
#include <string>
#include <system_error>
#include <vector>
#include <thread>
#include <utility>

namespace zorv {

// Where report_worker_failure sends its line: the program sets the log box
// (through its UiPort) once at start-up; empty until then.
using WorkerFailureLog = std::function<void(const std::string& line)>;
void set_worker_failure_log(WorkerFailureLog log);

// A failure that escaped a worker (a fault of the program: what can fail in
// normal use comes back as a Result). The line "[ERROR] A background task
// failed: <what>" goes to log when it is given, else to the program's
// worker failure log; with ZORV_TRACE_LOG set it is also written to standard
// error as "worker: ...". Never throws.
void report_worker_failure(const std::string& what, const WorkerFailureLog& log = {});

// The text of the exception being handled ("unknown failure" for one that
// is not a std::exception). Only inside a catch block.
std::string current_exception_text();

// Runs fn, reporting what escapes it (report_worker_failure). The edge of a
// worker thread.
template <class Fn>
void run_worker_edge(Fn& fn, const WorkerFailureLog& log) noexcept {
    try {
        fn();
    } catch (...) {
        report_worker_failure(current_exception_text(), log);
    }
}

// Runs job on a new detached thread and returns at once; a failure that
// escapes it is reported to log (report_worker_failure). False when no
// thread could be started.
bool run_bg_reporting(WorkerFailureLog log, std::function<void()> job);

// Runs target(args...) on a new detached thread and returns at once; a
// failure that escapes it goes to the worker failure log. False when no
// thread could be started.
template <class F, class... Args>
bool run_bg(F&& target, Args&&... args) {
    return run_bg_reporting({}, std::bind(std::forward<F>(target), std::forward<Args>(args)...));
}

// Runs the jobs side by side, the first on the calling thread and each other
// one on a thread of its own, and returns when all have ended. A job that
// gets no thread runs on the calling thread after the first. What escapes a
// job ends only that job and is reported (run_worker_edge).
inline void run_side_by_side(std::vector<std::function<void()>> jobs) {
    auto edge = [](std::function<void()> job) { run_worker_edge(job, {}); };
    std::vector<std::future<void>> others;
    for (size_t i = 1; i < jobs.size(); ++i) {
        try {
            others.push_back(std::async(std::launch::async, edge, jobs[i]));
        } catch (const std::system_error&) {
            others.push_back(std::async(std::launch::deferred, edge, jobs[i]));
        }
    }
    if (!jobs.empty()) edge(jobs.front());
    for (auto& f : others) f.get();
}

}  // namespace zorv
