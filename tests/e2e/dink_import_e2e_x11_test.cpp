// One Dink import end to end under Xvfb in the sandbox: the account's stand-in
// RuneLite is found through the census, brought to the front and typed into;
// its chat line records what it received and the clipboard at that moment.
#include <unistd.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <fstream>
#include <thread>

#include "guard/census.h"
#include "guard/sticky_lock.h"
#include "app/feature_deps.h"
#include "launch/dink_import.h"
#include "platform/window_focus.h"
#include "ui/clipboard_qt.h"
#include "support/fake_ui.h"
#include "winsim/winsim_fixture.h"
#include "support/qt_wait.h"

// Last: Xlib's macros (Bool, Status, None ...) would break the headers above.
#include <X11/Xlib.h>
#include <xcb/xcb.h>
#undef Bool
#undef Status

namespace zorv::test {
extern bool g_xvfb_running;
}

namespace winsim_test {
namespace {

using ojson = nlohmann::ordered_json;

using zorv::test::wait_until;

// Returns once Qt has dispatched every X event generated for w before the
// call (the keys the import typed, synced to the server): a client message
// sent to w now comes after them in the stream the server sends to Qt, so
// seeing it means they have been read, and the next round of the event loop
// delivers them.
bool x_events_delivered(QWidget& w) {
    struct Marker final : QAbstractNativeEventFilter {
        unsigned long atom = 0;
        bool seen = false;
        bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
            if (type != "xcb_generic_event_t") return false;
            const auto* ev = static_cast<const xcb_generic_event_t*>(message);
            if ((ev->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
            if (static_cast<const xcb_client_message_event_t*>(message)->type != atom) return false;
            seen = true;
            return true;
        }
    } marker;
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    marker.atom = XInternAtom(d, "ZORV_TEST_EVENTS_DELIVERED", False);
    qApp->installNativeEventFilter(&marker);
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = static_cast<Window>(w.winId());
    ev.xclient.message_type = marker.atom;
    ev.xclient.format = 32;
    XSendEvent(d, ev.xclient.window, False, NoEventMask, &ev);
    XSync(d, False);
    XCloseDisplay(d);
    const bool seen = wait_until([&] { return marker.seen; });
    QApplication::processEvents();
    qApp->removeNativeEventFilter(&marker);
    return seen;
}

std::string packaged_text() {
    std::ifstream in(ZORV_SOURCE_DIR "/assets/dinkimports.txt", std::ios::binary);
    std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return s.substr(0, s.find_last_not_of(" \r\n\t") + 1);
}

class DinkImportE2E : public WinsimTest {
protected:
    void SetUp() override {
        WinsimTest::SetUp();
        if (!zorv::test::g_xvfb_running) GTEST_SKIP() << "Xvfb is not installed";
        runner = std::shared_ptr<zorv::CommandRunner>(zorv::make_system_runner());
    }
    void TearDown() override {
        if (client_pid) winsim({"taskkill", "/PID", std::to_string(client_pid), "/F"});
    }

    long long start_client(const std::string& user) {
        zorv::CommandResult r = winsim({"client", "start", "--user", user, "--image", "RuneLite.exe"});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        client_pid = std::stoll(r.out);
        return client_pid;
    }

    // Runs the import on a worker while this (the UI) thread serves the
    // clipboard and the queued calls, as the program does.
    void import_for(const std::string& user) {
        zorv::ProcessCensus census(*runner);
        const std::string appdata = dir() + "/appdata";
        zorv::StickyLocks locks(census, [appdata] { return appdata; });
        zorv::PackageDirs dirs;
        dirs.exe_dir = ZORV_SOURCE_DIR "/assets";
        const zorv::DinkImportDeps d = zorv::dink_import_deps(ui, *runner, clipboard.get(), census, locks, dirs);
        std::atomic<bool> done{false};
        std::thread worker([&] {
            zorv::dink_imports_for_user(user, d);
            done = true;
        });
        EXPECT_TRUE(wait_until([&] { return done.load(); }, std::chrono::seconds(30)));
        worker.join();
    }

    std::vector<ojson> chat_record() {
        std::vector<ojson> out;
        std::ifstream in(dir() + "/client_chat/" + std::to_string(client_pid) + ".jsonl");
        for (std::string line; std::getline(in, line);) out.push_back(ojson::parse(line));
        return out;
    }

    std::shared_ptr<zorv::CommandRunner> runner;
    std::unique_ptr<zorv::ClipboardAccess> clipboard = zorv::make_qt_clipboard();
    zorv::test::FakeUi ui;
    long long client_pid = 0;
};

TEST_F(DinkImportE2E, TheClientReceivesEnterTheCommandAndEnterWithTheTextOnTheClipboard) {
    const long long pid = start_client("skiller01");
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(wait_until([&] { return zorv::system_window_focus().focus_window_for_pid(static_cast<std::uint32_t>(pid)); }))
        << "the stand-in's window never showed";
    // Another window is in front when the icon is clicked.
    QWidget launcher;
    launcher.resize(300, 200);
    launcher.show();
    launcher.activateWindow();
    ASSERT_TRUE(wait_until([&] { return launcher.isActiveWindow(); }));

    import_for(" skiller01 ");

    EXPECT_EQ(ui.boxes, std::vector<zorv::test::ShownBox>{});
    EXPECT_EQ(ui.lines, std::vector<std::string>{"[OK] Dink Imports applied for skiller01\n"});
    ASSERT_TRUE(wait_until([&] { return chat_record().size() >= 2; })) << "the stand-in recorded too little";
    const std::vector<ojson> rec = chat_record();
    ASSERT_EQ(rec.size(), 2u);
    EXPECT_EQ(rec[0]["entered"], "") << "an Enter first opens the chat";
    EXPECT_EQ(rec[1]["entered"], "::dinkimport");
    const std::string text = packaged_text();
    for (const ojson& r : rec) EXPECT_EQ(r["clipboard"], text);
}

TEST_F(DinkImportE2E, WithoutAClientTheRuneLiteBoxShowsAndTheClipboardHoldsTheText) {
    import_for("skiller01");
    EXPECT_EQ(ui.boxes, (std::vector<zorv::test::ShownBox>{
                            {"native-error", "RuneLite", "RuneLite مش شغال لليوزر: skiller01"}}));
    EXPECT_EQ(clipboard->text().value_or(""), packaged_text());
    EXPECT_TRUE(ui.lines.empty());
}

// A chat program's window raised 150 to 400 ms after the click gets no key
// (an Enter there would send a message), and the import is not reported as
// applied unless every key went to RuneLite before it came up.
TEST_F(DinkImportE2E, AWindowRaisedAfterTheClickGetsNoKey) {
    const long long pid = start_client("skiller01");
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(wait_until([&] { return zorv::system_window_focus().focus_window_for_pid(static_cast<std::uint32_t>(pid)); }))
        << "the stand-in's window never showed";
    QLineEdit chat;
    int sent = 0;
    QObject::connect(&chat, &QLineEdit::returnPressed, [&] { ++sent; });
    chat.resize(300, 40);
    chat.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chat));
    for (int delay_ms : {150, 200, 250, 300, 350, 400}) {
        SCOPED_TRACE(delay_ms);
        chat.clear();
        sent = 0;
        ui.lines.clear();
        ui.boxes.clear();
        bool raised = false;
        // The client in front, and the chat known to Qt as inactive, so that
        // activating it really raises it.
        ASSERT_TRUE(wait_until([&] {
            return zorv::system_window_focus().focus_window_for_pid(static_cast<std::uint32_t>(pid)) &&
                   !chat.isActiveWindow();
        }));
        // As another program raises its window: at once, whatever Qt last
        // heard from the server (its own activation may carry an older time
        // than the import's, and the server would ignore it).
        QTimer::singleShot(delay_ms, &chat, [&] {
            raised = zorv::system_window_focus().focus_window_for_pid(static_cast<std::uint32_t>(::getpid()));
        });
        import_for("skiller01");
        ASSERT_TRUE(wait_until([&] { return raised; }));
        ASSERT_TRUE(x_events_delivered(chat));  // keys on their way arrive
        ASSERT_EQ(ui.lines.size(), 1u);
        const std::string& line = ui.lines[0];
        EXPECT_TRUE(line.starts_with("[ERROR] Dink import for skiller01 ")) << line;
        // The raise lands in a pause, and the chat gets nothing; on a slow
        // machine it may land while a group goes out right after its check:
        // then that group (or its end) alone, and the line names it as the
        // last one typed.
        const QString text = chat.text();
        EXPECT_LE(int(!text.isEmpty()) + sent, 1) << "a second group went to the raised window: " << line;
        if (!text.isEmpty()) {
            EXPECT_TRUE(QStringLiteral("::dinkimport").endsWith(text)) << text.toStdString() << " / " << line;
            EXPECT_NE(line.find("after Enter and ::dinkimport were typed; nothing more"), std::string::npos) << line;
        }
        if (sent == 1) {
            EXPECT_TRUE(line.find("after Enter was typed; nothing more") != std::string::npos ||
                        line.find("as the last Enter was typed") != std::string::npos)
                << line;
        }
    }
}

}  // namespace
}  // namespace winsim_test
