// Runs the built winsim as a child process against a sandbox folder of the
// test's own.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace winsim_test {

struct ChildResult {
    int exit_code = -1;  // -1: did not exit normally
    std::string out;
    std::string err;
};

inline std::string winsim_path() { return ZORV_BIN_DIR "/winsim"; }

// A fresh temporary sandbox folder, removed when the object goes.
class TempSandbox {
public:
    TempSandbox() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "winsim-test-XXXXXX").string();
        if (::mkdtemp(tmpl.data())) dir_ = tmpl;
    }
    ~TempSandbox() {
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }
    TempSandbox(const TempSandbox&) = delete;
    TempSandbox& operator=(const TempSandbox&) = delete;
    const std::string& dir() const { return dir_; }

private:
    std::string dir_;
};

// The host user name the tests' sandboxes are seeded with, so that the
// administrator's name is known.
inline constexpr const char* kTestAdmin = "tester";

// Starts winsim with args, ZORV_SANDBOX=sandbox and USER=kTestAdmin; returns
// its pid and the parent's ends of its stdio pipes (-1 on failure).
struct Started {
    pid_t pid = -1;
    int in = -1, out = -1, err = -1;
};

inline Started start_winsim(const std::string& sandbox, const std::vector<std::string>& args) {
    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC)) return {};
    std::string exe = winsim_path();
    std::vector<char*> argv{exe.data()};
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        ::setenv("ZORV_SANDBOX", sandbox.c_str(), 1);
        ::setenv("USER", kTestAdmin, 1);
        ::execv(exe.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    return {pid, in[1], out[0], err[0]};
}

// Writes stdin_data, closes stdin, reads both outputs to their end and waits.
inline ChildResult finish(Started s, const std::string& stdin_data = {}) {
    ChildResult r;
    if (s.pid < 0) return r;
    ::signal(SIGPIPE, SIG_IGN);
    for (size_t done = 0; done < stdin_data.size();) {
        ssize_t n = ::write(s.in, stdin_data.data() + done, stdin_data.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(s.in);
    pollfd fds[2] = {{s.out, POLLIN, 0}, {s.err, POLLIN, 0}};
    std::string* sinks[2] = {&r.out, &r.err};
    int open_count = 2;
    while (open_count > 0) {
        if (::poll(fds, 2, -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[4096];
            ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<size_t>(n));
            } else {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    int status = 0;
    ::waitpid(s.pid, &status, 0);
    if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
    return r;
}

inline ChildResult run_winsim(const std::string& sandbox, const std::vector<std::string>& args,
                              const std::string& stdin_data = {}) {
    return finish(start_winsim(sandbox, args), stdin_data);
}

}  // namespace winsim_test
