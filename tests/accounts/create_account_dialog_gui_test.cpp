#include "accounts/create_account_dialog.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include "support/fake_runner.h"
#include "support/fake_ui.h"
#include "support/temp_dir.h"

namespace zorv {
namespace {

using test::FakeRunner;
using test::FakeUi;
using test::script_of;

class CreateDialog : public ::testing::Test {
protected:
    void SetUp() override {
        main.show();
        CreateDialogDeps d;
        d.runner = runner;
        d.ui = &ui;
        d.store = AccountTypeStore(dir.str());
        d.admins = [] { return AdminSet{"tester"}; };
        d.start_provisioning = [this](const std::string& n, const std::string& p) {
            provisioned.push_back(n + "|" + p);
            return true;
        };
        d.load_users = [this] { ++reloads; };
        d.record = &record;
        dialog = create_user(&main, std::move(d));
        name = dialog->findChild<QLineEdit*>("name_field");
        password = dialog->findChild<QLineEdit*>("password_field");
        runelite = dialog->findChild<QRadioButton*>("type_runelite");
        jagex = dialog->findChild<QRadioButton*>("type_jagex");
        create = dialog->findChild<QPushButton*>("create_button");
        ASSERT_TRUE(name && password && runelite && jagex && create);
        QApplication::processEvents();
    }
    void TearDown() override {
        if (dialog) delete dialog.data();
    }
    size_t creations() const {
        size_t n = 0;
        for (const Command& c : runner->commands) n += script_of(c).find("New-LocalUser") != std::string::npos;
        return n;
    }
    void fill(const QString& n, const QString& p) {
        name->setText(n);
        password->setText(p);
    }

    test::TempDir dir;
    QWidget main;
    bool fail_create = false;
    std::shared_ptr<FakeRunner> runner = std::make_shared<FakeRunner>([this](const Command& c) {
        if (fail_create && script_of(c).find("New-LocalUser") != std::string::npos)
            return FakeRunner::fail(1, "New-LocalUser: User Zed already exists.\r\n");
        if (script_of(c).find("'EXISTS'") != std::string::npos) return FakeRunner::ok("NOPE\r\n");
        if (script_of(c).find("Remove-LocalUser") != std::string::npos) return FakeRunner::ok("ABSENT\r\n");
        // The creation script proves its success with its own line.
        return FakeRunner::ok(script_of(c).find("New-LocalUser") != std::string::npos ? kUserCreatedLine : "");
    });
    UnfinishedSetups record{dir.str()};
    FakeUi ui;
    std::vector<std::string> provisioned;
    int reloads = 0;
    QPointer<QDialog> dialog;
    QLineEdit* name = nullptr;
    QLineEdit* password = nullptr;
    QRadioButton* runelite = nullptr;
    QRadioButton* jagex = nullptr;
    QPushButton* create = nullptr;
};

TEST_F(CreateDialog, IsAFixedModalDialogWithJagexChosenAndAMaskedPassword) {
    EXPECT_EQ(dialog->windowTitle(), "Create New Account");
    EXPECT_EQ(dialog->size(), QSize(360, 400));
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
    EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(dialog->parentWidget(), &main);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(name->echoMode(), QLineEdit::Normal);
    EXPECT_TRUE(jagex->isChecked());
    EXPECT_FALSE(runelite->isChecked());
    EXPECT_EQ(jagex->text(), "Jagex Launcher account");
    EXPECT_EQ(runelite->text(), "RuneLite Legacy account");
    EXPECT_EQ(create->text(), "Create");
    QStringList labels;
    for (QLabel* l : dialog->findChildren<QLabel*>()) labels << l->text();
    for (const char* t : {"Enter new Account name:", "Enter password:", "Account Type:"}) EXPECT_TRUE(labels.contains(t)) << t;
    EXPECT_EQ(QApplication::focusWidget(), name);
    // Top to bottom.
    EXPECT_LT(name->mapTo(dialog, QPoint()).y(), password->mapTo(dialog, QPoint()).y());
    EXPECT_LT(password->mapTo(dialog, QPoint()).y(), jagex->mapTo(dialog, QPoint()).y());
    EXPECT_LT(runelite->mapTo(dialog, QPoint()).y(), create->mapTo(dialog, QPoint()).y());
}

TEST_F(CreateDialog, ReturnInThePasswordFieldCreatesOnceTrimmedWithThePasswordAsTyped) {
    // Both texts carry outer spaces: the name must lose them, the password must keep them.
    QTest::keyClicks(name, "  Zed O'Hara ");
    QTest::keyClicks(password, " two words ");
    runelite->setChecked(true);
    QTest::keyClick(password, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(creations(), 1u);
    EXPECT_EQ(provisioned, std::vector<std::string>{"Zed O'Hara| two words "});
    // A separate store object over the same directory shows that the type reached the disk.
    EXPECT_EQ(AccountTypeStore(dir.str()).get_account_type("Zed O'Hara"), "RuneLite");
    EXPECT_EQ(reloads, 1);
    // processEvents() does not deliver deferred deletions, so they are sent explicitly before the
    // pointer is expected to be null.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
    // The success box is shown with a delay; draining the fake runs what it has queued.
    ui.drain();
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0], (test::ShownBox{"success", "Success", "Account 'Zed O'Hara' created successfully!"}));
}

TEST_F(CreateDialog, KeypadEnterOnARadioButtonSubmits) {
    fill("Zed", "pw");
    // The key goes to a radio button rather than a text field, and the untouched default choice is
    // what gets stored.
    QTest::keyClick(jagex, Qt::Key_Enter, Qt::KeypadModifier);
    QApplication::processEvents();
    EXPECT_EQ(creations(), 1u);
    EXPECT_EQ(AccountTypeStore(dir.str()).get_account_type("Zed"), "Jagex");
}

TEST_F(CreateDialog, RefusalsKeepTheDialogOpenAndRunNothing) {
    struct Case {
        const char* name;
        const char* password;
        const char* title;
    };
    // The fourth name has 21 characters, one more than the limit of 20. The last differs from the
    // administrator "tester" only in letter case.
    const Case cases[] = {
        {"", "pw", "Input Error"},
        {"Zed", "", "Input Error"},
        {"a/b", "pw", "Input Error"},
        {"abcdefghijklmnopqrstu", "pw", "Input Error"},
        {"TeStEr", "pw", "Admin Exists"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Boxes accumulate in the fake, so clearing them lets each case require exactly one.
        ui.boxes.clear();
        fill(c.name, c.password);
        QTest::mouseClick(create, Qt::LeftButton);
        QApplication::processEvents();
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].kind, "native-error");
        EXPECT_EQ(ui.boxes[0].title, c.title);
        EXPECT_TRUE(dialog && dialog->isVisible());
    }
    EXPECT_EQ(creations(), 0u);
    EXPECT_TRUE(provisioned.empty());
}

TEST_F(CreateDialog, EscapeDoesNotCloseAndAFailureKeepsTheDialogWithItsErrorBox) {
    QTest::keyClick(name, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_TRUE(dialog && dialog->isVisible());

    fail_create = true;
    fill("Zed", "hunter2");
    QTest::keyClick(name, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(dialog && dialog->isVisible());
    EXPECT_TRUE(provisioned.empty());
    auto* box = dialog->findChild<QDialog*>("error_box");
    ASSERT_NE(box, nullptr);  // on the dialog, which keeps the input grab
    EXPECT_EQ(box->windowTitle(), "Error");
    auto* text = box->findChild<QLabel*>("message");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "Failed to create Account:\nCreating the Windows user failed (exit status 1): "
                            "New-LocalUser: User Zed already exists.\n\nNothing of the account was kept.");
}

}  // namespace
}  // namespace zorv
