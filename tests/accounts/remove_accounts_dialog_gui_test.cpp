#include "accounts/remove_accounts_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <future>

#include <gtest/gtest.h>

#include "accounts/account_list.h"
#include "support/fake_runner.h"
#include "support/fake_ui.h"
#include "support/text_fits.h"

namespace zorv {
namespace {

using test::FakeRunner;
using test::FakeUi;
using test::script_of;

// The listing gives names (and the administrator "Admin"); removals of the
// names in `failing` fail.
struct Sandbox {
    // JSON text returned as the output of the user listing.
    std::string listing;
    std::vector<std::string> failing;
    // Scripts are recognised by comparing them with the text the production builders generate. The
    // lambda captures this object's address, so a Sandbox must stay where it was constructed.
    FakeRunner runner{[this](const Command& c) {
        const std::string s = script_of(c);
        if (s == list_user_names_script()) return FakeRunner::ok(listing);
        // Once the JSON escapes are read, this is ZORV-PC\Admin: a single string rather than an
        // array, with the machine name in front.
        if (s == admin_members_script()) return FakeRunner::ok("\"ZORV-PC\\\\Admin\"");
        for (const std::string& f : failing)
            if (s == remove_local_user_script(f)) return FakeRunner::fail(1);
        return FakeRunner::ok("");
    }};
    // Lists removal attempts in the order they ran, failed ones included. Only the names in the
    // inner list are recognised, so a test using another name has to add it there.
    std::vector<std::string> removed() const {
        std::vector<std::string> out;
        for (const Command& c : runner.commands)
            for (const char* n : {"Admin", "a", "b", "c", "d"})
                if (script_of(c) == remove_local_user_script(n)) out.push_back(n);
        return out;
    }
};

class RemoveDialog : public ::testing::Test {
protected:
    // Fills the sandbox first, because remove_user reads the listing while it opens the dialog.
    // The assertions here leave only this helper on failure, not the calling test.
    void open(std::string listing, std::vector<std::string> failing = {}) {
        sandbox.listing = std::move(listing);
        sandbox.failing = std::move(failing);
        main.show();
        dialog = remove_user(&main, sandbox.runner, ui, [this] { ++reloads; }, confirmations());
        ASSERT_TRUE(dialog);
        list = dialog->findChild<QListWidget*>("remove_list");
        multi = dialog->findChild<QCheckBox*>("remove_multiple");
        remove = dialog->findChild<QPushButton*>("remove_confirm");
        ASSERT_TRUE(list && multi && remove);
        QApplication::processEvents();
    }
    void TearDown() override {
        // Removes the dialog before the fixture members that its callbacks and list refer to are
        // destroyed.
        if (dialog) delete dialog.data();
    }
    // Takes the place of the modal questions, which would block the test. `answer` is read when
    // the question is asked, so a test may change it after open().
    RemovalConfirmations confirmations() {
        return {[this](const std::string& n) { asked_one.push_back(n); return answer; },
                [this](const std::vector<std::string>& n) { asked_many.push_back(n); return answer; }};
    }
    // Goes by row number, so the result is ascending whatever the order of the clicks.
    std::vector<int> selected_rows() const {
        std::vector<int> rows;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->isSelected()) rows.push_back(i);
        return rows;
    }
    // Item rectangles are in viewport coordinates, so the click is sent to the viewport and not to
    // the list widget.
    void click_row(int row, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QRect r = list->visualItemRect(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, mods, r.center());
    }

    QWidget main;
    Sandbox sandbox;
    FakeUi ui;
    int reloads = 0;
    bool answer = true;
    std::vector<std::string> asked_one;
    std::vector<std::vector<std::string>> asked_many;
    QPointer<QDialog> dialog;
    QListWidget* list = nullptr;
    QCheckBox* multi = nullptr;
    QPushButton* remove = nullptr;
};

TEST_F(RemoveDialog, OpensWithTheNonAdministratorsAndTheFirstRowSelected) {
    // "admin" is dropped although the administrator is reported as ZORV-PC\Admin: neither the
    // machine prefix nor the letter case prevents the match. That leaves three rows.
    open("[\"admin\", \"a\", \"b\", \"c\"]");
    EXPECT_EQ(dialog->windowTitle(), "Remove Account");
    EXPECT_EQ(dialog->size(), QSize(410, 390));
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
    EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(dialog->parentWidget(), &main);
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(0)->text(), "a");
    EXPECT_EQ(selected_rows(), (std::vector<int>{0}));
    EXPECT_FALSE(multi->isChecked());
    EXPECT_EQ(multi->text(), "Remove multiple accounts (Ctrl/Shift)");
}

// With the box off, a click that would select two rows ends with just the one further down the
// list.
TEST_F(RemoveDialog, WithTheBoxOffCtrlClickKeepsTheLowerRow) {
    open("[\"a\", \"b\", \"c\", \"d\"]");
    // Row 0 is selected on opening; adding row 2 leaves only row 2.
    click_row(2, Qt::ControlModifier);
    EXPECT_EQ(selected_rows(), (std::vector<int>{2}));
    click_row(1, Qt::ControlModifier);  // above the selected one: the lower stays
    EXPECT_EQ(selected_rows(), (std::vector<int>{2}));
    // Extending the selection downwards keeps its last row, 3.
    click_row(3, Qt::ShiftModifier);
    EXPECT_EQ(selected_rows(), (std::vector<int>{3}));
}

TEST_F(RemoveDialog, UntickingLeavesSeveralHighlightedButRemovesOnlyTheFirst) {
    open("[\"a\", \"b\", \"c\", \"d\"]");
    multi->click();
    // Ctrl adds to row 0, which was selected on opening, giving rows 0, 1 and 3.
    click_row(1, Qt::ControlModifier);
    click_row(3, Qt::ControlModifier);
    EXPECT_EQ(selected_rows(), (std::vector<int>{0, 1, 3}));
    multi->click();
    EXPECT_EQ(selected_rows(), (std::vector<int>{0, 1, 3}));  // still highlighted
    remove->click();
    // Three rows are highlighted, but with the box off the single question is asked, and only for
    // the topmost row.
    EXPECT_EQ(asked_one, (std::vector<std::string>{"a"}));
    EXPECT_TRUE(asked_many.empty());
    EXPECT_EQ(sandbox.removed(), (std::vector<std::string>{"a"}));
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].msg, "Account 'a' removed successfully!");
    QApplication::processEvents();
    EXPECT_FALSE(dialog && dialog->isVisible());
    EXPECT_EQ(reloads, 1);
}

TEST_F(RemoveDialog, SeveralAtOnceAfterTheMultipleConfirmation) {
    open("[\"a\", \"b\", \"c\", \"d\"]");
    multi->click();
    // Shift extends from row 0, selected on opening, to row 2, which makes three names.
    click_row(2, Qt::ShiftModifier);
    remove->click();
    ASSERT_EQ(asked_many.size(), 1u);
    EXPECT_EQ(asked_many[0], (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(sandbox.removed(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(ui.boxes.back().msg, "\u2705 Removed 3 accounts successfully!");
    EXPECT_EQ(reloads, 1);
}

TEST_F(RemoveDialog, PartialFailureReportsTheFailedNamesAndKeepsTheDialog) {
    open("[\"a\", \"b\", \"c\"]", {"b"});
    multi->click();
    click_row(1, Qt::ControlModifier);
    click_row(2, Qt::ControlModifier);
    remove->click();
    // The removal of "c" is still attempted after "b" has failed; one failure does not end the
    // run.
    EXPECT_EQ(sandbox.removed(), (std::vector<std::string>{"a", "b", "c"}));
    QApplication::processEvents();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(list->count(), 3);  // not refreshed
    // Neither a reload nor a success box follows, even though "a" and "c" were removed.
    EXPECT_EQ(reloads, 0);
    EXPECT_TRUE(ui.boxes.empty());
    // The error box belongs to the dialog, whose grab would block any other.
    QDialog* box = dialog->findChild<QDialog*>("error_box");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->windowTitle(), "Error");
    EXPECT_EQ(box->findChild<QLabel*>("message")->text(), "Failed to remove:\nb");
}

TEST_F(RemoveDialog, ReturnActsAsRemoveAndEscapeDoesNothing) {
    open("[\"a\", \"b\"]");
    // Declining each question keeps the dialog open, so several keys can be tried in one test.
    answer = false;
    // Moves the selection from "a" to "b", so the name asked about later proves that Return uses
    // the current row.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(asked_one.empty());
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(asked_one, (std::vector<std::string>{"b"}));
    // Keypad Enter has to work from the checkbox as well, not just from the list. The question is
    // asked a second time.
    QTest::keyClick(multi, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(asked_one.size(), 2u);
    EXPECT_TRUE(dialog->isVisible());  // not confirmed: back to the dialog
    EXPECT_TRUE(sandbox.removed().empty());
}

TEST_F(RemoveDialog, NothingSelectedDoesNothing) {
    open("[\"a\", \"b\"]");
    // Undoes the automatic selection of the first row; without this, the click would ask about
    // "a".
    list->clearSelection();
    remove->click();
    EXPECT_TRUE(asked_one.empty());
    EXPECT_TRUE(asked_many.empty());
}

// If the administrators are unknown they cannot be left out of the list, so no dialog is offered
// even though the user listing succeeded.
TEST(RemoveUser, NoDialogWhenTheAdministratorsCannotBeRead) {
    FakeRunner runner([](const Command& c) {
        if (script_of(c) == list_user_names_script()) return FakeRunner::ok("[\"Admin\", \"a\"]");
        // The error output has two lines; the message expected below keeps the first and drops the
        // position line.
        return FakeRunner::fail(1, "Get-LocalGroupMember : denied\r\nAt line:1 char:1");
    });
    FakeUi ui;
    QWidget main;
    EXPECT_EQ(remove_user(&main, runner, ui, [] {}), nullptr);
    // Checks that no half-built dialog stays behind as a child of the main window.
    EXPECT_TRUE(main.findChildren<QDialog*>().isEmpty());
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].msg,
              "Failed to load users: the administrator listing failed (exit status 1): Get-LocalGroupMember : denied");
}

// Runs fn on the confirmation once it is up, from inside its wait.
void when_modal(std::function<void(QWidget*)> fn) {
    // The timer fires in the event loop that the modal box runs, so this must be called before the
    // box is opened. `fn` is copied because when_modal has returned by then. References captured
    // by the tests stay valid, since the test is still waiting inside the confirmation call.
    QTimer::singleShot(0, [fn] {
        QWidget* w = QApplication::activeModalWidget();
        // If no modal window is up, the assertion leaves this callback and `fn` does not run.
        ASSERT_TRUE(w);
        fn(w);
    });
}

// Gives null for an unknown name, and the callers use the result unchecked.
QPushButton* button(QWidget* w, const char* name) { return w->findChild<QPushButton*>(name); }

// Seven names exceed the six that are listed, so a seventh line gives the remainder: 7 - 6 = 1.
TEST(Confirmations, SevenNamesShowSixBulletsAndOneMore) {
    QWidget parent;
    parent.show();
    QString bullets, heading;
    when_modal([&](QWidget* w) {
        // 420 x 220, taller where the seven lines need it; nothing cut off.
        EXPECT_EQ(w->width(), 420);
        EXPECT_GE(w->height(), 220);
        EXPECT_TRUE(test::texts_fit(w));
        EXPECT_EQ(w->windowTitle(), "Confirm Delete");
        bullets = w->findChild<QLabel*>("bullets")->text();
        for (QLabel* l : w->findChildren<QLabel*>())
            if (l->text().startsWith("Are you sure")) heading = l->text();
        // Answers the box; without an answer the confirmation call below would not return.
        button(w, "yes")->click();
    });
    EXPECT_TRUE(confirm_multi(&parent, {"a", "b", "c", "d", "e", "f", "g"}));
    EXPECT_EQ(heading, "Are you sure you want to remove 7 accounts?");
    EXPECT_EQ(bullets, QString::fromUtf8("• a\n• b\n• c\n• d\n• e\n• f\n... +1 more"));
}

TEST(Confirmations, SixShortNamesKeepTheGivenSize) {
    QWidget parent;
    parent.show();
    when_modal([&](QWidget* w) {
        // Five names stay within the list limit, so there is no remainder line and the box keeps
        // its basic height.
        EXPECT_EQ(w->size(), QSize(420, 220));
        EXPECT_TRUE(test::texts_fit(w));
        button(w, "no")->click();
    });
    EXPECT_FALSE(confirm_multi(&parent, {"a", "b", "c", "d", "e"}));
    // Each queued action serves one box, so it is queued again for the next.
    when_modal([&](QWidget* w) {
        EXPECT_EQ(w->size(), QSize(370, 150));
        EXPECT_TRUE(test::texts_fit(w));
        button(w, "no")->click();
    });
    EXPECT_FALSE(custom_confirm_delete(&parent, "skiller01"));
}

// A name too long for its line is shortened in its middle, the question
// stays whole and the full name is the tooltip.
TEST(Confirmations, LongNamesAreShortenedInTheMiddleNeverTheQuestion) {
    QWidget parent;
    parent.show();
    // Twenty of the widest letters: too wide for the line, although the name is within the length
    // limit for accounts.
    const std::string wide = "WWWWWWWWWWWWWWWWWWWW";
    QString text, tip;
    when_modal([&](QWidget* w) {
        EXPECT_EQ(w->width(), 370);
        EXPECT_TRUE(test::texts_fit(w));
        for (QLabel* l : w->findChildren<QLabel*>())
            if (l->text().startsWith("Are you sure")) {
                text = l->text();
                tip = l->toolTip();
            }
        button(w, "yes")->click();
    });
    EXPECT_TRUE(custom_confirm_delete(&parent, wide));
    // The start and end checks together show that the cut falls inside the name: letters remain on
    // both sides, and so do the closing quote and question mark.
    EXPECT_TRUE(text.startsWith("Are you sure you want to remove\nAccount 'WW")) << text.toStdString();
    EXPECT_TRUE(text.endsWith("WW'?")) << text.toStdString();
    EXPECT_TRUE(text.contains(QChar(0x2026)));
    EXPECT_EQ(tip, QString::fromStdString(wide));

    QString bullets;
    when_modal([&](QWidget* w) {
        EXPECT_EQ(w->width(), 420);
        EXPECT_TRUE(test::texts_fit(w));
        bullets = w->findChild<QLabel*>("bullets")->text();
        button(w, "yes")->click();
    });
    // The doubled name has 40 letters, enough to overflow the wider box too; the short name after
    // it must stay untouched.
    EXPECT_TRUE(confirm_multi(&parent, {wide + wide, "b"}));
    EXPECT_TRUE(bullets.startsWith(QString::fromUtf8("• WW"))) << bullets.toStdString();
    EXPECT_TRUE(bullets.contains(QChar(0x2026)));
    EXPECT_TRUE(bullets.endsWith(QString::fromUtf8("\n• b")));
}

// Closing the window presses neither button, yet the caller must still get an answer, and for a
// deletion it has to be no.
TEST(Confirmations, TitleBarCloseCountsAsNo) {
    QWidget parent;
    parent.show();
    when_modal([](QWidget* w) { w->close(); });
    EXPECT_FALSE(custom_confirm_delete(&parent, "a"));
    when_modal([](QWidget* w) { w->close(); });
    EXPECT_FALSE(confirm_multi(&parent, {"a", "b"}));
}

TEST(Confirmations, SingleHasNoKeysAndAnswersItsButtons) {
    QWidget parent;
    parent.show();
    QString text;
    when_modal([&](QWidget* w) {
        EXPECT_EQ(w->size(), QSize(370, 150));
        // Keeps the text of the last label found, so the comparison below relies on the question
        // being that label.
        for (QLabel* l : w->findChildren<QLabel*>()) text = l->text();
        // Neither key may answer the single confirmation, even with Return sent straight to the
        // yes button. The box must still be visible before the real click.
        QTest::keyClick(w, Qt::Key_Escape);
        QTest::keyClick(button(w, "yes"), Qt::Key_Return);
        EXPECT_TRUE(w->isVisible());
        button(w, "yes")->click();
    });
    EXPECT_TRUE(custom_confirm_delete(&parent, "O'Brien"));
    EXPECT_EQ(text, "Are you sure you want to remove\nAccount 'O'Brien'?");
    when_modal([](QWidget* w) { button(w, "no")->click(); });
    EXPECT_FALSE(custom_confirm_delete(&parent, "a"));
}

// Unlike the single confirmation, this one accepts Return as yes and Escape as no.
TEST(Confirmations, MultipleAnswersReturnAndEscape) {
    QWidget parent;
    parent.show();
    when_modal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); });
    EXPECT_TRUE(confirm_multi(&parent, {"a", "b"}));
    // Escape is sent to the yes button to show that the key decides, not the button that receives
    // it.
    when_modal([](QWidget* w) { QTest::keyClick(button(w, "yes"), Qt::Key_Escape); });
    EXPECT_FALSE(confirm_multi(&parent, {"a", "b"}));
}

// Opened from the latest listing: the dialog is there before any command
// has answered; the fresh listing then sets its names, and a "REMOVE" made
// before it waits for it and removes what is still selected.
TEST_F(RemoveDialog, FromTheLatestListingItOpensAtOnceAndFollowsTheFreshOne) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    sandbox.listing = "[\"a\", \"b\", \"c\"]";
    FakeRunner gated([&, released](const Command& c) {
        if (script_of(c) == list_user_names_script()) released.wait();
        return FakeRunner::ok(script_of(c) == list_user_names_script() ? sandbox.listing
                              : script_of(c) == admin_members_script() ? "\"ZORV-PC\\\\Admin\""
                                                                        : "");
    });
    answer = false;
    main.show();
    dialog = remove_user_from_latest(&main, gated, ui, {"a", "gone"}, [this] { ++reloads; }, confirmations());
    ASSERT_TRUE(dialog);
    list = dialog->findChild<QListWidget*>("remove_list");
    remove = dialog->findChild<QPushButton*>("remove_confirm");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(1)->text(), "gone");
    remove->click();  // before the fresh listing: it waits
    EXPECT_TRUE(asked_one.empty());
    release.set_value();
    for (int i = 0; i < 500 && asked_one.empty(); ++i) QTest::qWait(10);
    // The waiting click asked about what was selected, now among the fresh names.
    EXPECT_EQ(asked_one, (std::vector<std::string>{"a"}));
    ASSERT_TRUE(dialog);
    std::vector<std::string> shown;
    for (int i = 0; i < list->count(); ++i) shown.push_back(list->item(i)->text().toStdString());
    EXPECT_EQ(shown, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(selected_rows(), (std::vector<int>{0}));
    for (const Command& c : gated.commands) EXPECT_NE(script_of(c), remove_local_user_script("a"));  // answered "No"
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(RemoveDialog, FromTheLatestListingAFreshListingThatFailsClosesTheDialog) {
    FakeRunner broken([](const Command&) { return FakeRunner::fail(1, "Access denied"); });
    main.show();
    dialog = remove_user_from_latest(&main, broken, ui, {"a"}, [this] { ++reloads; }, confirmations());
    ASSERT_TRUE(dialog);
    for (int i = 0; i < 500 && ui.boxes.empty(); ++i) QTest::qWait(10);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].title, "Error");
    EXPECT_EQ(ui.boxes[0].msg.rfind("Failed to load users: Get-LocalUser failed (exit status 1)", 0), 0u) << ui.boxes[0].msg;
    QApplication::processEvents();
    EXPECT_FALSE(dialog && dialog->isVisible());
    EXPECT_TRUE(asked_one.empty());
}

}  // namespace
}  // namespace zorv
