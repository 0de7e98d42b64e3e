// The yardstick of the start-up measurement: a bare Qt window of the
// launcher's size, traced like the launcher ("window shown"), then closed.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include "app/startup_trace.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(460, 860);
    window.show();
    QTimer::singleShot(0, [] {
        zorv::trace_startup("window shown");
        QApplication::quit();
    });
    return app.exec();
}
