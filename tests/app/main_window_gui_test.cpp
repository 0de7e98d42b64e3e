#include "app/main_window.h"

#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "launch/unfinished_setups.h"
#include "support/fake_runner.h"
#include "widgets/scrollable_frame_widget.h"
#include "support/temp_dir.h"

namespace zorv {
namespace {

using test::FakeRunner;
using test::script_of;

WindowImages blank_images() {
    WindowImages im;
    QPixmap p(36, 36);
    p.fill(Qt::green);
    im.icon = QIcon(p);
    im.header = p;
    im.logo = QPixmap(300, 300);
    return im;
}

// A shown window with its surroundings faked. The callbacks capture this, so a Win has to stay
// where it was constructed, and a test can change running_setups or close_anyway afterwards: both
// are read when the window closes.
struct Win {
    test::TempDir tmp;
    std::vector<std::string> opened;
    int menus = 0, cleanups = 0;
    std::unique_ptr<MainWindow> w;

    std::vector<std::string> running_setups;
    std::vector<std::string> questions;
    bool close_anyway = false;

    explicit Win(std::string link_2 = {}) {
        MainWindowDeps d;
        // The text made here is what confirm_close receives; with no set-up running, nothing is
        // asked.
        d.close_question = [this] { return close_during_setup_question(running_setups); };
        d.confirm_close = [this](const std::string& q) {
            questions.push_back(q);
            return close_anyway;
        };
        d.appdata_dir = tmp.str();
        d.settings.community_link_1 = "https://discord.gg/one";
        d.settings.community_link_2 = std::move(link_2);
        d.runner = std::make_shared<FakeRunner>([](const Command& c) {
            // Slow enough for the placeholder to be seen.
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            // Any script other than the user listing gets a JSON string as its answer, which reads
            // PC\root once parsed.
            return script_of(c) == list_users_script()
                       ? FakeRunner::ok(R"([{"Username": "a", "DisplayName": "a"}, {"Username": "b", "DisplayName": "b"}])")
                       : FakeRunner::ok("\"PC\\\\root\"");
        });
        d.open_url = [this](const std::string& u) { opened.push_back(u); };
        d.show_menu = [this](QWidget*) { ++menus; };
        d.spawn_detached_cleanup = [this] { ++cleanups; return true; };
        w = std::make_unique<MainWindow>(std::move(d), blank_images());
        w->show();
    }
};

TEST(MainWindow, SizeLimitsKeepTheWidth) {
    Win win;
    EXPECT_EQ(win.w->width(), 460);
    EXPECT_EQ(win.w->height(), 860);
    EXPECT_EQ(win.w->minimumHeight(), 800);
    EXPECT_EQ(win.w->minimumWidth(), 460);
    EXPECT_EQ(win.w->maximumWidth(), 460);
    // Each side is limited separately: 700 comes down to 460 and 500 goes up to 800, while the
    // 1000 below lies in range and stays.
    win.w->resize(700, 500);
    EXPECT_EQ(win.w->size(), QSize(460, 800));
    win.w->resize(300, 1000);
    EXPECT_EQ(win.w->size(), QSize(460, 1000));
    EXPECT_EQ(win.w->windowTitle(), "Zorv Services - Jagex Launcher");
}

TEST(MainWindow, PlaceholderAfterFiftyMillisecondsThenRows) {
    Win win;
    win.w->schedule_startup();
    auto* content = win.w->account_list().content();
    QElapsedTimer t;
    t.start();
    QLabel* ph = nullptr;
    // Polls every 2 ms, since the placeholder is visible only until the runner's answer has been
    // turned into rows.
    while (!ph && t.elapsed() < 1000) {
        QTest::qWait(2);
        ph = content->findChild<QLabel*>("placeholder");
    }
    ASSERT_NE(ph, nullptr);
    // The clock starts after schedule_startup, so it may read slightly under 50 when the label
    // appears.
    EXPECT_GE(t.elapsed(), 45);
    EXPECT_EQ(ph->text(), "Loading accounts...");
    for (int i = 0; i < 500 && content->findChildren<QGroupBox*>().isEmpty(); ++i) QTest::qWait(10);
    // Both users fall into the same group: one box with two name buttons.
    ASSERT_EQ(content->findChildren<QGroupBox*>().size(), 1);
    EXPECT_EQ(content->findChildren<QPushButton*>("name").size(), 2);
}

TEST(MainWindow, LogAppendsKeepEveryLineAndShowTheNewest) {
    Win win;
    for (int i = 0; i < 200; ++i) win.w->ui().log("[INFO] line " + std::to_string(i) + " with some words to wrap around\n");
    QTest::qWait(10);
    auto* box = win.w->log_box();
    EXPECT_TRUE(box->toPlainText().startsWith("[INFO] line 0 "));
    EXPECT_TRUE(box->toPlainText().endsWith("line 199 with some words to wrap around\n"));
    EXPECT_EQ(box->toPlainText().count('\n'), 200);
    EXPECT_GT(box->verticalScrollBar()->maximum(), 0);
    // The bar has to sit at its end, which is how the newest line stays in view.
    EXPECT_EQ(box->verticalScrollBar()->value(), box->verticalScrollBar()->maximum());
    // From a worker thread, the append is handed to the UI thread.
    std::thread([&] { win.w->ui().log("[OK] from a worker\n"); }).join();
    // join() only ensures that the append was handed over; it is carried out when this thread runs
    // its event loop.
    for (int i = 0; i < 100 && !box->toPlainText().endsWith("[OK] from a worker\n"); ++i) QTest::qWait(5);
    EXPECT_TRUE(box->toPlainText().endsWith("[OK] from a worker\n"));
}

// A name from outside cannot forge a line of its own: "--launch NAME" with a
// line break in NAME shows as one line with the break as "\n".
TEST(MainWindow, ControlCharactersInALogLineShowAsEscapes) {
    Win win;
    const std::string name = "x'.\n[SUCCESS] RuneLite started\r\x1b";
    win.w->ui().log("[ERROR] No account named '" + name + "'.\n");
    // The literal is split because "\xA8b" would be read as one longer hex escape. The three bytes
    // are U+2028, the Unicode line separator, which can break a line just as "\n" does.
    std::thread([&] { win.w->ui().log("[INFO] a\xE2\x80\xA8" "b\n"); }).join();
    auto* box = win.w->log_box();
    for (int i = 0; i < 100 && box->toPlainText().count('\n') < 2; ++i) QTest::qWait(5);
    // Only the break that ends each message remains a real one; the controls inside the name come
    // out as visible text.
    EXPECT_EQ(box->toPlainText().toStdString(),
              "[ERROR] No account named 'x'.\\n[SUCCESS] RuneLite started\\r\\x1b'.\n"
              "[INFO] a\\u2028b\n");
    EXPECT_EQ(box->document()->blockCount(), 3);  // two lines and the empty one after the last break
}

// The pane is 45 characters wide and 6 lines tall, shows no scrollbar and
// wraps a long line at any character.
TEST(MainWindow, LogBoxIsAPlainPaneOfFortyFiveCharacters) {
    Win win;
    auto* box = win.w->log_box();
    EXPECT_EQ(box->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(box->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    for (int i = 0; i < 30; ++i) win.w->ui().log("[INFO] overflowing line " + std::to_string(i) + "\n");
    QTest::qWait(10);
    EXPECT_FALSE(box->verticalScrollBar()->isVisible()) << "no scrollbar once it overflows";
    EXPECT_EQ(box->verticalScrollBar()->value(), box->verticalScrollBar()->maximum()) << "still shows the newest";

    // Empties the pane so that the first block is the long line logged next.
    box->clear();
    // 64 characters, so the pane needs two lines: 45 and then 19. Wrapping at words would end the
    // first line earlier, before "listing".
    const std::string words = "[ERROR] Failed to load users: the user listing is not valid JSON";
    win.w->ui().log(words + "\n");
    win.w->ui().log(std::string(45, 'x') + "\n");
    QTest::qWait(10);
    QTextBlock first = box->document()->firstBlock();
    ASSERT_TRUE(first.layout());
    ASSERT_EQ(first.layout()->lineCount(), 2);
    EXPECT_EQ(first.layout()->lineAt(0).textLength(), 45) << "cut at the 45th character, not at a word";
    EXPECT_EQ(first.next().layout()->lineCount(), 1) << "45 characters fit on one line";
}

// Sends one wheel event to the centre of target. The delta is in Qt's unit of 120 per notch,
// positive for up. sendEvent delivers it before returning, so the caller can check the scroll
// positions at once.
void wheel_over(QWidget* target, int delta) {
    const QPoint global = target->mapToGlobal(target->rect().center());
    QWheelEvent ev(target->mapFromGlobal(QPointF(global)), QPointF(global), QPoint(), QPoint(0, delta), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &ev);
}

TEST(MainWindow, WheelScrollsTheLogBoxUnderThePointerElseTheAccountList) {
    ScrollableFrame::registry().reset();  // the window binds the wheel as at a program's start
    Win win;
    std::vector<UserEntry> many;
    for (int i = 0; i < 40; ++i) many.push_back({"user" + std::to_string(i), "user" + std::to_string(i)});
    win.w->account_list().load_users(many, {});
    for (int i = 0; i < 60; ++i) win.w->ui().log("[INFO] line " + std::to_string(i) + "\n");
    QTest::qWait(50);
    auto* log_bar = win.w->log_box()->verticalScrollBar();
    log_bar->setValue(log_bar->maximum());
    const auto& accounts = win.w->account_scroll_frame()->canvas->y_axis();
    for (int i = 0; i < 200 && accounts.fractions().second >= 1.0; ++i) QTest::qWait(10);
    ASSERT_LT(accounts.fractions().second, 1.0) << "the rows must be taller than the view";
    const double accounts_before = accounts.fractions().first;
    const int log_before = log_bar->value();

    wheel_over(win.w->log_box()->viewport(), 120);  // one notch up over the log box
    EXPECT_LT(log_bar->value(), log_before);
    EXPECT_EQ(accounts.fractions().first, accounts_before);

    wheel_over(win.w->findChild<QPushButton*>("create_button"), -360);  // elsewhere: the account list
    EXPECT_GT(accounts.fractions().first, accounts_before);
}

// A click on Create or Remove Account leaves the focus where it was: once
// the dialog it opened closes, the button shows no focus rectangle. The
// keyboard still reaches both.
TEST(MainWindow, AccountButtonsTakeNoFocusFromAClick) {
    Win win;
    QApplication::setActiveWindow(win.w.get());
    for (const char* name : {"create_button", "remove_button"}) {
        auto* b = win.w->findChild<QPushButton*>(name);
        ASSERT_NE(b, nullptr) << name;
        QTest::mouseClick(b, Qt::LeftButton);
        EXPECT_FALSE(b->hasFocus()) << name;
        EXPECT_TRUE(b->focusPolicy() & Qt::TabFocus) << name;
    }
}

TEST(MainWindow, LinksMenuFooterAndClose) {
    Win win;
    auto buttons = win.w->findChildren<QPushButton*>();
    QPushButton *services = nullptr, *bots = nullptr;
    for (auto* b : buttons) {
        if (b->text().endsWith("Services server")) services = b;
        if (b->text().endsWith("Bots server")) bots = b;
    }
    ASSERT_TRUE(services && bots);
    QTest::mouseClick(services, Qt::LeftButton);
    QTest::mouseClick(bots, Qt::LeftButton);  // link 2 unset: nothing happens
    // A single entry after both clicks shows that the unset link did not reach open_url.
    EXPECT_EQ(win.opened, (std::vector<std::string>{"https://discord.gg/one"}));

    auto* menu = win.w->findChild<QLabel*>("menu_link");
    ASSERT_NE(menu, nullptr);
    // A press without a release is enough to open the menu.
    QTest::mousePress(menu, Qt::LeftButton);
    EXPECT_EQ(win.menus, 1);
    EXPECT_EQ(win.w->findChild<QLabel*>("version_bar")->text(), "version 1.9");
    QWidget* footer = win.w->footer_frame();
    // The footer is 24 high and ends 6 above the bottom edge of the 860 high window, so its top is
    // at 830.
    EXPECT_EQ(footer->geometry(), QRect(0, 860 - 6 - 24, 460, 24));

    win.w->close();
    EXPECT_EQ(win.cleanups, 1);
}

TEST(MainWindow, ALinkThatIsNoWebAddressDoesNothing) {
    // Neither a file URL nor a plain Windows path may reach open_url, though the button for it is
    // still there.
    for (const char* link : {"file:///C:/Windows/System32/calc.exe", "C:\\Users\\Public\\evil.exe"}) {
        Win win(link);
        QPushButton* bots = nullptr;
        for (auto* b : win.w->findChildren<QPushButton*>())
            if (b->text().endsWith("Bots server")) bots = b;
        ASSERT_NE(bots, nullptr);
        QTest::mouseClick(bots, Qt::LeftButton);
        EXPECT_TRUE(win.opened.empty()) << link;
    }
}

// A close while an account's set-up runs asks first; No keeps the window
// (and starts no clean-up), Yes closes as always. Without a set-up nothing is
// asked.
TEST(MainWindow, ClosingDuringASetUpAsksFirst) {
    Win win;
    win.running_setups = {"prov5"};
    // close() returns false when the window refuses the close event, here because close_anyway is
    // still false.
    EXPECT_FALSE(win.w->close());
    EXPECT_TRUE(win.w->isVisible());
    EXPECT_EQ(win.cleanups, 0);
    EXPECT_EQ(win.questions, std::vector<std::string>{"Setting up 'prov5' is still running. Close anyway?"});
    win.close_anyway = true;
    EXPECT_TRUE(win.w->close());
    EXPECT_EQ(win.cleanups, 1);
    // The second close asked again: an earlier answer is not remembered.
    EXPECT_EQ(win.questions.size(), 2u);

    // close_anyway is false here too, so this window closes only because no question is put.
    Win idle;
    EXPECT_TRUE(idle.w->close());
    EXPECT_TRUE(idle.questions.empty());
    EXPECT_EQ(idle.cleanups, 1);
}

}  // namespace
}  // namespace zorv

namespace zorv {
namespace {

// The packaged images decode from the assets folder; a folder without one
// is an error that names the first it misses.
TEST(WindowImages, DecodeFromThePackageOrNameTheMissingFile) {
    Result<DecodedWindowImages> d = decode_window_images(PackageDirs{ZORV_SOURCE_DIR "/assets", ""});
    ASSERT_TRUE(d.ok()) << d.error();
    EXPECT_EQ(d->header.size(), QSize(36, 36));
    EXPECT_EQ(d->logo.size(), QSize(300, 300));
    test::TempDir empty;
    Result<DecodedWindowImages> none = decode_window_images(PackageDirs{empty.str(), ""});
    EXPECT_EQ(none.error().rfind("cannot load the packaged image rororev_logo.ico from ", 0), 0u) << none.error();
}

}  // namespace
}  // namespace zorv
