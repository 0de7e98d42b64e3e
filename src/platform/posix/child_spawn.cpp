#include "platform/posix/child_spawn.h"

#include <errno.h>
#include <sched.h>
#include <pthread.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <cstdlib>

#include "platform/posix/unique_fd.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

extern char** environ;

namespace zorv::posix {

namespace {

// What the child reports through the error pipe when it gives up.
struct ChildFailure {
    int stage;  // one of the Stage values
    int err;    // errno
};
enum Stage { kStageSetup = 1, kStageFork = 2, kStageExec = 3 };

// Everything the child needs, prepared before it is made: a child of a
// multi-threaded process (and a vfork child, which shares our memory until
// it execs) may only make async-signal-safe calls, so no allocation and no
// PATH search happen there.
struct ExecPlan {
    std::vector<std::string> candidates;  // full paths to try, in order
    std::vector<std::string> argv_store;
    std::vector<char*> argv;
    std::vector<const char*> paths;
    int max_fd = 1024;  // highest descriptor to close when close_range is missing
};

ExecPlan make_plan(const std::string& program, const std::vector<std::string>& args) {
    ExecPlan p;
    if (program.find('/') != std::string::npos) {
        p.candidates.push_back(program);
    } else {
        const char* env_path = std::getenv("PATH");
        std::string path = env_path ? env_path : "/usr/local/bin:/usr/bin:/bin";
        size_t start = 0;
        while (true) {
            size_t end = path.find(':', start);
            std::string dir = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
            p.candidates.push_back((dir.empty() ? std::string(".") : dir) + "/" + program);
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
    p.argv_store.reserve(args.size() + 1);
    p.argv_store.push_back(program);
    p.argv_store.insert(p.argv_store.end(), args.begin(), args.end());
    for (std::string& a : p.argv_store) p.argv.push_back(a.data());
    p.argv.push_back(nullptr);
    for (const std::string& c : p.candidates) p.paths.push_back(c.c_str());
    rlimit lim{};
    if (::getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY)
        p.max_fd = static_cast<int>(std::min<rlim_t>(lim.rlim_cur, 65536));
    return p;
}

[[noreturn]] void child_fail(int report_fd, int stage, int err) {
    ChildFailure f{stage, err};
    ssize_t ignored = ::write(report_fd, &f, sizeof f);
    (void)ignored;
    _exit(127);
}

// Moves fd off 0..2 so the dup2 calls below cannot overwrite a source that is
// still needed. Async-signal-safe.
int lift(int fd, int report_fd) {
    if (fd > 2) return fd;
    int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (moved < 0) child_fail(report_fd, kStageSetup, errno);
    return moved;
}

// Closes every descriptor above 2 except keep_fd: descriptors opened
// elsewhere in the process without O_CLOEXEC must not reach the program.
// Async-signal-safe.
void close_other_fds(int keep_fd, int max_fd) {
#ifdef SYS_close_range
    bool done = (keep_fd == 3 || ::syscall(SYS_close_range, 3u, static_cast<unsigned>(keep_fd - 1), 0u) == 0) &&
                ::syscall(SYS_close_range, static_cast<unsigned>(keep_fd + 1), ~0u, 0u) == 0;
    if (done) return;
#endif
    for (int fd = 3; fd <= max_fd; ++fd)
        if (fd != keep_fd) ::close(fd);
}

// Signals the process catches go back to their default action (exec would
// do the same), so that no handler of ours runs in a child that shares our
// memory once its signals are unblocked. Async-signal-safe.
void default_caught_signals() {
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction now;
        if (sig == SIGKILL || sig == SIGSTOP || ::sigaction(sig, nullptr, &now) != 0) continue;
        const bool caught = (now.sa_flags & SA_SIGINFO) || (now.sa_handler != SIG_DFL && now.sa_handler != SIG_IGN);
        if (!caught) continue;
        struct sigaction dfl;
        ::memset(&dfl, 0, sizeof dfl);
        dfl.sa_handler = SIG_DFL;
        ::sigaction(sig, &dfl, nullptr);
    }
}

// In the child: stdio, a clean signal state, then exec. Never returns.
[[noreturn]] void exec_in_child(const ExecPlan& plan, ChildStdio io, int report_fd) {
    report_fd = lift(report_fd, report_fd);
    io.in = lift(io.in, report_fd);
    io.out = lift(io.out, report_fd);
    io.err = lift(io.err, report_fd);
    if (::dup2(io.in, 0) < 0 || ::dup2(io.out, 1) < 0 || ::dup2(io.err, 2) < 0)
        child_fail(report_fd, kStageSetup, errno);
    close_other_fds(report_fd, plan.max_fd);

    // The parent thread may have SIGPIPE (or more) blocked, and an ignored
    // disposition would survive exec: give the program the default state.
    struct sigaction dfl;
    ::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &dfl, nullptr);
    default_caught_signals();
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    int err = ENOENT;
    for (const char* path : plan.paths) {
        ::execve(path, plan.argv.data(), environ);
        if (errno == EACCES) {
            err = EACCES;  // keep looking, but remember (as execvp does)
        } else if (errno != ENOENT && errno != ENOTDIR) {
            err = errno;
            break;
        }
    }
    child_fail(report_fd, kStageExec, err);
}

// Reads the child's failure report; false on EOF (the exec succeeded).
bool read_failure(int fd, ChildFailure* f) {
    size_t got = 0;
    char* p = reinterpret_cast<char*>(f);
    while (got < sizeof *f) {
        ssize_t n = ::read(fd, p + got, sizeof *f - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    return got == sizeof *f;
}

void reap(pid_t pid) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// The child of start_own_group runs on this thread's sanitizer state (it
// shares our memory and thread storage) but on a stack of its own. Under
// AddressSanitizer that is a switch of stacks, which it is told of like a
// fiber's, there and back: else it takes the child's stack for a foreign one
// and stops checking what the child's frames unwind. Elsewhere these do nothing.
struct StackSwitch {
    void* fake_stack = nullptr;          // the parent's, kept over the switch
    const void* parent_bottom = nullptr;  // the parent's stack, told by the child
    size_t parent_size = 0;
};

void leave_for_child_stack([[maybe_unused]] StackSwitch& s, [[maybe_unused]] const char* bottom,
                           [[maybe_unused]] size_t size) {
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_start_switch_fiber(&s.fake_stack, bottom, size);
#endif
}

void enter_child_stack([[maybe_unused]] StackSwitch& s) {
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_finish_switch_fiber(nullptr, &s.parent_bottom, &s.parent_size);
#endif
}

// In the parent once the child has exec'd or given up (child_ran false when
// it never started): back on the parent's stack, the child's fake frames dropped.
void back_from_child_stack([[maybe_unused]] StackSwitch& s, [[maybe_unused]] bool child_ran) {
#if defined(__SANITIZE_ADDRESS__)
    if (!child_ran) enter_child_stack(s);
    __sanitizer_start_switch_fiber(nullptr, s.parent_bottom, s.parent_size);
    __sanitizer_finish_switch_fiber(s.fake_stack, nullptr, nullptr);
#endif
}

// What the child of start_own_group runs, on a stack of its own.
struct OwnGroupChild {
    const ExecPlan* plan;
    ChildStdio io;
    int report_fd;
    pid_t parent;
    StackSwitch* stack_switch;
};

int own_group_child_main(void* arg) {
    const auto* c = static_cast<const OwnGroupChild*>(arg);
    enter_child_stack(*c->stack_switch);
    ::setpgid(0, 0);
#ifdef __linux__
    // The child ends with us, as a child in the Windows runner's job does
    // when the program is ended: a command cut short by a kill never goes on
    // changing the machine behind the next start's back.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != c->parent) _exit(127);  // we were ended before the line above
#endif
    exec_in_child(*c->plan, c->io, c->report_fd);
}

// Makes the child of start_own_group. ThreadSanitizer keeps state for the
// whole process (descriptors, signal handlers, each thread's clocks) that a
// child sharing our memory would change behind our back: it makes vfork a
// fork for that reason, and under it so does this.
pid_t make_own_group_child(OwnGroupChild& child, [[maybe_unused]] std::uintptr_t stack_top) {
#if defined(__SANITIZE_THREAD__)
    const pid_t pid = ::fork();
    if (pid == 0) own_group_child_main(&child);
    return pid;
#else
    return ::clone(own_group_child_main, reinterpret_cast<void*>(stack_top), CLONE_VM | CLONE_VFORK | SIGCHLD,
                   &child);
#endif
}

// A direct child in a group of its own that shares our memory until it
// execs (clone with CLONE_VM | CLONE_VFORK, as posix_spawn does): nothing of
// the parent is copied (a fork of a large program costs milliseconds in its
// page tables alone), and this thread waits until the child has exec'd or
// given up. The child runs on a stack of its own, so it cannot overwrite
// anything this thread still needs. Signals stay blocked here meanwhile, so
// no handler runs in the child before it has put every caught signal back
// to its default. Returns the pid, or -1 with errno set.
pid_t start_own_group(const ExecPlan& plan, const ChildStdio& io, int report_fd) {
    constexpr size_t kStackBytes = 64 * 1024;
    std::unique_ptr<char[]> stack(new (std::nothrow) char[kStackBytes]);
    if (!stack) {
        errno = ENOMEM;
        return -1;
    }
    StackSwitch stack_switch;
    OwnGroupChild child{&plan, io, report_fd, ::getpid(), &stack_switch};
    // The stack grows down from its end, kept 16-byte aligned.
    auto top = reinterpret_cast<std::uintptr_t>(stack.get() + kStackBytes) & ~std::uintptr_t{15};
    sigset_t all, old;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &old);
    leave_for_child_stack(stack_switch, stack.get(), kStackBytes);
    const pid_t pid = make_own_group_child(child, top);
    const int err = errno;
    back_from_child_stack(stack_switch, pid >= 0);
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = err;
    return pid;
}

// A grandchild in a session of its own, through an intermediate child that
// exits at once. It forks twice, so it takes fork (a child that shares our
// memory may not fork). Returns the intermediate child's pid, or -1 with errno set.
pid_t start_detached(const ExecPlan& plan, const ChildStdio& io, int report_fd) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    if (::setsid() < 0) child_fail(report_fd, kStageSetup, errno);
    const pid_t grandchild = ::fork();
    if (grandchild < 0) child_fail(report_fd, kStageFork, errno);
    if (grandchild > 0) _exit(0);
    exec_in_child(plan, io, report_fd);
}

std::string failure_text(const std::string& program, const ChildFailure& f) {
    std::string what = ::strerror(f.err);
    if (f.stage == kStageExec) return program + ": " + what;
    if (f.stage == kStageFork) return "cannot start " + program + " (fork): " + what;
    return "cannot start " + program + " (set-up): " + what;
}

}  // namespace

SpawnResult spawn_child(const std::string& program, const std::vector<std::string>& args, const ChildStdio& io,
                        SpawnMode mode) {
    SpawnResult r;
    if (program.empty()) {
        r.error = "no program given";
        return r;
    }
    if (program.find('\0') != std::string::npos) {
        r.error = "the program name holds a NUL byte";
        return r;
    }
    for (const std::string& a : args) {
        if (a.find('\0') != std::string::npos) {
            r.error = program + ": an argument holds a NUL byte";
            return r;
        }
    }
    ExecPlan plan = make_plan(program, args);

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        r.error = std::string("cannot start ") + program + ": " + ::strerror(errno);
        return r;
    }
    UniqueFd report_read(report[0]);
    UniqueFd report_write(report[1]);

    const pid_t pid = mode == SpawnMode::OwnGroup ? start_own_group(plan, io, report_write.get())
                                                  : start_detached(plan, io, report_write.get());
    if (pid < 0) {
        r.error = std::string("cannot start ") + program + " (fork): " + ::strerror(errno);
        return r;
    }

    // Both the parent and the child set the group, so it is in place whichever
    // runs first (the parent's call fails harmlessly once the child has exec'd).
    if (mode == SpawnMode::OwnGroup) ::setpgid(pid, pid);
    report_write.reset();

    ChildFailure f{};
    bool failed = read_failure(report_read.get(), &f);
    if (mode == SpawnMode::Detached) reap(pid);  // the intermediate child exits at once
    if (failed) {
        if (mode == SpawnMode::OwnGroup) reap(pid);
        r.error = failure_text(program, f);
        return r;
    }
    r.pid = mode == SpawnMode::OwnGroup ? pid : 0;
    return r;
}

}  // namespace zorv::posix
