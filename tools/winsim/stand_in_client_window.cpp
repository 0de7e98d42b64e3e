// The sandbox's stand-in for a game client: a small window titled like the
// client it stands for ("RuneLite", "Jagex Launcher") that shows whose it is.
// Without a display it runs windowless until it is ended.
//
// Its chat line takes typed text like the game's chat: each Enter writes one
// line to <chat dir>/<pid>.jsonl (given with --chat-dir) with what the line
// held and the clipboard's text at that moment,
//   {"entered": "::dinkimport", "clipboard": "{...}"}
// so a test sees the whole hand-over of an import. The window lists what it
// received as well.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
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

// Appends one JSON line; one write, so a reader never sees half a line.
void record_chat(const QString& dir, const QString& entered, const QString& clipboard) {
    if (dir.isEmpty() || !QDir().mkpath(dir)) return;
    QFile f(dir + "/" + QString::number(static_cast<long long>(::getpid())) + ".jsonl");
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) return;
    QJsonObject o{{"entered", entered}, {"clipboard", clipboard}};
    f.write(QJsonDocument(o).toJson(QJsonDocument::Compact) + "\n");
}

}  // namespace

int main(int argc, char** argv) {
    const std::string user = arg_after(argc, argv, "--user", "?");
    const std::string image = arg_after(argc, argv, "--image", "RuneLite.exe");
    const std::string title = arg_after(argc, argv, "--title", "RuneLite");
    const QString chat_dir = QString::fromStdString(arg_after(argc, argv, "--chat-dir", ""));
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
    auto* received = new QListWidget(&w);
    received->setObjectName("received");
    received->setFocusPolicy(Qt::NoFocus);
    auto* chat = new QLineEdit(&w);
    chat->setObjectName("chat");
    chat->setPlaceholderText("Chat");
    chat->setStyleSheet("background:#0f1218; border:1px solid #ff9c2a; padding:3px;");
    QObject::connect(chat, &QLineEdit::returnPressed, chat, [chat, received, chat_dir] {
        const QString entered = chat->text();
        const QString clip = QGuiApplication::clipboard()->text(QClipboard::Clipboard);
        record_chat(chat_dir, entered, clip);
        received->addItem(QString("Enter: \"%1\" (clipboard: %2 characters)").arg(entered).arg(clip.size()));
        received->scrollToBottom();
        chat->clear();
    });
    layout->addWidget(head);
    layout->addWidget(who);
    layout->addWidget(what);
    layout->addWidget(received, 1);
    layout->addWidget(chat);
    w.resize(420, 300);
    w.show();
    chat->setFocus();
    return app.exec();
}
