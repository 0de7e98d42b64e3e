// The launcher's entry point: the command line, then the one Application.
// The process ends when the main window is destroyed; background workers are
// never waited for.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <QApplication>

#include "app/application.h"
#include "app/command_line.h"
#include "core/app_paths.h"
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

// The exit code when the command line is answered without a window.
std::optional<int> answer_without_window(const CommandLineOptions& options) {
    if (!options.error.empty()) {
        std::fprintf(stderr, "zorv_launcher: %s\n\n%s", options.error.c_str(), command_line_help().c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(command_line_help().c_str(), stdout);
        return 0;
    }
    if (!has_display()) {
        std::fprintf(stderr, "zorv_launcher: no display found (DISPLAY and WAYLAND_DISPLAY are unset); "
                             "it is a desktop program and needs a graphical session.\n");
        return 2;
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    const CommandLineOptions options = parse_command_line(std::vector<std::string>(argv + 1, argv + argc));
    if (std::optional<int> rc = answer_without_window(options)) return *rc;
    QApplication qt(argc, argv);
    register_font_substitutes();
    // Never destroyed: workers and guard threads may still use it when the
    // process ends.
    auto* app = new Application(appdata_dir_from_env());
    const int rc = app->run(options);
    std::fflush(nullptr);
    std::_Exit(rc);
}
