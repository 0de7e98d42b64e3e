// The launcher's entry point: the command line, then the one Application.
// The process ends when the main window is destroyed; background workers are
// never waited for.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QMessageBox>

#ifdef _WIN32
#include <windows.h>
#endif

#include "app/application.h"
#include "app/command_line.h"
#include "app/command_line_actions.h"
#include "app/elevation_prompt.h"
#include "core/app_paths.h"
#include "platform/process_args.h"
#include "platform/running_marker.h"
#include "ui/theme_qt.h"

using namespace zorv;

namespace {

bool has_display() {
#ifdef _WIN32
    return true;
#else
    auto set = [](const char* n) { const char* v = std::getenv(n); return v && *v; };
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
#endif
}

// A GUI program on Windows has no standard streams unless it was started
// with them (redirected, or under Wine); without them the text goes to a box.
bool has_standard_streams() {
#ifdef _WIN32
    const HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
    return h != nullptr && h != INVALID_HANDLE_VALUE;
#else
    return true;
#endif
}

// The text on standard output (or error, when bad); in a box too when the
// program has no standard streams (started from a shortcut or the menu).
void tell(int argc, char** argv, const std::string& text, bool bad) {
    std::fputs(text.c_str(), bad ? stderr : stdout);
    std::fflush(bad ? stderr : stdout);
    if (!has_standard_streams()) {
        QApplication qt(argc, argv);
        QMessageBox box(bad ? QMessageBox::Warning : QMessageBox::Information, "Zorv Launcher",
                        QString::fromStdString(text));
        box.exec();
    }
}

// --help, or options that cannot be read: the text, and the exit status.
int show_usage(int argc, char** argv, const CommandLineOptions& options) {
    const bool bad = !options.error.empty();
    const std::string text = bad ? "zorv_launcher: " + options.error + "\n\n" + command_line_help() : command_line_help();
    tell(argc, argv, text, bad);
    return bad ? 2 : 0;
}

// --create-shortcut NAME and --test-alert: done here, told, and the exit code.
std::optional<int> run_action(int argc, char** argv, const CommandLineOptions& options) {
    ActionReport r;
    if (options.create_shortcut) {
        const std::unique_ptr<CommandRunner> runner = make_system_runner();
        r = create_shortcut_action(*runner, *options.create_shortcut, running_exe_path());
    } else if (options.test_alert) {
        r = test_alert_action(package_dirs_from_process(appdata_dir_from_env()));
    } else {
        return std::nullopt;
    }
    tell(argc, argv, r.text + "\n", r.exit_code != 0);
    return r.exit_code;
}

// The exit code when the command line is answered without a window.
std::optional<int> answer_without_window(int argc, char** argv, const CommandLineOptions& options) {
    if (!options.error.empty() || options.help) return show_usage(argc, argv, options);
    if (std::optional<int> rc = run_action(argc, argv, options)) return rc;
    if (!has_display()) {
        std::fprintf(stderr, "zorv_launcher: no display found (DISPLAY and WAYLAND_DISPLAY are unset); "
                             "it is a desktop program and needs a graphical session.\n");
        return 2;
    }
    return std::nullopt;
}

// The window's steady updates are small (the code rain's glyphs, 14 times a
// second): through X shared memory each one first waits for a round trip to
// the X server, so that it does not draw into an image the server may still
// be reading; sent as plain image requests they need none. A setting of the
// user's own is kept.
void send_small_updates_without_shared_memory() {
#ifndef _WIN32
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
#endif
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args = process_arguments(argc, argv);
    const CommandLineOptions options = parse_command_line(args);
    if (std::optional<int> rc = answer_without_window(argc, argv, options)) return *rc;
    send_small_updates_without_shared_memory();
    QApplication qt(argc, argv);
    register_font_substitutes();
    // Without administrator rights no command runs: the box offers a restart.
    if (std::optional<int> rc = require_elevation(args, system_elevation_steps())) {
        std::fflush(nullptr);
        std::_Exit(*rc);
    }
    announce_program_running();
    // Never destroyed: workers and guard threads may still use it when the
    // process ends.
    auto* app = new Application(appdata_dir_from_env());
    const int rc = app->run(options);
    std::fflush(nullptr);
    std::_Exit(rc);
}
