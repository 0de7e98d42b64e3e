#include "ui/password_dialog.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/credentials.h"
#include "ui/dialogs_qt.h"
#include "ui/ui_port_qt.h"
#include "support/text_fits.h"

namespace zorv {
namespace {

// A shown password dialog with its parent and credentials. The QPointer turns null if the dialog
// is deleted elsewhere, so the destructor cannot delete it twice.
struct Prompt {
    QWidget parent;
    LastCredentials creds;
    PasswordPrompt p;
    QPointer<QDialog> dialog;
    explicit Prompt(const std::string& user = "skiller01") {
        p = build_password_dialog(&parent, user, creds);
        dialog = p.dialog;
        parent.show();
        p.dialog->show();
        p.field->setFocus();
        QApplication::processEvents();
    }
    // Members are destroyed in reverse order, so creds goes before parent. Deleting the dialog
    // here keeps it from outliving the creds it was built with, as it would if its parent deleted
    // it.
    ~Prompt() {
        if (dialog) delete dialog.data();
    }
};

TEST(PasswordDialog, IsAFixedModalPromptWithAMaskedFieldAndTheUsersName) {
    Prompt t;
    EXPECT_EQ(t.p.dialog->windowTitle(), "Password Required");
    EXPECT_EQ(t.p.dialog->size(), QSize(340, 180));
    EXPECT_EQ(t.p.dialog->minimumSize(), t.p.dialog->maximumSize());
    EXPECT_EQ(t.p.dialog->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(t.p.dialog->parentWidget(), &t.parent);
    EXPECT_EQ(t.p.field->echoMode(), QLineEdit::Password);
    EXPECT_EQ(t.p.field->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, t.p.field), '*');
    EXPECT_TRUE(t.p.error->text().isEmpty());
    bool found = false;
    for (auto* l : t.p.dialog->findChildren<QLabel*>())
        found |= l->text() == "Enter the password for user: skiller01";
    EXPECT_TRUE(found);
}

// Finds the prompt label by its opening words. Without such a label it returns a null string and
// leaves tip untouched.
QString prompt_text(QDialog* d, QString* tip = nullptr) {
    for (auto* l : d->findChildren<QLabel*>())
        if (l->text().startsWith("Enter the password")) {
            if (tip) *tip = l->toolTip();
            return l->text();
        }
    return {};
}

// The account's name is always readable: a longer one goes to a line of its
// own (the dialog grows in height), one too long even for that is shortened
// in its middle with the full name as tooltip.
TEST(PasswordDialog, LongNamesStayReadable) {
    {
        Prompt t("skiller01");
        EXPECT_EQ(t.p.dialog->size(), QSize(340, 180));
        EXPECT_TRUE(test::texts_fit(t.p.dialog));
    }
    {
        Prompt t("ironman_pure_alt_002");
        EXPECT_EQ(t.p.dialog->width(), 340);
        EXPECT_TRUE(test::texts_fit(t.p.dialog));
        // The text keeps its plain space and holds no newline, so a line break can come only from
        // the label's word wrap, which texts_fit() measures by height.
        EXPECT_EQ(prompt_text(t.p.dialog), "Enter the password for user: ironman_pure_alt_002");
    }
    {
        // Twenty of the widest letters: as long as the name before in characters, but too wide in
        // pixels even for a line of its own.
        Prompt t("WWWWWWWWWWWWWWWWWWWW");
        EXPECT_EQ(t.p.dialog->width(), 340);
        EXPECT_TRUE(test::texts_fit(t.p.dialog));
        QString tip;
        const QString text = prompt_text(t.p.dialog, &tip);
        EXPECT_TRUE(text.startsWith("Enter the password for user: WW")) << text.toStdString();
        EXPECT_TRUE(text.endsWith("WW")) << text.toStdString();
        EXPECT_EQ(tip, "WWWWWWWWWWWWWWWWWWWW");
        // The fixed words "Enter the password for user: " take 29 characters, so mid(29) is the
        // shortened name alone, and it must fit the dialog's 340 pixels.
        EXPECT_LE(QFontMetrics(t.p.field->font()).horizontalAdvance(text.mid(29)), 340);
    }
}

TEST(PasswordDialog, ReturnOnEmptyFieldRefusesInlineThenAccepts) {
    Prompt t;
    QTest::keyClick(t.p.field, Qt::Key_Return);
    EXPECT_EQ(t.p.error->text(), QString::fromUtf8("❌ Password required!"));
    EXPECT_TRUE(t.p.dialog->isVisible());
    EXPECT_FALSE(t.creds.get());
    EXPECT_EQ(t.p.state->handled_keys, 1);  // one press, acted on once

    // Typed into the same dialog after the refusal, which shows that the refusal leaves it usable.
    QTest::keyClicks(t.p.field, "h unter2");
    QTest::keyClick(t.p.field, Qt::Key_Enter, Qt::KeypadModifier);
    // The count covers both presses, the refused one and the accepted one; 3 would mean that one
    // press was handled twice.
    EXPECT_EQ(t.p.state->handled_keys, 2);
    ASSERT_TRUE(t.p.state->result);
    EXPECT_EQ(*t.p.state->result, "h unter2");
    EXPECT_FALSE(t.p.dialog->isVisible());
    ASSERT_TRUE(t.creds.get());
    EXPECT_EQ(t.creds.get()->user, "skiller01");
    EXPECT_EQ(t.creds.get()->password, "h unter2");
}

// Only an empty field is refused; blanks are neither trimmed nor taken for empty.
TEST(PasswordDialog, OneSpaceIsAPassword) {
    Prompt t;
    QTest::keyClick(t.p.field, Qt::Key_Space);
    QTest::mouseClick(t.p.ok, Qt::LeftButton);
    ASSERT_TRUE(t.p.state->result);
    EXPECT_EQ(*t.p.state->result, " ");
}

TEST(PasswordDialog, QuotesAndArabicComeBackUnchanged) {
    Prompt t;
    const QString pw = QString::fromUtf8("a'b\"c$d`e;f’ كلمة");
    t.p.field->setText(pw);
    // The key goes to the dialog instead of the field, so Return must work there as well.
    QTest::keyClick(t.p.dialog, Qt::Key_Return);
    ASSERT_TRUE(t.p.state->result);
    EXPECT_EQ(*t.p.state->result, pw.toStdString());
}

TEST(PasswordDialog, EscapeCancelAndCloseBoxGiveAbsentAndKeepLastCredentials) {
    for (int way = 0; way < 3; ++way) {
        Prompt t;
        // Stored beforehand so that a dismissed dialog that overwrote or cleared the credentials
        // would show.
        t.creds.set("older", "kept");
        QTest::keyClicks(t.p.field, "typed");
        if (way == 0) QTest::keyClick(t.p.field, Qt::Key_Escape);
        else if (way == 1) QTest::mouseClick(t.p.cancel, Qt::LeftButton);
        else t.p.dialog->close();
        EXPECT_FALSE(t.p.state->result) << way;
        EXPECT_FALSE(t.p.dialog->isVisible()) << way;
        EXPECT_EQ(t.creds.get()->user, "older") << way;
        EXPECT_EQ(t.creds.get()->password, "kept") << way;
    }
}

// The real blocking call, answered from inside its own event loop.
TEST(PasswordDialog, AskWaitsAndReturnsTheTypedPassword) {
    QWidget parent;
    parent.show();
    LastCredentials creds;
    bool timer_ran = false;
    // Queued before the blocking call, so it fires inside the dialog's own event loop, where the
    // dialog is the active modal widget.
    QTimer::singleShot(0, [&] {
        timer_ran = true;  // the event loop keeps running while the dialog waits
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        auto* f = d->findChild<QLineEdit*>("password_field");
        ASSERT_NE(f, nullptr);
        QTest::keyClicks(f, "pw");
        QTest::keyClick(f, Qt::Key_Return);
    });
    auto r = ask_password_dialog(&parent, "u", creds);
    EXPECT_TRUE(timer_ran);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, "pw");
    // The second dialog is closed without an answer: the result must be absent and the "pw" stored
    // by the first call must remain.
    QTimer::singleShot(0, [] {
        if (auto* d = QApplication::activeModalWidget()) d->close();
    });
    EXPECT_FALSE(ask_password_dialog(&parent, "u", creds));
    EXPECT_EQ(creds.get()->password, "pw");
}

TEST(Confirmation, OnlyYesIsTrue) {
    QWidget opener;
    opener.show();
    for (int way = 0; way < 3; ++way) {
        QDialog* d = make_modal_dialog(&opener, "Confirm Delete", 370, 150, palette::dialog);
        auto* yes = make_accept_button(d, "Yes", 12, 24, 5);
        auto* no = make_refuse_button(d, "No", 12, 24, 5);
        QTimer::singleShot(0, [=] {
            if (way == 0) yes->click();
            else if (way == 1) no->click();
            else d->close();
        });
        EXPECT_EQ(run_confirmation(d, yes, no), way == 0) << way;
    }
}

TEST(ThemedBox, ReturnsAtOnceWithTitleMessageAndIcon) {
    QWidget parent;
    for (bool success : {true, false}) {
        QPointer<QDialog> box = show_themed_box(&parent, success, "Success", "Account 'a' removed successfully!");
        ASSERT_TRUE(box);
        EXPECT_TRUE(box->isVisible());
        EXPECT_FALSE(box->isModal());
        EXPECT_EQ(box->windowTitle(), "Success");
        EXPECT_EQ(box->findChild<QLabel*>("message")->text(), "Account 'a' removed successfully!");
        QImage icon = box->findChild<QLabel*>("icon")->pixmap().toImage();
        // Samples the middle column at one eighth of the height, near the top of the disc: green
        // must exceed red for success and must not for failure.
        QColor centre_ring = icon.pixelColor(icon.width() / 2, icon.height() / 8);
        EXPECT_EQ(centre_ring.green() > centre_ring.red(), success);  // green disc vs red disc
        box->close();
        QApplication::processEvents();
        // Deferred deletions are not carried out by processEvents() when called outside a running
        // event loop, so they are sent explicitly before the pointer is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(box);
    }
}

// The box takes the keyboard when it opens; Return and keypad Enter press its
// OK, and a key goes to the box, not to the window behind it.
TEST(ThemedBox, TakesTheFocusAndReturnOrEnterPressesOk) {
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        QWidget parent;
        auto* behind = new QPushButton("behind", &parent);
        int behind_clicks = 0;
        QObject::connect(behind, &QPushButton::clicked, [&] { ++behind_clicks; });
        parent.show();
        // The button behind holds the focus first; if the box failed to take it, the key below
        // would land there and Space would raise behind_clicks.
        behind->setFocus();
        QPointer<QDialog> box = show_themed_box(&parent, true, "Success", "Account 'a' created successfully!");
        QApplication::processEvents();
        auto* ok = box->findChild<QPushButton*>("ok");
        ASSERT_TRUE(ok);
        EXPECT_TRUE(ok->hasFocus());
        EXPECT_TRUE(ok->isDefault());
        // Sent to whatever widget has the focus, as a real key press would be, and not straight to
        // OK. Keypad Enter carries the keypad modifier.
        QTest::keyClick(QApplication::focusWidget(), key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(box) << key;
        EXPECT_EQ(behind_clicks, 0);
    }
}

// A worker's native question is shown on the UI thread while the worker waits.
TEST(NativeBox, WorkerWaitsForTheUiThreadsAnswer) {
    QWidget parent;
    parent.show();
    QtUiPort ui(&parent);
    // -1 means not answered yet, 0 is No and 1 is Yes.
    std::atomic<int> answer{-1};
    // Starts at a value answer never takes, so the check for -1 fails if the timer never saw the
    // box.
    int waiting_while_shown = -2;
    QString shown_text;
    // The box runs its own event loop; answer it from a timer inside that loop.
    QTimer poll;
    // Polls because the box appears only once the worker's request has reached this thread; ticks
    // before that find no message box and return.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        poll.stop();
        shown_text = box->text();
        // Read before the click, as the click is what lets the worker go on.
        waiting_while_shown = answer.load();
        box->button(QMessageBox::Yes)->click();
    });
    poll.start(10);
    std::thread worker([&] { answer = ui.ask_yes_no("Question", "Go on?") ? 1 : 0; });
    // Runs this thread's event loop for up to 500 waits of 10 ms, about 5 seconds. Joining first
    // would block the very thread the worker waits for.
    for (int i = 0; i < 500 && answer.load() == -1; ++i) QTest::qWait(10);
    EXPECT_EQ(shown_text, "Go on?");
    EXPECT_EQ(waiting_while_shown, -1);  // the worker was still waiting
    worker.join();
    EXPECT_EQ(answer.load(), 1);
}

}  // namespace
}  // namespace zorv
