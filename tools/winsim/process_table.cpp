/*
 * Starts, lists and ends the sandbox's clients, which are host processes with a JSON record each
 * in the machine state. What the host knows about them is read from /proc, and live_processes, the
 * base for pruning and ending, keeps a record only while PID and start time both agree. Starting
 * goes from start_client through spawn_client to spawn_detached, and the record is added once the
 * process has been seen alive. Records change only in the Machine passed in, so the caller has to
 * commit its session for a change to last.
 */
#include "winsim/process_table.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "winsim/machine_store.h"
#include "winsim/wine_client.h"

namespace winsim {

namespace {

// An unreadable file and an empty one both give "", which callers take as a process that is gone.
// Reading to the end of the stream matters, since files under /proc report a size of 0.
std::string read_small_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return {};
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// The fields of /proc/<pid>/stat after the command name, which may itself
// hold blanks and parentheses: field 3 (state) is [0].
std::vector<std::string> stat_fields(long long pid) {
    std::string stat = read_small_file("/proc/" + std::to_string(pid) + "/stat");
    // The last ')' ends the name even if the name has one itself: "42 (a) b) S 1" gives "S" first.
    // Field n of the proc documentation is thus at index n - 3.
    size_t close = stat.rfind(')');
    if (close == std::string::npos) return {};
    std::istringstream rest(stat.substr(close + 1));
    std::vector<std::string> fields;
    for (std::string f; rest >> f;) fields.push_back(f);
    return fields;
}

// Missing keys fall back to defaults. An entry that is no object comes back with pid 0, which
// is_live refuses.
SimProcess from_json(const ojson& j) {
    SimProcess p;
    if (!j.is_object()) return p;
    p.pid = j.value("pid", 0LL);
    // The counterpart of to_json, which leaves host_pid out when it equals pid.
    p.host_pid = j.value("host_pid", p.pid);
    p.image = j.value("image", std::string());
    p.sid = j.value("sid", std::string());
    p.user = j.value("user", std::string());
    p.window_title = j.value("window_title", std::string("N/A"));
    p.start_ticks = j.value("start_ticks", 0ULL);
    return p;
}

ojson to_json(const SimProcess& p) {
    ojson j = {{"pid", p.pid}};
    if (p.host_pid != p.pid) j["host_pid"] = p.host_pid;
    j["image"] = p.image;
    j["sid"] = p.sid;
    j["user"] = p.user;
    j["window_title"] = p.window_title;
    j["start_ticks"] = p.start_ticks;
    return j;
}

// The start time guards against PID reuse: a record of PID 4321 with ticks 1000 is dead once the
// host's 4321 has ticks 9000. The check uses host_pid, because pid may be a Windows id unknown to
// the host.
bool is_live(const SimProcess& p) {
    if (p.pid <= 0) return false;
    auto start = host_process_start(p.host_pid);
    return start && *start == p.start_ticks;
}

// $ZORV_WINSIM_CLIENT, else "winsim_client" beside this executable.
std::string client_program() {
    if (const char* env = std::getenv("ZORV_WINSIM_CLIENT"); env && *env) return env;
    char buf[PATH_MAX];
    // readlink adds no terminator, so the string is built from the returned length.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "winsim_client";
    std::string exe(buf, static_cast<size_t>(n));
    // "/opt/z/winsim" gives "/opt/z/winsim_client".
    return exe.substr(0, exe.rfind('/') + 1) + "winsim_client";
}

bool has_display() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* v = std::getenv(name); v && *v) return true;
    return false;
}

// True only when all n bytes arrived; short reads are continued and interrupted ones retried.
// spawn_detached needs end of file to come back as false.
bool read_exact(int fd, void* buf, size_t n) {
    char* p = static_cast<char*>(buf);
    while (n > 0) {
        ssize_t got = ::read(fd, p, n);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        p += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

// Gives up silently on an error; the reader then notices the missing bytes as a failed read_exact.
void write_all(int fd, const void* buf, size_t n) {
    const char* p = static_cast<const char*>(buf);
    while (n > 0) {
        ssize_t put = ::write(fd, p, n);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return;
        p += put;
        n -= static_cast<size_t>(put);
    }
}

// Starts program in a new session as a grandchild, so it outlives winsim and
// is never a zombie of it. Returns its PID; the exec's failure comes back
// through a close-on-exec pipe.
pid_t spawn_detached(const std::string& program, const std::vector<std::string>& args, std::string* error) {
    int fds[2];
    // Close-on-exec makes a successful exec close the client's copy of the write end, which is how
    // the parent learns of success.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        *error = std::string("cannot create a pipe: ") + ::strerror(errno);
        return -1;
    }
    // argv holds pointers into argv_s, so argv_s must stay unchanged until the exec. Both are
    // built before the fork, which leaves the children nothing to allocate.
    std::vector<std::string> argv_s{program};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t middle = ::fork();
    if (middle < 0) {
        *error = std::string("cannot fork: ") + ::strerror(errno);
        ::close(fds[0]);
        ::close(fds[1]);
        return -1;
    }
    if (middle == 0) {
        ::close(fds[0]);
        ::setsid();
        // The middle process leads the new session and exits at once, so the grandchild is adopted
        // by the system and is not a session leader itself.
        pid_t child = ::fork();
        if (child == 0) {
            // Without this the client would hold winsim's output pipes open, and a caller reading
            // them to the end would wait until the client exits.
            int null_fd = ::open("/dev/null", O_RDWR);
            if (null_fd >= 0) {
                ::dup2(null_fd, 0);
                ::dup2(null_fd, 1);
                ::dup2(null_fd, 2);
            }
            ::signal(SIGPIPE, SIG_DFL);
            ::execv(program.c_str(), argv.data());
            // Saved at once, before a later call can overwrite errno.
            int e = errno;
            write_all(fds[1], &e, sizeof e);
            ::_exit(127);
        }
        // Sent even when the fork failed: the parent then receives a negative PID and reports that
        // no process was started.
        write_all(fds[1], &child, sizeof child);
        ::_exit(child < 0 ? 1 : 0);
    }
    ::close(fds[1]);
    pid_t child = -1;
    bool got_pid = read_exact(fds[0], &child, sizeof child);
    int exec_errno = 0;
    // After a successful exec no write end is left open, so this read meets end of file and
    // returns false. The parent has to close its own write end first, or the read would never
    // finish.
    bool exec_failed = got_pid && read_exact(fds[0], &exec_errno, sizeof exec_errno);
    ::close(fds[0]);
    // Reaps the middle process so that it does not stay a zombie; it exits right after sending the
    // PID, so the wait is short.
    while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
    }
    if (!got_pid || child <= 0) {
        *error = "cannot start a process";
        return -1;
    }
    if (exec_failed) {
        *error = "cannot run " + program + ": " + ::strerror(exec_errno);
        return -1;
    }
    return child;
}

}  // namespace

std::optional<unsigned long long> host_process_start(long long pid) {
    if (pid <= 0) return std::nullopt;
    std::vector<std::string> f = stat_fields(pid);
    // Index 19 is read below, so at least 20 fields are needed; a vanished process gives none.
    if (f.size() < 20) return std::nullopt;
    // A zombie still has a stat file, but its program has ended, so it counts as gone.
    if (f[0] == "Z" || f[0] == "X" || f[0] == "x") return std::nullopt;
    try {
        return std::stoull(f[19]);  // field 22, starttime
    } catch (...) {
        return std::nullopt;
    }
}

std::string host_process_name(long long pid) {
    // The kernel ends comm with a newline and cuts it to 15 characters, so a longer program name
    // comes back shortened.
    std::string comm = read_small_file("/proc/" + std::to_string(pid) + "/comm");
    while (!comm.empty() && (comm.back() == '\n' || comm.back() == '\r')) comm.pop_back();
    return comm;
}

long long host_process_rss_kib(long long pid) {
    std::istringstream status(read_small_file("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) != 0) continue;
        try {
            // stoll skips the blanks after the colon and stops at the unit, so "VmRSS:   1234 kB"
            // gives 1234.
            return std::stoll(line.substr(6));
        } catch (...) {
            return 0;
        }
    }
    return 0;
}

long long host_process_cpu_seconds(long long pid) {
    std::vector<std::string> f = stat_fields(pid);
    if (f.size() < 13) return 0;
    try {
        long ticks = ::sysconf(_SC_CLK_TCK);
        // Both values are clock ticks: 250 + 149 at 100 ticks a second is 399, which the
        // whole-number division below turns into 3 seconds.
        unsigned long long t = std::stoull(f[11]) + std::stoull(f[12]);  // utime + stime
        return ticks > 0 ? static_cast<long long>(t / static_cast<unsigned long long>(ticks)) : 0;
    } catch (...) {
        return 0;
    }
}

std::string client_title_for_image(const std::string& image) {
    std::string lower = fold_name(image);
    if (lower == "runelite.exe") return "RuneLite";
    if (lower == "jagexlauncher.exe") return "Jagex Launcher";
    // The ending is matched in any letter case but cut from the original, so "Foo.EXE" shows as
    // "Foo".
    if (lower.size() > 4 && lower.ends_with(".exe")) return image.substr(0, image.size() - 4);
    return image;
}

// The owner's current name, by its SID (a record of an older state without
// a SID is tied to the user of its name).
void name_owner(const Machine& m, SimProcess& p) {
    // Changes only p. If the SID no longer names a user, the recorded name stays.
    if (p.sid.empty()) {
        if (const User* u = m.find_user(p.user)) p.sid = u->sid;
        return;
    }
    if (const User* u = m.user_by_sid(p.sid)) p.user = u->name;
}

// Returns copies, so the refreshed owner names do not reach the records in m; remember_owner_names
// and prune_processes store them.
std::vector<SimProcess> live_processes(const Machine& m) {
    std::vector<SimProcess> out;
    if (!m.processes.is_array()) return out;
    for (const ojson& j : m.processes) {
        SimProcess p = from_json(j);
        if (!is_live(p)) continue;
        name_owner(m, p);
        out.push_back(std::move(p));
    }
    return out;
}

// Edits the records in place, ended ones included, and leaves their other keys alone. It has to
// run before a user is removed, while the SID can still be looked up.
void remember_owner_names(Machine& m) {
    if (!m.processes.is_array()) return;
    for (ojson& j : m.processes) {
        if (!j.is_object()) continue;
        SimProcess p = from_json(j);
        name_owner(m, p);
        if (!p.sid.empty()) j["sid"] = p.sid;
        j["user"] = p.user;
    }
}

// Rebuilds the array from the live records, which also stores each owner's current name.
void prune_processes(Machine& m) {
    ojson kept = ojson::array();
    for (const SimProcess& p : live_processes(m)) kept.push_back(to_json(p));
    m.processes = std::move(kept);
}

namespace {

// Starts the stand-in for a client and fills in its ids and start time.
bool spawn_client(const std::string& user, const std::string& image, const std::string& title, SimProcess& p,
                  std::string* error) {
    // A client's chat line writes what it receives to <sandbox>/client_chat/<pid>.jsonl.
    std::vector<std::string> args{"--user", user, "--image", image, "--title", title,
                                  "--chat-dir", sandbox_dir() + "/client_chat"};
    const std::string wine_client = wine_client_program();
    const std::string pid_file = wine_client.empty() ? std::string() : new_pid_file();
    if (!pid_file.empty()) args.insert(args.end(), {"--pid-file", pid_file});
    const pid_t host = spawn_detached(wine_client.empty() ? client_program() : wine_client, args, error);
    if (host <= 0) return false;
    // Taken right after the start, because this value is what later identifies the process;
    // without it the record could never count as live.
    auto start = host_process_start(host);
    if (!start) {
        *error = "the stand-in client ended at once";
        return false;
    }
    p.pid = p.host_pid = host;
    p.start_ticks = *start;
    if (pid_file.empty()) return true;
    // On failure the host process is killed, since no record would exist to end it by later.
    std::optional<long long> shown = wait_for_windows_pid(pid_file, host, *start, error);
    if (!shown) {
        ::kill(host, SIGKILL);
        return false;
    }
    // Only the shown id is replaced. host_pid keeps the host's id, which the liveness check and
    // the kill need.
    p.pid = *shown;
    return true;
}

}  // namespace

std::optional<long long> start_client(Machine& m, const std::string& user, const std::string& image,
                                      std::string* error) {
    const User* u = m.find_user(user);
    if (!u) {
        *error = "the user name could not be found: " + user;
        return std::nullopt;
    }
    // Only a bare file name is accepted; a path with either kind of slash is refused before
    // anything is started.
    if (image.empty() || image.find_first_of("\\/") != std::string::npos) {
        *error = "not an image name: " + image;
        return std::nullopt;
    }
    const std::string title = client_title_for_image(image);
    SimProcess p;
    // Passes the name as the machine stores it, which may be spelt differently from the caller's.
    if (!spawn_client(u->name, image, title, p, error)) return std::nullopt;
    p.image = image;
    p.sid = u->sid;
    p.user = u->name;
    p.window_title = has_display() ? title : "N/A";
    // Ended records go first and the new one is appended, so the array stays in start order.
    prune_processes(m);
    m.processes.push_back(to_json(p));
    return p.pid;
}

// pid is the id the sandbox's tools show; the signal goes to the matching host_pid. With no match
// the function returns false and m is unchanged.
bool end_process(Machine& m, long long pid) {
    bool found = false;
    for (const SimProcess& p : live_processes(m)) {
        if (p.pid != pid) continue;
        ::kill(static_cast<pid_t>(p.host_pid), SIGKILL);
        found = true;
    }
    if (!found) return false;
    ojson kept = ojson::array();
    // The killed process may still look alive for a moment, so it is left out by its id, not by
    // the liveness check. Other records whose process has ended are dropped along the way.
    for (const SimProcess& p : live_processes(m))
        if (p.pid != pid) kept.push_back(to_json(p));
    m.processes = std::move(kept);
    return true;
}

}  // namespace winsim
