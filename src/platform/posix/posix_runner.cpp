// The POSIX command runner: fork/exec without a shell, stdin fed and both
// output pipes drained in one poll() loop, and a time-out that kills the
// child's whole process group.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/command_runner.h"
#include "platform/posix/child_spawn.h"
#include "platform/posix/sigpipe_guard.h"
#include "platform/posix/unique_fd.h"

namespace zorv {

namespace {

using posix::UniqueFd;
using Clock = std::chrono::steady_clock;

class Deadline {
public:
    explicit Deadline(const std::optional<double>& seconds) : set_(seconds.has_value()) {
        if (!set_) return;
        // Not positive (or NaN): already passed; absurdly long: capped.
        double s = *seconds > 0 ? std::min(*seconds, 1e9) : 0.0;
        at_ = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
    }
    bool passed() const { return set_ && Clock::now() >= at_; }
    // Milliseconds left for poll(), -1 without a deadline.
    int poll_ms() const {
        if (!set_) return -1;
        auto left = std::chrono::ceil<std::chrono::milliseconds>(at_ - Clock::now()).count();
        return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
    }

private:
    bool set_;
    Clock::time_point at_{};
};

struct PipePair {
    UniqueFd read;
    UniqueFd write;
};

bool make_pipe(PipePair* p, std::string* error) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        *error = std::string("cannot create a pipe: ") + ::strerror(errno);
        return false;
    }
    p->read.reset(fds[0]);
    p->write.reset(fds[1]);
    return true;
}

void set_nonblocking(int fd) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

UniqueFd open_null() { return UniqueFd(::open("/dev/null", O_RDWR | O_CLOEXEC)); }

// The parent's ends of the child's stdio while it runs.
struct ParentEnds {
    UniqueFd in;   // write end of the child's stdin (absent without stdin data)
    UniqueFd out;  // read ends (absent when output is discarded)
    UniqueFd err;
};

// Reads what is available; closes the fd at end of file or on an error.
void drain(UniqueFd& fd, std::string& sink) {
    char buf[65536];
    while (true) {
        ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n > 0) {
            sink.append(buf, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        fd.reset();  // EOF or a real error
        return;
    }
}

// Writes what fits; closes the fd when everything is written, or when the
// child has closed its end (EPIPE: the rest of the input is not wanted).
void feed(UniqueFd& fd, std::string_view data, size_t& offset) {
    while (offset < data.size()) {
        ssize_t n = ::write(fd.get(), data.data() + offset, data.size() - offset);
        if (n > 0) {
            offset += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        break;  // EPIPE or another error
    }
    fd.reset();
}

// Moves stdin, stdout and stderr until all three are closed. Returns false
// when the deadline passed first.
bool pump(ParentEnds& ends, std::string_view input, const Deadline& deadline, CommandResult& r) {
    size_t offset = 0;
    if (ends.in.valid() && input.empty()) ends.in.reset();
    while (ends.in.valid() || ends.out.valid() || ends.err.valid()) {
        pollfd fds[3];
        UniqueFd* owners[3];
        nfds_t n = 0;
        if (ends.in.valid()) {
            fds[n] = {ends.in.get(), POLLOUT, 0};
            owners[n++] = &ends.in;
        }
        if (ends.out.valid()) {
            fds[n] = {ends.out.get(), POLLIN, 0};
            owners[n++] = &ends.out;
        }
        if (ends.err.valid()) {
            fds[n] = {ends.err.get(), POLLIN, 0};
            owners[n++] = &ends.err;
        }
        int ready = ::poll(fds, n, deadline.poll_ms());
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return true;  // cannot happen with valid fds; do not spin
        if (ready == 0) {
            if (deadline.passed()) return false;
            continue;
        }
        for (nfds_t i = 0; i < n; ++i) {
            if (fds[i].revents == 0) continue;
            UniqueFd& fd = *owners[i];
            if (&fd == &ends.in)
                feed(fd, input, offset);
            else
                drain(fd, &fd == &ends.out ? r.out : r.err);
        }
        if (deadline.passed() && (ends.in.valid() || ends.out.valid() || ends.err.valid())) return false;
    }
    return true;
}

int exit_code_of(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);  // the shells' convention
    return -1;
}

// Blocks until the child has ended or the deadline has passed, through a
// pidfd where the kernel has them; false when it cannot tell (no pidfd).
bool wait_exit_by_pidfd(pid_t pid, const Deadline& deadline) {
#ifdef SYS_pidfd_open
    UniqueFd fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (!fd.valid()) return false;
    while (!deadline.passed()) {
        pollfd p{fd.get(), POLLIN, 0};
        const int ready = ::poll(&p, 1, deadline.poll_ms());
        if (ready > 0 || (ready < 0 && errno != EINTR)) break;
    }
    return true;
#else
    (void)pid;
    (void)deadline;
    return false;
#endif
}

// Waits for the child to end; false when the deadline passed first. The
// child's output is already drained, so this is only the short gap between
// its last write and its exit: woken by its pidfd at once, else polled with a
// growing pause (1 ms up to 25 ms).
bool wait_child(pid_t pid, const Deadline& deadline, int* status) {
    wait_exit_by_pidfd(pid, deadline);
    auto pause = std::chrono::milliseconds(1);
    while (true) {
        pid_t got = ::waitpid(pid, status, WNOHANG);
        if (got == pid) return true;
        if (got < 0 && errno != EINTR) {
            // Reaped by someone else (SIGCHLD set to SIG_IGN): the status is
            // unknown, which exit_code_of reports as -1, never as success.
            *status = -1;
            return true;
        }
        if (deadline.passed()) return false;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(25));
    }
}

// Ends the child and everything in its process group, then reaps the child.
// Only called while the child is unreaped, so its pid (the group id) cannot
// have been reused.
void kill_group(pid_t pid) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);  // in case it never got its own group
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

class PosixRunner : public CommandRunner {
public:
    CommandResult run(const Command& cmd) override;
    bool start_detached(const Command& cmd, std::string* error) override;
};

CommandResult PosixRunner::run(const Command& cmd) {
    CommandResult r;
    posix::SigpipeGuard sigpipe_guard;
    UniqueFd null_fd = open_null();
    if (!null_fd.valid()) {
        r.start_error = std::string("cannot open /dev/null: ") + ::strerror(errno);
        return r;
    }
    PipePair in, out, err;
    posix::ChildStdio io{null_fd.get(), null_fd.get(), null_fd.get()};
    if (cmd.stdin_data) {
        if (!make_pipe(&in, &r.start_error)) return r;
        io.in = in.read.get();
    }
    if (cmd.capture) {
        if (!make_pipe(&out, &r.start_error) || !make_pipe(&err, &r.start_error)) return r;
        io.out = out.write.get();
        io.err = err.write.get();
    }

    posix::SpawnResult spawned = posix::spawn_child(cmd.program, cmd.args, io, posix::SpawnMode::OwnGroup);
    // The child has its copies now; ours would keep the pipes open forever.
    in.read.reset();
    out.write.reset();
    err.write.reset();
    null_fd.reset();
    if (!spawned.ok()) {
        r.start_error = spawned.error;
        return r;
    }
    r.started = true;

    ParentEnds ends{std::move(in.write), std::move(out.read), std::move(err.read)};
    for (UniqueFd* fd : {&ends.in, &ends.out, &ends.err})
        if (fd->valid()) set_nonblocking(fd->get());

    Deadline deadline(cmd.timeout_s);
    int status = 0;
    bool finished = pump(ends, cmd.stdin_data ? std::string_view(*cmd.stdin_data) : std::string_view(), deadline, r) &&
                    wait_child(spawned.pid, deadline, &status);
    if (!finished) {
        kill_group(spawned.pid);
        r.timed_out = true;
        return r;  // the output read so far is kept
    }
    r.exit_code = exit_code_of(status);
    return r;
}

bool PosixRunner::start_detached(const Command& cmd, std::string* error) {
    auto fail = [&](std::string text) {
        if (error) *error = std::move(text);
        return false;
    };
    if (cmd.stdin_data) return fail("a detached program gets no standard input");
    UniqueFd null_fd = open_null();
    if (!null_fd.valid()) return fail(std::string("cannot open /dev/null: ") + ::strerror(errno));
    posix::ChildStdio io{null_fd.get(), null_fd.get(), null_fd.get()};
    posix::SpawnResult spawned = posix::spawn_child(cmd.program, cmd.args, io, posix::SpawnMode::Detached);
    if (!spawned.ok()) return fail(spawned.error);
    return true;
}

}  // namespace

std::unique_ptr<CommandRunner> make_posix_runner() { return std::make_unique<PosixRunner>(); }

}  // namespace zorv
