#include "accounts/account_list_view.h"

#include <QAccessible>
#include <QApplication>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <atomic>
#include <filesystem>
#include <future>

#include <gtest/gtest.h>

#include "platform/utf8_path.h"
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
    std::vector<std::function<QString(const QPoint&)>> tooltips;  // one per row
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
        a.create_shortcut = rec("shortcut");
        a.dink_imports = [this](const std::string& u) {
            // Runs on a worker: hand the record back to the UI thread.
            ui.post([this, u] { calls.push_back("dink:" + u); });
        };
        a.attach_tooltip = [this](QWidget*, std::function<QString(const QPoint&)> at) { tooltips.push_back(at); };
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
    std::vector<AccountRow*> rows() {
        std::vector<AccountRow*> out;
        for (const auto& r : view->buttons()) out.push_back(r.data());
        return out;
    }
    // The list laid out in a shown area of that size.
    void show(int w = 420, int h = 400) {
        content.resize(w, h);
        content.show();
        QApplication::processEvents();
    }
    // The tooltip texts of a row's chips, in the order the chips were made,
    // as the row's attached tooltip gives them.
    std::vector<QString> chip_tips(size_t row) {
        AccountRow* r = rows().at(row);
        std::vector<QString> out;
        for (size_t i = 0; i < r->chip_count(); ++i) out.push_back(tooltips.at(row)(r->chip_rect(i).center()));
        return out;
    }
};

void click_at(QWidget* w, QPoint pos) { QTest::mouseClick(w, Qt::LeftButton, {}, pos); }
void press_at(QWidget* w, QPoint pos) {
    QTest::mousePress(w, Qt::LeftButton, {}, pos);
    QTest::mouseRelease(w, Qt::LeftButton, {}, pos);
}
// The pointer moved to pos of the row (no button held), or away from it.
void point(AccountRow* row, QPoint pos) {
    QMouseEvent move(QEvent::MouseMove, pos, row->mapToGlobal(pos), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(row, &move);
}
void leave(AccountRow* row) {
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(row, &e);
}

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
    // One widget per row, each with its chips' tooltips: folder, Dink,
    // rename, in the order they were made.
    EXPECT_EQ(f.view->buttons().size(), 4u);
    ASSERT_EQ(f.tooltips.size(), 4u);
    f.show();
    for (size_t row = 0; row < 4; ++row)
        EXPECT_EQ(f.chip_tips(row), (std::vector<QString>{"Open screenshots folder", "Dink Imports (Plugin)",
                                                         "Rename this account"}));
    // Nowhere else on a row is there a tooltip.
    AccountRow* r = f.rows()[0];
    EXPECT_EQ(f.tooltips[0](r->name_rect().center()), QString());
    EXPECT_EQ(f.tooltips[0](QPoint(2, 2)), QString());
    EXPECT_TRUE(f.log.toPlainText().isEmpty());
}

TEST(AccountListView, ActionsReceiveTheUserNameNotTheFullName) {
    Fixture f(kUsers);
    f.view->load_users(parse_user_listing(kUsers).value(), {});
    f.show();
    auto rows = f.rows();
    ASSERT_EQ(rows.size(), 5u);  // no administrators given: Admin is listed too
    click_at(rows[0], rows[0]->name_rect().center());
    // The chips of the first row: folder, Dink, rename.
    for (size_t i = 0; i < 3; ++i) press_at(rows[0], rows[0]->chip_rect(i).center());
    // A press near the chip's edge acts once too; one beside the chips or
    // beside the name, nothing.
    press_at(rows[0], rows[0]->chip_rect(2).topLeft() + QPoint(1, 1));
    press_at(rows[0], rows[0]->chip_rect(2).topLeft() - QPoint(4, 0));
    click_at(rows[0], rows[0]->name_rect().topRight() + QPoint(3, 0));
    ASSERT_TRUE(wait_until([&] { return f.calls.size() == 5; }));
    std::sort(f.calls.begin() + 1, f.calls.end());
    EXPECT_EQ(f.calls, (std::vector<std::string>{"jagex:main_iron", "dink:main_iron", "folder:main_iron",
                                                 "rename:main_iron", "rename:main_iron"}));
    click_at(rows[3], rows[3]->name_rect().center());
    EXPECT_EQ(f.calls.back(), "runelite:skiller");
    // A press on the name that is released beside it launches nothing.
    QTest::mousePress(rows[3], Qt::LeftButton, {}, rows[3]->name_rect().center());
    QTest::mouseRelease(rows[3], Qt::LeftButton, {}, rows[3]->chip_rect(2).center());
    EXPECT_EQ(f.calls.size(), 6u);
}

// A right click on a row opens its menu; "Create desktop shortcut" is the
// account's (its user name).
TEST(AccountListView, TheRowMenuCreatesTheAccountsShortcut) {
    Fixture f(kUsers);
    f.view->load_users(parse_user_listing(kUsers).value(), {});
    f.show();
    auto rows = f.rows();
    ASSERT_GE(rows.size(), 4u);
    QPointer<QMenu> menu;
    emit rows[3]->customContextMenuRequested(rows[3]->name_rect().center());
    ASSERT_TRUE(wait_until([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible()) menu = m;
        return !menu.isNull();
    }));
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Create desktop shortcut"));
    menu->actions()[0]->trigger();
    menu->close();
    EXPECT_EQ(f.calls, (std::vector<std::string>{"shortcut:skiller"}));
    EXPECT_TRUE(wait_until([&] { return menu.isNull(); })) << "the menu goes when closed";
}

// Assistive technology sees each row as a button named after the account,
// whose press is the name's action, holding one button per chip, named by
// its tooltip, at the chip's place, whose press is the chip's action.
TEST(AccountListView, RowsAndTheirChipsAreAccessibleButtons) {
    Fixture f("[]");
    f.view->load_users(parse_user_listing(R"([{"Username": "tom", "DisplayName": "Tom&Jerry"}])").value(), {});
    f.show();
    AccountRow* row = f.rows().at(0);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(row);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::Button);
    EXPECT_EQ(a->text(QAccessible::Name), QString::fromUtf8("\u25B6  Tom&Jerry"));
    ASSERT_NE(a->actionInterface(), nullptr);
    a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EQ(a->childCount(), 3);
    const std::vector<QString> names{"Open screenshots folder", "Dink Imports (Plugin)", "Rename this account"};
    for (int i = 0; i < 3; ++i) {
        QAccessibleInterface* chip = a->child(i);
        ASSERT_NE(chip, nullptr);
        EXPECT_EQ(chip->role(), QAccessible::Button);
        EXPECT_EQ(chip->text(QAccessible::Name), names[i]);
        EXPECT_EQ(chip->parent(), a);
        EXPECT_EQ(a->indexOfChild(chip), i);
        const QRect r = row->chip_rect(i);
        EXPECT_EQ(chip->rect(), QRect(row->mapToGlobal(r.topLeft()), r.size()));
        EXPECT_EQ(a->childAt(chip->rect().center().x(), chip->rect().center().y()), chip);
        ASSERT_NE(chip->actionInterface(), nullptr);
        chip->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }
    ASSERT_TRUE(wait_until([&] { return f.calls.size() == 4; }));
    std::sort(f.calls.begin() + 1, f.calls.end());
    EXPECT_EQ(f.calls, (std::vector<std::string>{"jagex:tom", "dink:tom", "folder:tom", "rename:tom"}));
}

// Colours of a row at rest, with the pointer on the row, and on one chip
// inside it; the margin around the row and leaving restore the rest colours.
// The pointer over the row takes the hand cursor.
TEST(AccountListView, HoverColoursRowAndChip) {
    Fixture f("[]");
    f.view->load_users(parse_user_listing(R"([{"Username": "a", "DisplayName": "Ann"}])").value(), {});
    f.show();
    AccountRow* row = f.rows().at(0);
    auto look = [&] {
        return std::vector<QString>{row->name_colour().name(), row->glyph_colour(0).name(), row->glyph_colour(1).name(),
                                    QString::number(row->underline_width() > 0), QString::number(row->hovered_chip()),
                                    QString::number(row->cursor().shape() == Qt::PointingHandCursor)};
    };
    const std::vector<QString> rest{"#00c3ff", "#4fa3c8", "#4fa3c8", "0", "-1", "0"};
    EXPECT_EQ(look(), rest);
    point(row, row->name_rect().center());
    EXPECT_EQ(look(), (std::vector<QString>{"#21ffd0", "#21ffd0", "#21ffd0", "1", "-1", "1"}));
    EXPECT_EQ(row->underline_width(), row->name_rect().width() - 4);
    point(row, row->chip_rect(0).center());
    EXPECT_EQ(look(), (std::vector<QString>{"#21ffd0", "#21ffd0", "#21ffd0", "1", "0", "1"}));
    point(row, row->chip_rect(1).center());
    EXPECT_EQ(look()[4], "1");
    // The margin of the row inside its box is no part of the row.
    point(row, QPoint(row->row_rect().x() - 2, row->row_rect().center().y()));
    EXPECT_EQ(look(), rest);
    point(row, row->chip_rect(1).center());
    leave(row);
    EXPECT_EQ(look(), rest);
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
                                              {"Username": "a", "DisplayName": "Ann"}])").value(),
                       {});
    f.content.resize(400, 600);
    QApplication::processEvents();
    EXPECT_LE(f.content.sizeHint().width(), 400);
    auto names = f.rows();
    ASSERT_EQ(names.size(), 3u);
    for (AccountRow* n : names) {
        for (size_t i = 0; i < n->chip_count(); ++i) {
            const QRect r(n->mapTo(&f.content, n->chip_rect(i).topLeft()), n->chip_rect(i).size());
            EXPECT_TRUE(f.content.rect().contains(r)) << "a chip outside the list";
        }
        EXPECT_LE(n->mapTo(&f.content, QPoint(n->width(), 0)).x(), 400);
        EXPECT_LE(n->name_rect().right(), n->chip_rect(2).left());
        const bool long_name = n->text().contains("WWWW");
        EXPECT_EQ(n->toolTip(), long_name ? QString("WWWWWWWWWWWWWWWWWWWW") : QString()) << n->text().toStdString();
        EXPECT_EQ(n->name_shortened(), long_name);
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
                                              {"Username": "skiller", "DisplayName": "skiller"}])").value(),
                       {});
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    const int area = frame->canvas->width();
    EXPECT_LE(frame->scrollable_frame->width(), area);
    EXPECT_TRUE(frame->hsb->isHidden()) << "the list is " << frame->scrollable_frame->width() << " pixels wide";
    for (QGroupBox* box : f.content.findChildren<QGroupBox*>())
        EXPECT_LE(box->mapTo(frame->canvas, QPoint(box->width(), 0)).x(), area) << box->title().toStdString();
    for (AccountRow* n : f.rows()) {
        EXPECT_FALSE(n->name_shortened()) << n->text().toStdString() << " is squeezed";
        for (size_t i = 0; i < n->chip_count(); ++i) {
            EXPECT_LE(n->mapTo(frame->canvas, n->chip_rect(i).topRight()).x(), area);
            EXPECT_LE(n->chip_rect(i).height(), 2 * n->name_rect().height());
        }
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
                                              {"Username": "amp", "DisplayName": "A && B &"}])").value(),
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

// A view whose live listing waits until the test lets it answer, with a
// kept listing of the last run in its folder.
struct KeptFixture {
    test::TempDir tmp;
    QWidget content;
    QtUiPort ui;
    QPlainTextEdit log;
    std::vector<std::string> calls;
    std::promise<void> release;
    std::unique_ptr<AccountListView> view;

    KeptFixture(const UserListing& kept, std::string live_users) {
        std::shared_future<void> released = release.get_future().share();
        auto runner = std::make_shared<FakeRunner>([=](const Command& c) {
            released.wait();
            return script_of(c) == list_users_script() ? FakeRunner::ok(live_users) : FakeRunner::ok("\"PC\\\\Admin\"");
        });
        ui.set_log_box(&log);
        EXPECT_TRUE(save_kept_listing(file(), kept).ok());
        RowActions a;
        a.jagex_click = [this](const std::string& u) { calls.push_back("jagex:" + u); };
        a.rename = [this](const std::string& u) { calls.push_back("rename:" + u); };
        view = std::make_unique<AccountListView>(&content, ui, runner, AccountTypeStore(tmp.str()), a);
        view->set_kept_listing_file(file());
    }
    ~KeptFixture() {
        try {
            release.set_value();
        } catch (...) {
        }
        QTest::qWait(20);
    }
    std::string file() const { return kept_listing_path(tmp.str()); }
    std::vector<QString> names() {
        std::vector<QString> out;
        for (const auto& r : view->buttons())
            if (r) out.push_back(r->text());
        return out;
    }
    bool all_checking(bool checking) {
        for (const auto& r : view->buttons())
            if (!r || r->checking() != checking) return false;
        return !view->buttons().empty();
    }
};

const char* kTwoUsers = R"([{"Username": "main_iron", "DisplayName": "main_iron"}, {"Username": "pker", "DisplayName": "pker"}])";
UserListing kept_two() { return {{{"main_iron", "main_iron"}, {"pker", "pker"}}, {"admin"}, true}; }

TEST(AccountListView, TheKeptListingShowsAtOnceAndStaysWhenTheLiveOneIsTheSame) {
    KeptFixture f(kept_two(), kTwoUsers);
    f.view->load_users_at_start(50);
    // No placeholder: the kept rows, dimmed, before any listing has answered.
    EXPECT_EQ(f.content.findChild<QLabel*>("placeholder"), nullptr);
    EXPECT_EQ(f.names(), (std::vector<QString>{QString::fromUtf8("\u25B6  main_iron"), QString::fromUtf8("\u25B6  pker")}));
    EXPECT_TRUE(f.view->checking());
    EXPECT_TRUE(f.all_checking(true));
    const std::vector<AccountRow*> before = {f.view->buttons()[0].data(), f.view->buttons()[1].data()};
    QTest::qWait(80);  // past the placeholder's time: it never comes over kept rows
    EXPECT_EQ(f.content.findChild<QLabel*>("placeholder"), nullptr);
    f.release.set_value();
    ASSERT_TRUE(wait_until([&] { return !f.view->checking(); }));
    // The same rows, no longer dimmed: nothing was rebuilt.
    ASSERT_EQ(f.view->buttons().size(), 2u);
    EXPECT_EQ(f.view->buttons()[0].data(), before[0]);
    EXPECT_EQ(f.view->buttons()[1].data(), before[1]);
    EXPECT_TRUE(f.all_checking(false));
    EXPECT_TRUE(f.log.toPlainText().isEmpty());
}

// An account removed since the last run: its kept row's click is held until
// the live listing answers and then refused; a still-listed account's click
// goes on. Live rows replace the kept ones, and the kept file follows them.
TEST(AccountListView, AClickBeforeTheLiveListingProceedsOnlyForAnAccountStillListed) {
    for (bool still_listed : {true, false}) {
        const std::string live = still_listed ? kTwoUsers : R"([{"Username": "main_iron", "DisplayName": "main_iron"}])";
        KeptFixture f(kept_two(), live);
        f.view->load_users_at_start();
        ASSERT_EQ(f.view->buttons().size(), 2u);
        AccountRow* pker = f.view->buttons()[1].data();
        pker->click();
        EXPECT_TRUE(f.calls.empty());  // held while the rows are checking
        f.release.set_value();
        ASSERT_TRUE(wait_until([&] { return !f.view->checking(); }));
        if (still_listed) {
            EXPECT_EQ(f.calls, std::vector<std::string>{"jagex:pker"});
            EXPECT_TRUE(f.log.toPlainText().isEmpty());
            continue;
        }
        EXPECT_TRUE(f.calls.empty());
        EXPECT_EQ(f.log.toPlainText(), "[ERROR] No account named 'pker'.\n");
        EXPECT_EQ(f.names(), std::vector<QString>{QString::fromUtf8("\u25B6  main_iron")});
        EXPECT_TRUE(f.all_checking(false));
        std::optional<UserListing> kept = read_kept_listing(f.file());
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->users, (std::vector<UserEntry>{{"main_iron", "main_iron"}}));
        EXPECT_EQ(kept->admins, AdminSet{"admin"});
    }
}

TEST(AccountListView, WithoutAKeptListingThePlaceholderComesAsBefore) {
    KeptFixture f(kept_two(), kTwoUsers);
    std::filesystem::remove(path_from_utf8(f.file()));
    f.view->load_users_at_start(0);
    ASSERT_TRUE(wait_until([&] { return f.content.findChild<QLabel*>("placeholder") != nullptr; }));
    EXPECT_EQ(f.content.findChild<QLabel*>("placeholder")->text(), "Loading accounts...");
    EXPECT_FALSE(f.view->checking());
    f.release.set_value();
    ASSERT_TRUE(wait_until([&] { return f.view->buttons().size() == 2; }));
    EXPECT_TRUE(f.all_checking(false));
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
    EXPECT_EQ(f.view->buttons().size(), 1u);
}

// The census's clients by account: a mark on each running account's row,
// the count when there are several, the ids in the tooltip; an account whose
// clients ended loses it; a rebuilt list shows what was last told.
TEST(AccountListView, RunningMarksFollowTheClients) {
    Fixture f(kUsers);
    f.view->load_users(parse_user_listing(kUsers).value(), {{"admin"}});
    f.show();
    auto row = [&](int i) { return f.rows().at(i); };
    auto shown = [&](int i) { return !row(i)->running_mark().isEmpty(); };
    auto tip = [&](int i) { return f.tooltips.at(i)(row(i)->mark_rect().center()); };
    // Rows: Main Iron, pker, skiller, rmule.
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(shown(i)) << i;
    f.view->set_running_clients({{"skiller", {4120}}, {"main_iron", {5232, 6008}}, {"stranger", {7}}});
    EXPECT_TRUE(shown(0));
    EXPECT_EQ(row(0)->running_mark(), QString::fromUtf8("\u25CF 2"));
    EXPECT_EQ(tip(0), "2 RuneLite clients running: PIDs 5232, 6008");
    // The mark sits right after the name.
    EXPECT_EQ(row(0)->mark_rect().left(), row(0)->name_rect().right() + 1);
    EXPECT_FALSE(shown(1));
    EXPECT_TRUE(shown(2));
    EXPECT_EQ(row(2)->running_mark(), QString::fromUtf8("\u25CF"));
    EXPECT_EQ(tip(2), "RuneLite running: PID 4120");
    EXPECT_FALSE(shown(3));
    f.view->set_running_clients({{"skiller", {4120}}});
    EXPECT_FALSE(shown(0));
    EXPECT_EQ(tip(0), QString()) << "an ended client's mark has no tooltip left";
    EXPECT_TRUE(shown(2));
    EXPECT_EQ(tip(2), "RuneLite running: PID 4120");
    f.view->load_users(parse_user_listing(kUsers).value(), {{"admin"}});
    QTest::qWait(20);
    EXPECT_FALSE(shown(0));
    EXPECT_TRUE(shown(2));
    EXPECT_EQ(f.view->buttons().size(), 4u);  // the mark is no control
}

}  // namespace
}  // namespace zorv
