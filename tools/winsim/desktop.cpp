#include "winsim/desktop.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "launch/dink_import.h"
#include "platform/keyboard.h"
#include "platform/win_paths.h"
#include "winsim/machine_store.h"
#include "winsim/ps_literals.h"

namespace winsim {

namespace {

namespace fs = std::filesystem;

// The caller holds the sandbox lock.
void record(const ojson& event) {
    std::ofstream out(desktop_events_file(), std::ios::app | std::ios::binary);
    out << event.dump(-1, ' ', false, ojson::error_handler_t::replace) << "\n";
}

bool has_display() {
    const char* d = std::getenv("DISPLAY");
    return d && *d;
}

// The program found on PATH, or empty.
std::string on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path) return {};
    std::string dirs = path;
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
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return true;
}

ToolResult set_clipboard(const PsCall& call, Machine&) {
    record({{"event", "clipboard"}, {"text", call.stdin_text}});
    return {};
}

// SendWait's keys: "{ENTER}" is the Enter key, any other text is typed as
// it is. Other braced keys are not simulated.
void send_keys(zorv::KeyboardFacility& kb, const std::string& keys) {
    if (keys == "{ENTER}") kb.press("enter");
    else if (keys.find('{') != std::string::npos || keys.find_first_of("+^%~()") != std::string::npos)
        throw std::runtime_error("SendKeys code not simulated: " + keys);
    else kb.type_text(keys);
}

ToolResult sendkeys(const PsCall& call, Machine&) {
    // The script's literals are its SendWait arguments, with Start-Sleep of
    // 80 milliseconds between them.
    std::vector<std::string> keys;
    if (auto scan = scan_ps_literals(call.script)) keys = scan->literals;
    ojson event = {{"event", "sendkeys"}, {"keys", keys}, {"typed", false}, {"error", ""}};
    std::string error;
    if (!has_display()) {
        error = "no desktop to type into (DISPLAY is not set)";
    } else {
        try {
            std::unique_ptr<zorv::KeyboardFacility> kb = zorv::make_system_keyboard();
            if (!kb->available()) throw std::runtime_error("the X server offers no XTest");
            for (size_t i = 0; i < keys.size(); ++i) {
                if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(80));
                send_keys(*kb, keys[i]);
            }
            event["typed"] = true;
        } catch (const std::exception& e) {
            error = e.what();
        }
    }
    event["error"] = error;
    record(event);
    if (!error.empty()) return ToolResult::failure("Exception calling \"SendWait\": " + error + "\r\n");
    return {};
}

}  // namespace

std::string desktop_events_file() { return (fs::path(sandbox_dir()) / "desktop_events.jsonl").string(); }

std::vector<PsScriptKind> desktop_scripts() {
    PsScriptKind clip{"set clipboard", 0, [](const auto&) { return zorv::dink_clipboard_script(); }, set_clipboard};
    clip.reads_stdin = true;
    PsScriptKind keys{"send the Dink import keys", 0, [](const auto&) { return zorv::sendkeys_dinkimport_script(); },
                      sendkeys};
    return {clip, keys};
}

ToolResult run_explorer(const std::vector<std::string>& args) {
    const std::string path = args.empty() ? std::string() : args.front();
    const std::string host = path.empty() ? std::string() : zorv::host_path(path);
    std::string opener;
    if (!host.empty() && has_display()) {
        const std::string xdg_open = on_path("xdg-open");
        if (!xdg_open.empty() && spawn_detached(xdg_open, host)) opener = "xdg-open";
    }
    SandboxLock lock;
    record({{"event", "explorer"}, {"path", path}, {"host_path", host}, {"opener", opener}});
    return {};
}

}  // namespace winsim
