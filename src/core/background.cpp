#include "core/background.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>

namespace zorv {

namespace {

std::mutex& log_mu() {
    static std::mutex mu;
    return mu;
}

WorkerFailureLog& program_log() {
    static WorkerFailureLog log;
    return log;
}

void trace_worker_line(const std::string& line) {
    static const bool traced = std::getenv("ZORV_TRACE_LOG") != nullptr;
    if (!traced) return;
    std::fputs(("worker: " + line).c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace

void set_worker_failure_log(WorkerFailureLog log) {
    std::lock_guard<std::mutex> lock(log_mu());
    program_log() = std::move(log);
}

void report_worker_failure(const std::string& what, const WorkerFailureLog& log) {
    try {
        const std::string line = "[ERROR] A background task failed: " + what + "\n";
        trace_worker_line(line);
        if (log) {
            log(line);
            return;
        }
        WorkerFailureLog fallback;
        {
            std::lock_guard<std::mutex> lock(log_mu());
            fallback = program_log();
        }
        if (fallback) fallback(line);
    } catch (...) {
        // Reporting itself failed (no memory): nothing is left to tell it to.
    }
}

std::string current_exception_text() {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown failure";
    }
}

bool run_bg_reporting(WorkerFailureLog log, std::function<void()> job) {
    try {
        std::thread t([log = std::move(log), job = std::move(job)]() mutable { run_worker_edge(job, log); });
        t.detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

}  // namespace zorv
