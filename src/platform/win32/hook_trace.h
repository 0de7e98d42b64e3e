// A record of what the Win32 keyboard hook sees and decides, for finding
// faults in the order of keys around an expansion. It holds the keys typed,
// so it exists only in a build configured with -DZORV_KEY_TRACE=ON (never in
// a normal one: there every call here is empty). The records stay in memory
// while the hook runs (the hook procedure must stay quick) and are written,
// one line each, to the file named by the environment variable
// ZORV_KEY_TRACE (appended to) when the hook comes down.
//
// A line is: milliseconds since the first record, a letter, numbers:
//   K vk scan flags press extra   a key reaches the hook (extra: dwExtraInfo, hex)
//   p/T vk press                  a user key passed on / swallowed as a trigger's last key
//   h vk press                    a user key kept behind an expansion
//   r/t/k vk press                a replayed key passed on / completing a trigger / kept again
//   L                             the last event of a batch has passed the hook
//   B job keys events             the sender takes a batch (b vk press: its keys)
//   S sent events error           what SendInput sent of it
//   C window                      another foreground window at a key (F: told by the
//                                 foreground event, P: seen by the timer); M: a mouse button
#pragma once

#include <windows.h>

#ifdef ZORV_KEY_TRACE
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>
#endif

namespace zorv::win32 {

#ifdef ZORV_KEY_TRACE

namespace hook_trace_detail {
struct Record {
    LONGLONG at;
    char what;
    unsigned long a, b, c, d;
    unsigned long long extra;
};
inline std::mutex mutex;
inline std::vector<Record> records;
}  // namespace hook_trace_detail

inline void hook_trace(char what, unsigned long a = 0, unsigned long b = 0, unsigned long c = 0,
                       unsigned long d = 0, unsigned long long extra = 0) {
    using namespace hook_trace_detail;
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    std::lock_guard<std::mutex> lock(mutex);
    records.push_back({now.QuadPart, what, a, b, c, d, extra});
}

inline void hook_trace_write() {
    using namespace hook_trace_detail;
    std::lock_guard<std::mutex> lock(mutex);
    const char* path = std::getenv("ZORV_KEY_TRACE");
    FILE* f = path ? std::fopen(path, "a") : nullptr;
    if (f) {
        LARGE_INTEGER per_second;
        QueryPerformanceFrequency(&per_second);
        const LONGLONG first = records.empty() ? 0 : records.front().at;
        for (const Record& r : records)
            std::fprintf(f, "%10.3f %c %lu %lu %lu %lu %llx\n", (r.at - first) * 1000.0 / per_second.QuadPart,
                         r.what, r.a, r.b, r.c, r.d, r.extra);
        std::fprintf(f, "----\n");
        std::fclose(f);
    }
    records.clear();
}

#else

inline void hook_trace(char, unsigned long = 0, unsigned long = 0, unsigned long = 0, unsigned long = 0,
                       unsigned long long = 0) {}
inline void hook_trace_write() {}

#endif

}  // namespace zorv::win32
