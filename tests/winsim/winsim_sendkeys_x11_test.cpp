// SendKeys in the sandbox types into the focused window with XTest.
#include <QApplication>
#include <QLineEdit>
#include <QThread>

#include <atomic>
#include <thread>

#include "launch/dink_import.h"
#include "core/ps_command.h"
#include "winsim_fixture.h"
#include "support/qt_wait.h"

namespace zorv::test {
extern bool g_xvfb_running;
}

namespace winsim_test {
namespace {

using zorv::test::wait_until;

class WinsimSendKeysX11 : public WinsimTest {};

TEST_F(WinsimSendKeysX11, TypesEnterTheCommandAndEnterIntoTheFocusedWindow) {
    if (!zorv::test::g_xvfb_running) GTEST_SKIP() << "Xvfb is not installed";
    QLineEdit chat;
    std::vector<QString> entered;  // the line's text at each Enter
    QObject::connect(&chat, &QLineEdit::returnPressed, [&] {
        // The line is recorded and then cleared at each Enter, so the second entry holds only what
        // was typed after the first.
        entered.push_back(chat.text());
        chat.clear();
    });
    chat.resize(400, 40);
    chat.show();
    chat.activateWindow();
    chat.setFocus();
    // The keys go to whichever window has the focus, so the script must not start earlier.
    ASSERT_TRUE(wait_until([&] { return chat.isActiveWindow() && chat.hasFocus(); }));

    std::atomic<bool> done{false};
    zorv::CommandResult r;
    // The script gets its own thread, leaving this one free to handle the key events.
    std::thread t([&] {
        r = run(zorv::ps_form1(zorv::sendkeys_dinkimport_script()));
        done = true;
    });
    // The script can end before its last keys arrive, so both conditions are awaited. A timeout
    // must still reach join().
    EXPECT_TRUE(wait_until([&] { return done.load() && entered.size() == 2; }));
    t.join();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(entered, (std::vector<QString>{"", "::dinkimport"}));
}

}  // namespace
}  // namespace winsim_test
