// The engine on the real X11 facility: keys typed by another X client
// (xdotool, through XTest like a keyboard would) are seen through RECORD,
// and the expansion is typed into a Qt window of this test.
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <chrono>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "addons/instant_engine.h"
#include "platform/keyboard.h"
#include "support/qt_wait.h"
#include "support/x11_activate.h"

namespace zorv::test {
extern bool g_xvfb_running;
}

namespace zorv {
namespace {

using zorv::test::wait_until;

void xdotool_type(const QString& text) {
    QProcess p;
    p.start("xdotool", {"type", "--delay", "30", text});
    ASSERT_TRUE(p.waitForFinished(15000)) << "xdotool did not finish";
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

class X11KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::g_xvfb_running) GTEST_SKIP() << "Xvfb is not installed";
        if (QStandardPaths::findExecutable("xdotool").isEmpty()) GTEST_SKIP() << "xdotool is not installed";
        kb = make_system_keyboard();
        ASSERT_TRUE(kb->available()) << "RECORD/XTest missing on the test server";
        engine = std::make_unique<InstantEngine>(*kb);
    }

    void TearDown() override {
        engine.reset();
        kb.reset();
    }

    // Shows the widget and waits until it has the keyboard focus.
    void focus(QWidget& w) {
        w.resize(600, 200);
        ASSERT_TRUE(test::bring_to_front(w) && QApplication::focusWidget() == &w)
            << "the test window never got the focus: " << test::focus_state(w);
    }

    std::unique_ptr<KeyboardFacility> kb;
    std::unique_ptr<InstantEngine> engine;
};

TEST_F(X11KeyboardTest, TypedTriggerIsReplacedAndOurOwnKeysNeverCount) {
    // If the facility reported its own "rodero" back, "ero" would fire next.
    engine->set_map({{"//", "rodero"}, {"ero", "!!"}});
    engine->enable();
    ASSERT_TRUE(engine->is_enabled());
    QLineEdit edit;
    focus(edit);

    xdotool_type("a//");
    EXPECT_TRUE(wait_until([&] { return edit.text() == "arodero"; })) << edit.text().toStdString();

    // Keys after the expansion land after our own in the key stream; once
    // this one is in the buffer, everything we sent has been seen.
    xdotool_type(".");
    EXPECT_TRUE(wait_until([&] { return engine->buffer_text() == "."; })) << engine->buffer_text();
    EXPECT_TRUE(wait_until([&] { return edit.text() == "arodero."; })) << edit.text().toStdString();
}

TEST_F(X11KeyboardTest, TypesLineBreaksTokensAndCharactersMissingFromTheLayout) {
    engine->set_map({{"//", "Hi\nthere{TAB}é سلام{ENTER}"}});
    engine->enable();
    ASSERT_TRUE(engine->is_enabled());
    QPlainTextEdit edit;
    focus(edit);

    xdotool_type("a//");
    const QString expected = QString::fromUtf8("aHi\nthere\té سلام\n");
    EXPECT_TRUE(wait_until([&] { return edit.toPlainText() == expected; })) << edit.toPlainText().toStdString();
}

TEST_F(X11KeyboardTest, RemovedHandlerSeesNothing) {
    engine->set_map({{"//", "rodero"}});
    engine->enable();
    QLineEdit edit;
    focus(edit);
    engine->disable();
    xdotool_type("a//");
    EXPECT_TRUE(wait_until([&] { return edit.text() == "a//"; })) << edit.text().toStdString();
    EXPECT_EQ(engine->buffer_text(), "");
}

}  // namespace
}  // namespace zorv
