#include "accounts/account_list_view.h"

#include <QApplication>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <atomic>
#include <future>

#include <gtest/gtest.h>

#include "ui/ui_port_qt.h"
#include "support/fake_runner.h"
#include "support/temp_dir.h"
#include "support/wild_glyph_font.h"
#include "widgets/scrollable_frame_widget.h"

namespace zorv {
namespace {

using test::FakeRunner;
using test::script_of;

// Runs the Qt event loop until pred holds or 5 s have passed.
template <class Pred>
bool wait_until(Pred pred) {
    for (int i = 0; i < 500 && !pred(); ++i) QTest::qWait(10);
    return pred();
}

struct Fixture {
    test::TempDir tmp;
    QWidget content;
    QtUiPort ui;
    QPlainTextEdit log;
    std::vector<std::string> calls;
    std::vector<QString> tooltips;
    std::shared_ptr<FakeRunner> runner;
    std::unique_ptr<AccountListView> view;

    explicit Fixture(std::string users_json, std::string admins_json = "\"PC\\\\Admin\"", bool fail = false) {
        runner = std::make_shared<FakeRunner>([=](const Command& c) {
            if (fail) return FakeRunner::fail(1, "boom");
            return script_of(c) == list_users_script() ? FakeRunner::ok(users_json) : FakeRunner::ok(admins_json);
        });
        ui.set_log_box(&log);
        AccountTypeStore store(tmp.str());
        store.save_account_type("skiller", "RuneLite");
        store.save_account_type("rmule", "runelite");
        RowActions a;
        auto rec = [this](const char* what) { return [this, what](const std::string& u) { calls.push_back(std::string(what) + ":" + u); }; };
        a.jagex_click = rec("jagex");
        a.runelite_click = rec("runelite");
        a.open_screenshots = rec("folder");
        a.rename = rec("rename");
        a.dink_imports = [this](const std::string& u) {
            // Runs on a worker: hand the record back to the UI thread.
            ui.post([this, u] { calls.push_back("dink:" + u); });
        };
        a.attach_tooltip = [this](QWidget*, const QString& t) { tooltips.push_back(t); };
        view = std::make_unique<AccountListView>(&content, ui, runner, store, a);
    }

    std::vector<QString> texts_of(const char* object_name) {
        std::vector<QString> out;
        for (auto* b : content.findChildren<QPushButton*>(object_name)) out.push_back(b->text());
        return out;
    }
    std::vector<QString> box_titles() {
        std::vector<QString> out;
        for (auto* b : content.findChildren<QGroupBox*>()) out.push_back(b->title());
        return out;
    }
    QLabel* placeholder() { return content.findChild<QLabel*>("placeholder"); }
};

const char* kUsers = R"([
  {"Username": "main_iron", "DisplayName": "Main Iron"},
  {"Username": "Admin", "DisplayName": "Admin"},
  {"Username": "skiller", "DisplayName": "skiller"},
  {"Username": "pker", "DisplayName": "pker"},
  {"Username": "rmule", "DisplayName": "rmule"}
])";

TEST(AccountListView, PlaceholderThenGroupedRows) {
    Fixture f(kUsers);
    f.view->load_users();
    ASSERT_NE(f.placeholder(), nullptr);
    EXPECT_EQ(f.placeholder()->text(), "Loading accounts...");
    ASSERT_TRUE(wait_until([&] { return !f.box_titles().empty(); }));
    EXPECT_FALSE(f.placeholder() && f.placeholder()->isVisible());
    EXPECT_EQ(f.box_titles(), (std::vector<QString>{"Jagex Launcher Accounts", "RuneLite Accounts"}));
    EXPECT_EQ(f.texts_of("name"), (std::vector<QString>{QString::fromUtf8("\u25B6  Main Iron"), QString::fromUtf8("\u25B6  pker"),
                                                         QString::fromUtf8("\u2666  skiller"), QString::fromUtf8("\u2666  rmule")}));
    // Per row: the name button and the three glyphs.
    EXPECT_EQ(f.view->buttons().size(), 16u);
    EXPECT_EQ(f.tooltips.size(), 12u);
    EXPECT_EQ(f.tooltips[0], "Open screenshots folder");
    EXPECT_EQ(f.tooltips[1], "Dink Imports (Plugin)");
    EXPECT_EQ(f.tooltips[2], "Rename this account");
    EXPECT_TRUE(f.log.toPlainText().isEmpty());
}

TEST(AccountListView, ActionsReceiveTheUserNameNotTheFullName) {
    Fixture f(kUsers);
    f.view->load_users(parse_user_listing(kUsers), {});
    auto names = f.content.findChildren<QPushButton*>("name");
    ASSERT_EQ(names.size(), 5);  // no administrators given: Admin is listed too
    QTest::mouseClick(names[0], Qt::LeftButton);
    // The glyphs of the first row: folder, Dink, rename.
    const auto& b = f.view->buttons();
    for (size_t i = 1; i <= 3; ++i) {
        QWidget* chip = b[i]->parentWidget();
        QTest::mousePress(chip, Qt::LeftButton);
        QTest::mouseRelease(chip, Qt::LeftButton);
    }
    // Pressing the glyph itself acts once, through its chip.
    QTest::mousePress(b[3], Qt::LeftButton);
    QTest::mouseRelease(b[3], Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return f.calls.size() == 5; }));
    std::sort(f.calls.begin() + 1, f.calls.end());
    EXPECT_EQ(f.calls, (std::vector<std::string>{"jagex:main_iron", "dink:main_iron", "folder:main_iron",
                                                 "rename:main_iron", "rename:main_iron"}));
    QTest::mouseClick(f.content.findChildren<QPushButton*>("name")[3], Qt::LeftButton);
    EXPECT_EQ(f.calls.back(), "runelite:skiller");
}

// Colours of a row at rest, with the pointer on the row, and on one chip
// inside it; leaving restores the rest colours.
TEST(AccountListView, HoverColoursRowAndChip) {
    Fixture f("[]");
    f.content.resize(420, 400);
    f.content.show();
    f.view->load_users(parse_user_listing(R"([{"Username": "a", "DisplayName": "Ann"}])"), {});
    QApplication::processEvents();
    auto* name = f.content.findChild<QPushButton*>("name");
    auto* row = f.content.findChild<QFrame*>("row");
    auto* underline = f.content.findChild<QWidget*>("underline");
    auto chips = f.content.findChildren<QFrame*>("chip");
    auto glyphs = f.content.findChildren<QLabel*>("glyph");
    ASSERT_TRUE(name && row && underline && chips.size() == 3 && glyphs.size() == 3);
    auto fg = [](QWidget* w) { return w->palette().color(w->foregroundRole()).name(); };
    auto look = [&] {
        return std::vector<QString>{fg(name), fg(glyphs[0]), fg(glyphs[1]), QString::number(underline->width() > 0)};
    };
    const std::vector<QString> rest{"#00c3ff", "#4fa3c8", "#4fa3c8", "0"};
    EXPECT_EQ(look(), rest);
    QEvent enter(QEvent::Enter), leave(QEvent::Leave);
    QApplication::sendEvent(row, &enter);
    EXPECT_EQ(look(), (std::vector<QString>{"#21ffd0", "#21ffd0", "#21ffd0", "1"}));
    EXPECT_EQ(underline->width(), name->width() - 4);
    QApplication::sendEvent(chips[0], &enter);
    EXPECT_EQ(look(), (std::vector<QString>{"#21ffd0", "#21ffd0", "#21ffd0", "1"}));
    QApplication::sendEvent(chips[0], &leave);
    QApplication::sendEvent(row, &leave);
    EXPECT_EQ(look(), rest);
    // A chip entered without the row (the pointer came straight from the
    // chip's edge) lights only its own glyph.
    QApplication::sendEvent(chips[1], &enter);
    EXPECT_EQ(look(), (std::vector<QString>{"#00c3ff", "#4fa3c8", "#21ffd0", "0"}));
}

// A name too long for the row is drawn shortened with the full name as its
// tooltip; the list never grows wider than its area, so every row's icons
// stay inside it. text() stays the full text.
TEST(AccountListView, LongNamesAreShortenedAndTheIconsStayInside) {
    Fixture f("[]");
    f.content.resize(400, 600);
    f.content.show();
    f.view->load_users(parse_user_listing(R"([{"Username": "WWWWWWWWWWWWWWWWWWWW", "DisplayName": "WWWWWWWWWWWWWWWWWWWW"},
                                              {"Username": "skiller", "DisplayName": "skiller"},
                                              {"Username": "a", "DisplayName": "Ann"}])"),
                       {});
    f.content.resize(400, 600);
    QApplication::processEvents();
    EXPECT_LE(f.content.sizeHint().width(), 400);
    auto names = f.content.findChildren<QPushButton*>("name");
    ASSERT_EQ(names.size(), 3);
    for (QLabel* g : f.content.findChildren<QLabel*>("glyph")) {
        const QRect r(g->mapTo(&f.content, QPoint(0, 0)), g->size());
        EXPECT_TRUE(f.content.rect().contains(r)) << "a glyph outside the list";
    }
    for (QPushButton* n : names) {
        EXPECT_LE(n->mapTo(&f.content, QPoint(n->width(), 0)).x(), 400);
        const bool long_name = n->text().contains("WWWW");
        EXPECT_EQ(n->toolTip(), long_name ? QString("WWWWWWWWWWWWWWWWWWWW") : QString()) << n->text().toStdString();
        EXPECT_EQ(n->width() < n->sizeHint().width(), long_name);
    }
    EXPECT_EQ(names[0]->text(), QString::fromUtf8("\u25B6  WWWWWWWWWWWWWWWWWWWW"));
    // Made wide again, the name is whole and loses its tooltip.
    f.content.resize(900, 600);
    QApplication::processEvents();
    EXPECT_TRUE(names[0]->toolTip().isEmpty());
}

// The Windows build under Wine measured the Dink chip's puzzle glyph
// absurdly (a random advance of up to millions of pixels): the list became
// that wide, every name was squeezed to "▶ …" and the box headings were
// centred far out of view. Rows in the main window's scrolling area stay as
// wide as the area, whatever their glyphs measure.
TEST(AccountListView, AnAbsurdlyMeasuredGlyphKeepsTheRowsInTheirArea) {
    test::WildPuzzleGlyph wild;
    ASSERT_TRUE(wild.installed());
    Fixture f("[]");
    QWidget window;
    auto* frame = new ScrollableFrame(&window, 420, 400);
    frame->resize(420, 400);
    f.content.setParent(frame->scrollable_frame);
    auto* inner = new QVBoxLayout(frame->scrollable_frame);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->addWidget(&f.content);
    window.resize(420, 400);
    window.show();
    f.view->load_users(parse_user_listing(R"([{"Username": "main_iron", "DisplayName": "main_iron"},
                                              {"Username": "skiller", "DisplayName": "skiller"}])"),
                       {});
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    const int area = frame->canvas->width();
    EXPECT_LE(frame->scrollable_frame->width(), area);
    EXPECT_TRUE(frame->hsb->isHidden()) << "the list is " << frame->scrollable_frame->width() << " pixels wide";
    for (QGroupBox* box : f.content.findChildren<QGroupBox*>())
        EXPECT_LE(box->mapTo(frame->canvas, QPoint(box->width(), 0)).x(), area) << box->title().toStdString();
    for (QPushButton* n : f.content.findChildren<QPushButton*>("name"))
        EXPECT_EQ(n->width(), n->sizeHint().width()) << n->text().toStdString() << " is squeezed";
    for (QFrame* chip : f.content.findChildren<QFrame*>("chip")) {
        EXPECT_LE(chip->mapTo(frame->canvas, QPoint(chip->width(), 0)).x(), area);
        EXPECT_LE(chip->height(), 2 * QFontMetrics(chip->font()).height() + 8);
    }
    f.content.setParent(nullptr);
}

// A full name is shown as typed: an '&' is no mnemonic, so it neither
// vanishes nor makes Alt+key launch the account.
TEST(AccountListView, AmpersandInAFullNameIsShownAsTyped) {
    Fixture f("[]");
    QWidget window;
    f.content.setParent(&window);
    window.show();
    f.view->load_users(parse_user_listing(R"([{"Username": "tom", "DisplayName": "Tom&Jerry"},
                                              {"Username": "amp", "DisplayName": "A && B &"}])"),
                       {});
    auto names = f.content.findChildren<QPushButton*>("name");
    ASSERT_EQ(names.size(), 2);
    auto shown = [](const QPushButton* b) {  // what the button draws: "&&" is one '&'
        QString t = b->text();
        t.replace(QStringLiteral("&&"), QStringLiteral("&"));
        return t;
    };
    EXPECT_EQ(shown(names[0]), QString::fromUtf8("\u25B6  Tom&Jerry"));
    EXPECT_EQ(shown(names[1]), QString::fromUtf8("\u25B6  A && B &"));
    for (auto* b : names) EXPECT_TRUE(QKeySequence::mnemonic(b->text()).isEmpty()) << b->text().toStdString();
    QTest::keyClick(&window, Qt::Key_J, Qt::AltModifier);
    QApplication::processEvents();
    EXPECT_TRUE(f.calls.empty()) << "Alt+J launched " << (f.calls.empty() ? "" : f.calls[0]);
    f.content.setParent(nullptr);
}

// Closing the window while a listing runs: the worker finishes later and
// must reach neither the view nor the window's port.
TEST(AccountListView, ALateListingReachesNothingOfAClosedWindow) {
    struct CountingPort : QtUiPort {
        std::shared_ptr<std::atomic<int>> posts = std::make_shared<std::atomic<int>>(0);
        void post(std::function<void()> fn) override {
            ++*posts;
            QtUiPort::post(std::move(fn));
        }
    };
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    auto finished = std::make_shared<std::atomic<int>>(0);
    auto runner = std::make_shared<FakeRunner>([=](const Command& c) {
        released.wait();  // a slow listing
        ++*finished;
        return script_of(c) == list_users_script() ? FakeRunner::ok(kUsers) : FakeRunner::ok("\"PC\\\\Admin\"");
    });
    test::TempDir tmp;
    auto content = std::make_unique<QWidget>();
    auto port = std::make_unique<CountingPort>();
    auto posts = port->posts;
    auto view = std::make_unique<AccountListView>(content.get(), *port, runner, AccountTypeStore(tmp.str()), RowActions{});
    view->load_users();
    // The window closes: view, port and widgets go.
    view.reset();
    port.reset();
    content.reset();
    release.set_value();
    ASSERT_TRUE(wait_until([&] { return finished->load() == 2; }));
    QTest::qWait(50);  // the worker's result, if any, is delivered now
    EXPECT_EQ(posts->load(), 0) << "the worker posted through the port of the closed window";
}

TEST(AccountListView, FailedListingLogsAndShowsAnEmptyList) {
    Fixture f(kUsers, "", true);
    f.view->load_users();
    ASSERT_TRUE(wait_until([&] { return !f.log.toPlainText().isEmpty(); }));
    EXPECT_TRUE(f.log.toPlainText().startsWith("[ERROR] Failed to load users: "));
    EXPECT_TRUE(f.log.toPlainText().endsWith("\n"));
    EXPECT_TRUE(wait_until([&] { return f.content.findChild<QWidget*>("bottom_strip") != nullptr; }));
    EXPECT_TRUE(f.box_titles().empty());
    QTest::qWait(20);  // the placeholder's deletion is deferred
    EXPECT_EQ(f.placeholder(), nullptr);
}

TEST(AccountListView, NoQualifyingAccountShowsNeitherBox) {
    Fixture f("");
    f.view->load_users({{"Admin", "Admin"}}, {"admin"});
    EXPECT_TRUE(f.box_titles().empty());
    EXPECT_NE(f.content.findChild<QWidget*>("bottom_strip"), nullptr);
    EXPECT_TRUE(f.view->buttons().empty());
}

TEST(AccountListView, RebuildReplacesTheRows) {
    Fixture f(kUsers);
    f.view->load_users({{"a", "a"}, {"b", "b"}}, {});
    f.view->load_users({{"c", "c"}}, {});
    QTest::qWait(20);
    EXPECT_EQ(f.texts_of("name"), (std::vector<QString>{QString::fromUtf8("\u25B6  c")}));
    EXPECT_EQ(f.view->buttons().size(), 4u);
}

// The census's clients by account: a mark on each running account's row,
// the count when there are several, the ids in the tooltip; an account whose
// clients ended loses it; a rebuilt list shows what was last told.
TEST(AccountListView, RunningMarksFollowTheClients) {
    Fixture f(kUsers);
    f.view->load_users(parse_user_listing(kUsers), {{"admin"}});
    auto mark_of = [&](int row) {
        QPushButton* name = f.content.findChildren<QPushButton*>("name").at(row);
        return name->parentWidget()->parentWidget()->findChild<QLabel*>("running_mark");
    };
    auto shown = [&](int row) { return !mark_of(row)->isHidden(); };
    // Rows: Main Iron, pker, skiller, rmule.
    for (int row = 0; row < 4; ++row) EXPECT_FALSE(shown(row)) << row;
    f.view->set_running_clients({{"skiller", {4120}}, {"main_iron", {5232, 6008}}, {"stranger", {7}}});
    EXPECT_TRUE(shown(0));
    EXPECT_EQ(mark_of(0)->text(), QString::fromUtf8("\u25CF 2"));
    EXPECT_EQ(f.tooltips.at(12), "2 RuneLite clients running: PIDs 5232, 6008");
    EXPECT_FALSE(shown(1));
    EXPECT_TRUE(shown(2));
    EXPECT_EQ(mark_of(2)->text(), QString::fromUtf8("\u25CF"));
    EXPECT_EQ(f.tooltips.at(13), "RuneLite running: PID 4120");
    EXPECT_FALSE(shown(3));
    f.view->set_running_clients({{"skiller", {4120}}});
    EXPECT_FALSE(shown(0));
    EXPECT_TRUE(shown(2));
    EXPECT_EQ(f.tooltips.size(), 14u);  // an unchanged mark keeps its tooltip
    f.view->load_users(parse_user_listing(kUsers), {{"admin"}});
    QTest::qWait(20);
    EXPECT_FALSE(shown(0));
    EXPECT_TRUE(shown(2));
    EXPECT_EQ(f.view->buttons().size(), 16u);  // the mark is no control
}

}  // namespace
}  // namespace zorv
