// Entry point of the X11 test program: starts an Xvfb server of its own with
// a window manager (openbox) on it, points DISPLAY at it and runs the tests
// inside one QApplication on it. Every desktop has a window manager: without
// one, X's focus follows the pointer and focus changes between clients do not
// look as users get them; an openbox that is installed but does not come up
// fails the run. Without Xvfb the tests run offscreen and skip themselves.
#include <QApplication>
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace zorv::test {
bool g_xvfb_running = false;
}

namespace {

// Starts Xvfb, which picks a free display number itself and writes it to a
// pipe (-displayfd), so that test programs running side by side never share
// a server. Returns 0 when Xvfb is missing or cannot be started.
//
// -noreset: by default the server starts over whenever its last client
// goes (here: the check below, before openbox connects), and a connection
// made while it does so fails at once. On a loaded machine openbox or the
// test program's first connection landed in that moment (about one in six
// connections right after a close, seen).
pid_t start_xvfb_locked(std::string& display);

// Test programs of this project start their servers one at a time: two
// servers starting at the same moment can both settle on one number.
pid_t start_xvfb(std::string& display) {
    const int lock = open("/tmp/zorv-x11-tests.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0666);
    if (lock >= 0) flock(lock, LOCK_EX);
    const pid_t pid = start_xvfb_locked(display);
    if (lock >= 0) close(lock);
    return pid;
}

pid_t start_xvfb_locked(std::string& display) {
    int fds[2];
    if (pipe(fds) != 0) return 0;
    const std::string fd = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-noreset", "-screen", "0", "1024x768x24", nullptr};
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return 0;
    }
    if (pid == 0) {
        // The server goes with the test program, even when that is killed.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(1);
        close(fds[0]);
        execvp("Xvfb", const_cast<char* const*>(argv));
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char c = 0;
        if (read(fds[0], &c, 1) != 1) break;  // Xvfb ended without a display
        if (c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (!number.empty()) {
        display = ":" + number;
        if (Display* d = XOpenDisplay(display.c_str())) {
            XCloseDisplay(d);
            if (waitpid(pid, nullptr, WNOHANG) == 0) return pid;  // ours still runs: it is the server
            return 0;
        }
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return 0;
}

// Whether an executable openbox is on PATH.
bool openbox_installed() {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    for (size_t from = 0; from <= dirs.size();) {
        size_t to = dirs.find(':', from);
        if (to == std::string::npos) to = dirs.size();
        const std::string dir = to > from ? dirs.substr(from, to - from) : ".";
        if (access((dir + "/openbox").c_str(), X_OK) == 0) return true;
        from = to + 1;
    }
    return false;
}

// Starts openbox on the display and waits until it manages it (it names
// itself on the root window); 0 when openbox is missing or does not come up.
// openbox names itself on the root window before it manages windows: a
// window mapped in that gap may never be managed (seen under load). The
// manager counts as up once it has taken a probe window of ours into a
// frame of its own (reparented it); the probe is mapped again each 200 ms
// while it has not, as a request may be lost in that gap.
bool manages_windows(Display* d, std::chrono::steady_clock::time_point deadline) {
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
    XSelectInput(d, w, StructureNotifyMask);
    bool framed = false;
    while (!framed && std::chrono::steady_clock::now() < deadline) {
        XMapWindow(d, w);
        XFlush(d);
        const auto ask_again = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        while (!framed && std::chrono::steady_clock::now() < ask_again) {
            while (!framed && XPending(d) > 0) {
                XEvent e;
                XNextEvent(d, &e);
                framed = e.type == ReparentNotify && e.xreparent.parent != DefaultRootWindow(d);
            }
            if (!framed) usleep(5000);
        }
    }
    XDestroyWindow(d, w);
    XSync(d, False);
    return framed;
}

pid_t start_window_manager(const std::string& display) {
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) return 0;
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(1);
        setenv("DISPLAY", display.c_str(), 1);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
        _exit(127);
    }
    // The first connection to a live server fails at once now and then on
    // this host (as for the test program below): each such try is said.
    Display* d = nullptr;
    for (int attempt = 0; !d && attempt < 5; ++attempt) {
        d = XOpenDisplay(display.c_str());
        if (!d) std::fprintf(stderr, "x11 tests: no connection to %s to see openbox; trying again\n", display.c_str());
    }
    const Atom check = d ? XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False) : 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool up = false;
    while (d && !up && std::chrono::steady_clock::now() < deadline && waitpid(pid, nullptr, WNOHANG) == 0) {
        Atom type = 0;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, AnyPropertyType, &type, &format, &n, &after,
                           &data);
        up = n == 1;
        if (data) XFree(data);
        if (!up) usleep(20000);
    }
    if (up && !manages_windows(d, deadline)) {
        std::fprintf(stderr, "x11 tests: openbox named itself but framed no window\n");
        up = false;
    }
    if (d) XCloseDisplay(d);
    if (up) return pid;
    const bool runs = waitpid(pid, nullptr, WNOHANG) == 0;
    std::fprintf(stderr, "x11 tests: openbox %s\n", !d ? "found no display" : runs ? "never named itself" : "ended");
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    pid_t xvfb = 0, wm = 0;
    if (!GTEST_FLAG_GET(list_tests)) {
        std::string display;
        xvfb = start_xvfb(display);
        if (xvfb) {
            if (!openbox_installed()) {
                std::fprintf(stderr, "x11 tests: openbox is not installed; focus between clients is X's own\n");
            } else if (!(wm = start_window_manager(display))) {
                std::fprintf(stderr, "x11 tests: openbox did not come up\n");
                kill(xvfb, SIGTERM);
                waitpid(xvfb, nullptr, 0);
                return 1;
            }
            setenv("DISPLAY", display.c_str(), 1);
            setenv("QT_QPA_PLATFORM", "xcb", 1);
            zorv::test::g_xvfb_running = true;
        }
    }
    if (!xvfb) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int rc = 0;
    {
        QApplication app(argc, argv);
        rc = RUN_ALL_TESTS();
    }
    if (wm) {
        kill(wm, SIGTERM);
        waitpid(wm, nullptr, 0);
    }
    if (xvfb) {
        kill(xvfb, SIGTERM);
        waitpid(xvfb, nullptr, 0);
    }
    return rc;
}
