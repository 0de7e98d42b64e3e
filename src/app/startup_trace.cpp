/*
 * Prints process timings and memory figures to standard error for each traced moment, sampled
 * afresh at the call; the only state kept between calls is the start time.
 */
#include "app/startup_trace.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/log_text.h"

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace zorv {

namespace {

// Set during static initialisation, before main, so time the system spends loading the program
// ahead of that is not in the "at" figure.
const auto kProcessStart = std::chrono::steady_clock::now();

// A "Vm...:" figure of /proc/self/status in kB; 0 where there is none.
long status_kib(const char* field) {
    std::ifstream status("/proc/self/status");
    const std::string key = std::string(field) + ":";
    // strtol skips the blanks after the colon and stops at the unit: "VmRSS:   5120 kB" gives
    // 5120.
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + key.size(), nullptr, 10);
    return 0;
}

double cpu_ms() {
#ifndef _WIN32
    rusage u{};
    if (getrusage(RUSAGE_SELF, &u) != 0) return 0;
    // 1 s and 250000 us make 1250 ms; user and system time are then added.
    auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(u.ru_utime) + ms(u.ru_stime);
#else
    return 0;
#endif
}

}  // namespace

void trace_startup(const char* what) {
    if (!std::getenv("ZORV_TRACE_STARTUP")) return;
    using namespace std::chrono;
    const double since = duration<double, std::milli>(steady_clock::now() - kProcessStart).count();
    const double wall = duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
    // A name in it (a --launch argument) cannot start a line of its own.
    const std::string shown = log_safe_line(what);
    std::fprintf(stderr, "startup: %s at %.1f ms, wall %.1f, cpu %.1f, rss %ld, peak %ld\n", shown.c_str(), since, wall,
                 cpu_ms(), status_kib("VmRSS"), status_kib("VmHWM"));
}

}  // namespace zorv
