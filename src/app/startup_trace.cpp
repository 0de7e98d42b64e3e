#include "app/startup_trace.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace zorv {

namespace {

const auto kProcessStart = std::chrono::steady_clock::now();

}  // namespace

void trace_startup(const char* what) {
    if (!std::getenv("ZORV_TRACE_STARTUP")) return;
    auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - kProcessStart).count();
    std::string rss;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) rss = line.substr(6);
    std::fprintf(stderr, "startup: %s at %.1f ms, rss%s\n", what, ms, rss.c_str());
}

}  // namespace zorv
