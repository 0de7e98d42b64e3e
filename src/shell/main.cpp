// The launcher's entry point.
#include <QApplication>
#include <cstdio>
#include <cstdlib>

// Off Windows, a start with none of the three display variables set ends with code 2 before
// QApplication is built, because Qt aborts the process when it cannot connect to a display.
int main(int argc, char** argv) {
#ifndef _WIN32
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) {
        std::fprintf(stderr, "zorv_launcher: no display found (DISPLAY and WAYLAND_DISPLAY are unset); "
                             "it is a desktop program and needs a graphical session.\n");
        return 2;
    }
#endif
    QApplication app(argc, argv);
    return 0;
}
