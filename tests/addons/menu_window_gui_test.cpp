/*
 * Drives the add-on menu dialog through Qt mouse and key events and checks what its buttons open,
 * how it closes and how it is drawn. The fixture builds the dialog from menu_hooks() but replaces
 * the error box with a recorder, so a failed launch ends up in a vector. A launch runs from the
 * clicked button through a hook to the shared shortkeys window, which the tests read back with
 * shortkeys_singleton().
 */
#include "addons/menu_window.h"

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "addons/fake_keyboard.h"
#include "addons/instant_engine.h"
#include "addons/shortkeys_window.h"
#include "support/temp_dir.h"

namespace zorv {
namespace {

using test::FakeKeyboard;
using test::TempDir;
using test::write_text;

struct ErrorBox {
    QString title;
    QString text;
};

class MenuWindowTest : public ::testing::Test {
protected:
    TempDir dir;
    FakeKeyboard kb;
    InstantEngine engine{kb, std::chrono::microseconds(0)};
    // Declared after the engine and so destroyed before it: the shortkeys window beneath this
    // widget goes while the engine and the fake keyboard still exist.
    QWidget root;
    std::string appdata = dir.str();
    std::vector<ErrorBox> errors;

    // The hook's lambda captures the fixture, so the dialog must not outlive it. If the dialog is
    // destroyed early the QPointer turns null, and the test's delete then does nothing.
    QPointer<QDialog> menu() {
        MenuHooks hooks = menu_hooks(&root, appdata, engine);
        hooks.error_box = [this](QWidget*, const QString& title, const QString& text) {
            errors.push_back({title, text});
        };
        QPointer<QDialog> dlg = build_menu_window(&root, hooks);
        dlg->show();
        return dlg;
    }

    // Looks the button up by object name, such as open_Shortkeys, and gives null when there is no
    // such row.
    static QPushButton* open_button(QDialog* dlg, const QString& title) {
        return dlg->findChild<QPushButton*>("open_" + title);
    }
};

TEST_F(MenuWindowTest, ShowsTheThreeRows) {
    QPointer<QDialog> dlg = menu();
    EXPECT_EQ(dlg->windowTitle(), QString::fromUtf8("Zorv — Menu"));
    EXPECT_EQ(dlg->size(), QSize(520, 380));
    EXPECT_EQ(dlg->minimumSize(), dlg->maximumSize());
    EXPECT_EQ(dlg->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(dlg->parentWidget(), &root);
    QStringList texts;
    for (QLabel* l : dlg->findChildren<QLabel*>()) texts << l->text();
    for (const char* t : {"🧰  Zorv Menu", "Pick a tool to open", "⌨️", "Shortkeys",
                          "Text Expansions (instant) — multi-line + {ENTER}/{TAB}", "📝", "Auto Typer",
                          "Fast, safe ad/chat typing (coming soon)", "🧩", "Add-ons Center",
                          "More tools & integrations (coming soon)"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(t))) << t;
    delete dlg;
}

TEST_F(MenuWindowTest, OpenOnShortkeysOpensItAndClosesTheMenu) {
    QPointer<QDialog> dlg = menu();
    QTest::mouseClick(open_button(dlg, "Shortkeys"), Qt::LeftButton);
    ShortkeysUI* w = shortkeys_singleton();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_TRUE(errors.empty());

    // Again while the window is open: the same window, and the menu closes.
    QPointer<QDialog> again = menu();
    QTest::mouseClick(open_button(again, "Shortkeys"), Qt::LeftButton);
    EXPECT_EQ(shortkeys_singleton(), w);
    // Comparing pointers alone would miss a second window made beside the first, so the root's
    // children are counted too.
    EXPECT_EQ(root.findChildren<ShortkeysUI*>().size(), 1);
    EXPECT_FALSE(again->isVisible());
    delete dlg;
    delete again;
}

TEST_F(MenuWindowTest, ComingSoonRowsAreDisabled) {
    QPointer<QDialog> dlg = menu();
    for (const char* title : {"Auto Typer", "Add-ons Center"}) {
        QPushButton* b = open_button(dlg, title);
        ASSERT_NE(b, nullptr) << title;
        EXPECT_FALSE(b->isEnabled()) << title;
        // Qt turns no mouse press on a disabled button into a click, so the menu has to stay open.
        QTest::mouseClick(b, Qt::LeftButton);
    }
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(shortkeys_singleton(), nullptr);
    EXPECT_TRUE(open_button(dlg, "Shortkeys")->isEnabled());
    delete dlg;
}

TEST_F(MenuWindowTest, FailureToOpenShowsTheErrorAndClosesTheMenu) {
    // A plain file at the folder's path makes creating the folder fail, which gives the launch an
    // error to report.
    write_text(dir / "addons", "a file where the add-on folder belongs");
    QPointer<QDialog> dlg = menu();
    QTest::mouseClick(open_button(dlg, "Shortkeys"), Qt::LeftButton);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].title, "Shortkeys");
    const QStringList lines = errors[0].text.split('\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[0], "Failed to open Shortkeys:");
    EXPECT_TRUE(lines[1].contains("addons")) << errors[0].text.toStdString();
    EXPECT_EQ(shortkeys_singleton(), nullptr);
    EXPECT_FALSE(dlg->isVisible());
    delete dlg;
}

TEST_F(MenuWindowTest, CloseClosesIt) {
    QPointer<QDialog> dlg = menu();
    QTest::mouseClick(dlg->findChild<QPushButton*>("close"), Qt::LeftButton);
    EXPECT_FALSE(dlg->isVisible());
    delete dlg;
}

TEST_F(MenuWindowTest, EscapeDoesNothing) {
    QPointer<QDialog> dlg = menu();
    QTest::keyClick(dlg, Qt::Key_Escape);
    // Sent to a button as well, because a key press that a child widget ignores travels up to its
    // parent dialog.
    QTest::keyClick(dlg->findChild<QPushButton*>("close"), Qt::Key_Escape);
    EXPECT_TRUE(dlg->isVisible()) << "only Close and the close box end the Menu window";
    EXPECT_EQ(shortkeys_singleton(), nullptr);
    delete dlg;
}

// Samples two pixels in from the left edge at half height, where the fill shows and not a caption
// in the middle.
QColor centre_colour(QWidget* w) {
    const QImage img = w->grab().toImage();
    return img.pixelColor(2, img.height() / 2);
}

TEST_F(MenuWindowTest, ButtonColours) {
    QPointer<QDialog> dlg = menu();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg));
    struct Case {
        QPushButton* button;
        const char* normal;
        const char* hover;
    };
    // The disabled button has the same colour in both columns: hovering must not change it.
    const Case cases[] = {
        {open_button(dlg, "Shortkeys"), "#21ffd0", "#18e4be"},
        {dlg->findChild<QPushButton*>("close"), "#2a3342", "#364257"},
        {open_button(dlg, "Auto Typer"), "#2a3342", "#2a3342"},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.button, nullptr);
        EXPECT_EQ(centre_colour(c.button).name(), c.normal) << c.button->objectName().toStdString();
        QTest::mouseMove(c.button);
        // Runs the pending events, so the button has seen the mouse before it is grabbed again.
        QTest::qWait(0);
        EXPECT_EQ(centre_colour(c.button).name(), c.hover) << c.button->objectName().toStdString();
        // Takes the pointer off the button, so the next case starts without a hover.
        QTest::mouseMove(dlg, QPoint(1, 1));
        QTest::qWait(0);
    }
    delete dlg;
}

}  // namespace
}  // namespace zorv
