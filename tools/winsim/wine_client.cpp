/*
 * Carries a Wine client's Windows process id over to the Linux side through a file. new_pid_file
 * picks the path, the client writes its id there, and wait_for_windows_pid polls for it while
 * watching the client's host process. Starting the client is left to the caller.
 */
#include "winsim/wine_client.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "winsim/machine_store.h"
#include "winsim/process_table.h"

namespace winsim {

namespace fs = std::filesystem;

namespace {

constexpr auto kPidWait = std::chrono::seconds(30);

// The decimal id a whole pid file holds (the client writes it by a rename).
std::optional<long long> read_pid(const std::string& file) {
    std::ifstream in(file);
    long long pid = 0;
    // A missing, empty or non-positive file reads as "not yet", so the caller keeps polling.
    if (!(in >> pid) || pid <= 0) return std::nullopt;
    return pid;
}

}  // namespace

std::string wine_client_program() {
    const char* env = std::getenv("ZORV_WINSIM_WINE_CLIENT");
    return env ? env : "";
}

std::string new_pid_file() {
    static int counter = 0;
    const std::string dir = sandbox_dir() + "/client_pids";
    std::error_code ec;
    fs::create_directories(dir, ec);
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    // The process id separates processes, the clock a reused process id, and the counter calls
    // within one process.
    return dir + "/" + std::to_string(::getpid()) + "-" + std::to_string(now) + "-" + std::to_string(++counter);
}

std::optional<long long> wait_for_windows_pid(const std::string& file, long long host_pid,
                                              unsigned long long start_ticks, std::string* error) {
    const auto deadline = std::chrono::steady_clock::now() + kPidWait;
    std::optional<long long> pid;
    while (!(pid = read_pid(file))) {
        // Comparing start times also catches a host_pid reused by another process.
        if (host_process_start(host_pid) != start_ticks) {
            *error = "the Windows stand-in client ended before its window showed";
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            *error = "the Windows stand-in client did not show its window within 30 s";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::error_code ec;
    // Reached on success and failure alike; the error code keeps a missing file from throwing.
    fs::remove(file, ec);
    return pid;
}

}  // namespace winsim
