/*
 * Stands in for the desktop by appending each clipboard or explorer action, as one JSON line, to
 * an event file in the sandbox folder. The clipboard script's handler records the text from
 * standard input. The explorer command also tries to open the path on the host when there is a
 * display, then records the path and which opener was used.
 */
#include "winsim/desktop.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "launch/dink_import.h"
#include "platform/win_paths.h"
#include "winsim/machine_store.h"

namespace winsim {

namespace {

namespace fs = std::filesystem;

bool has_display() {
    const char* d = std::getenv("DISPLAY");
    return d && *d;
}

// The program found on PATH, or empty.
std::string on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path) return {};
    std::string dirs = path;
    // Using <= lets the last entry end the loop: for "/bin", end is 4 and start becomes 5, past
    // the size. Empty entries are skipped.
    for (size_t start = 0; start <= dirs.size();) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string dir = dirs.substr(start, end - start);
        if (!dir.empty()) {
            const std::string candidate = dir + "/" + name;
            if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        start = end + 1;
    }
    return {};
}

// Starts program with one argument in a session of its own, its output to
// the null device; the child is not waited for.
bool spawn_detached(const std::string& program, const std::string& arg) {
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        ::setsid();
        // The grandchild runs the program, so nobody has to reap it.
        if (::fork() != 0) ::_exit(0);
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        ::execl(program.c_str(), program.c_str(), arg.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Reaps the middle child, which exits at once, so this wait is short. The result tells only
    // that the first fork worked, not that the program ran.
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return true;
}

ToolResult set_clipboard(const PsCall& call, Machine&) {
    record_desktop_event({{"event", "clipboard"}, {"text", call.stdin_text}});
    return {};
}

}  // namespace

std::string desktop_events_file() { return (fs::path(sandbox_dir()) / "desktop_events.jsonl").string(); }

void record_desktop_event(const ojson& event) {
    std::ofstream out(desktop_events_file(), std::ios::app | std::ios::binary);
    // Indent -1 keeps the event on one line, with newlines in the text escaped. Invalid UTF-8 is
    // replaced, where the default handler would throw.
    out << event.dump(-1, ' ', false, ojson::error_handler_t::replace) << "\n";
}

std::vector<PsScriptKind> desktop_scripts() {
    PsScriptKind clip{"set clipboard", 0, [](const auto&) { return zorv::dink_clipboard_script(); }, set_clipboard};
    clip.reads_stdin = true;
    return {clip};
}

ToolResult run_explorer(const std::vector<std::string>& args) {
    const std::string path = args.empty() ? std::string() : args.front();
    const std::string host = path.empty() ? std::string() : zorv::host_path(path);
    std::string opener;
    if (!host.empty() && has_display()) {
        const std::string xdg_open = on_path("xdg-open");
        if (!xdg_open.empty() && spawn_detached(xdg_open, host)) opener = "xdg-open";
    }
    // Taken after the opener is started, so the lock covers only the append; record_desktop_event
    // takes none itself. An empty opener means nothing was started.
    SandboxLock lock;
    record_desktop_event({{"event", "explorer"}, {"path", path}, {"host_path", host}, {"opener", opener}});
    return {};
}

}  // namespace winsim
