/*
 * Times a PowerShell call and logs it. The call runs in a forked child because it may replace its
 * own process by exec; the parent remains to wait, append the line and pass on the exit code.
 */
#include "winsim/ps_call_log.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "winsim/real_powershell.h"

namespace winsim {

std::optional<std::string> ps_call_log_file() {
    const char* v = std::getenv("ZORV_WINSIM_PS_LOG");
    if (!v || !*v) return std::nullopt;
    return std::string(v);
}

namespace {

double now_ms() {
    using namespace std::chrono;
    return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

// One write of a short line to a file opened for appending: lines of calls
// that end together never interleave.
void append_line(const std::string& file, const std::string& line) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    [[maybe_unused]] ssize_t n = ::write(fd, line.data(), line.size());
    ::close(fd);
}

}  // namespace

int run_logged(const std::string& log_file, const std::function<int()>& call) {
    // Text still buffered at the fork would be copied into the child and written twice.
    std::fflush(nullptr);
    const double start = now_ms();
    const pid_t child = ::fork();
    if (child < 0) return call();  // no child: the call runs unrecorded
    if (child == 0) {
        const int rc = call();
        // _exit does not flush stdio buffers, so the call's output would be lost without this.
        std::fflush(nullptr);
        ::_exit(rc);
    }
    int status = 0;
    // A signal can interrupt the wait, so it is tried again.
    while (::waitpid(child, &status, 0) < 0) {
    }
    // A child ended by signal 9 gives 137.
    const int rc = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    char line[160];
    std::snprintf(line, sizeof line, "%.1f %.1f %d %s\n", start, now_ms() - start, rc,
                  real_powershell_path() ? "real" : "recognised");
    append_line(log_file, line);
    return rc;
}

}  // namespace winsim
