// The sandbox's stand-in for a game client: a small window titled like the
// client it stands for ("RuneLite", "Jagex Launcher") that shows whose it is.
// Without a display it runs windowless until it is ended.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace {

std::string arg_after(int argc, char** argv, const char* name, const char* fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == name) return argv[i + 1];
    return fallback;
}

bool has_display() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* v = std::getenv(name); v && *v) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string user = arg_after(argc, argv, "--user", "?");
    const std::string image = arg_after(argc, argv, "--image", "RuneLite.exe");
    const std::string title = arg_after(argc, argv, "--title", "RuneLite");
    if (!has_display()) {
        while (true) ::pause();  // ended by taskkill (a signal)
    }
    QApplication app(argc, argv);
    QWidget w;
    w.setWindowTitle(QString::fromStdString(title));
    w.setStyleSheet("background:#1b1f2a; color:#e8e8e8;");
    auto* layout = new QVBoxLayout(&w);
    auto* head = new QLabel(QString::fromStdString(title), &w);
    head->setStyleSheet("font-size:20px; font-weight:bold; color:#ff9c2a;");
    auto* who = new QLabel(QString("Account: %1").arg(QString::fromStdString(user)), &w);
    who->setObjectName("owner");
    who->setStyleSheet("font-size:16px;");
    auto* what = new QLabel(QString("Sandbox stand-in for %1 (PID %2)")
                                .arg(QString::fromStdString(image))
                                .arg(static_cast<long long>(::getpid())),
                            &w);
    layout->addWidget(head);
    layout->addWidget(who);
    layout->addWidget(what);
    w.resize(380, 150);
    w.show();
    return app.exec();
}
