// Shows one text of the program that holds a symbol, as the program draws
// it, for the screenshots that scripts/wine_app_checks.sh compares between
// the Windows build under Wine and the Linux build:
//
//     zorv_text_gallery SCENE [FONT]
//
// SCENE: password (the empty-password line of the password dialog), removed
// (the success box of a multi-removal), locked (the "Locked" box), menu (the
// Menu window's title) or chips (an account row with its three chips). FONT:
// the symbol font's file, by default the one beside the program. Once the
// window is shown it prints "text WINDOW_TITLE X Y W H": where the text lies
// in the window, in pixels.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>

#include "accounts/account_row_view.h"
#include "addons/menu_window.h"
#include "core/credentials.h"
#include "ui/password_dialog.h"
#include "ui/theme_qt.h"
#include "ui/ui_port_qt.h"
#include "widgets/background_qt.h"
#include "widgets/palette.h"

namespace {

using namespace zorv;

// Prints where the widget lies in its window once it is on the screen.
void report(QWidget* text) {
    QTimer::singleShot(500, text, [text] {
        QWidget* win = text->window();
        const QPoint at = text->mapTo(win, QPoint(0, 0));
        std::printf("text %s %d %d %d %d\n", win->windowTitle().toUtf8().constData(), at.x(), at.y(), text->width(),
                    text->height());
        std::fflush(stdout);
    });
}

QWidget* password_scene(LastCredentials& creds) {
    PasswordPrompt p = build_password_dialog(nullptr, "alice", creds);
    p.dialog->show();
    p.ok->click();  // with the field empty: the error line shows
    report(p.error);
    return p.dialog;
}

QWidget* removed_scene() {
    QDialog* box = show_themed_box(nullptr, true, "Success", "\u2705 Removed 2 accounts successfully!");
    report(box->findChild<QLabel*>("message"));
    return box;
}

QWidget* locked_scene() {
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Locked"),
                                QString::fromUtf8("\U0001F512 RuneLite already running for 'alice'."), QMessageBox::Ok);
    box->setTextFormat(Qt::PlainText);  // as plain_message_box shows it
    box->show();
    report(box->findChild<QLabel*>("qt_msgbox_label"));
    return box;
}

QWidget* menu_scene(QWidget* root) {
    QDialog* menu = build_menu_window(root, MenuHooks{[]() -> Status { return {}; }, [](QWidget*, const QString&, const QString&) {}});
    menu->show();
    for (QLabel* l : menu->findChildren<QLabel*>())
        if (l->text().endsWith(QStringLiteral("Zorv Menu"))) report(l);
    return menu;
}

QWidget* chips_scene() {
    auto* win = new QWidget;
    win->setWindowTitle(QStringLiteral("Account row"));
    fill_background(win, palette::base);
    auto* col = new QVBoxLayout(win);
    std::vector<AccountRow::Chip> chips{{QString::fromUtf8("\U0001F4C1"), QStringLiteral("folder"), {}},
                                        {QString::fromUtf8("\U0001F9E9"), QStringLiteral("Dink"), {}},
                                        {QString::fromUtf8("\U0001F589"), QStringLiteral("rename"), {}}};
    auto* row = new AccountRow(QStringLiteral("\u25B6  "), QStringLiteral("alice"), std::move(chips), win);
    col->addWidget(row);
    win->resize(400, row->sizeHint().height() + 20);
    win->show();
    report(row);
    return win;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    register_font_substitutes();
    const QString scene = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const std::string font = argc > 2 ? argv[2]
                                      : QDir(QCoreApplication::applicationDirPath()).filePath(kSymbolFontFile).toStdString();
    const Status registered = register_symbol_font(font);
    if (!registered) std::fprintf(stderr, "zorv_text_gallery: %s\n", registered.error().c_str());
    LastCredentials creds;
    QWidget root;
    QWidget* shown = scene == "password" ? password_scene(creds)
                     : scene == "removed" ? removed_scene()
                     : scene == "locked"  ? locked_scene()
                     : scene == "menu"    ? menu_scene(&root)
                     : scene == "chips"   ? chips_scene()
                                          : nullptr;
    if (!shown) {
        std::fprintf(stderr, "usage: zorv_text_gallery password|removed|locked|menu|chips [FONT]\n");
        return 2;
    }
    return QApplication::exec();
}
