#include "accounts/rename_account_dialog.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "accounts/account_list.h"
#include "support/fake_runner.h"
#include "support/fake_ui.h"
#include "support/temp_dir.h"

namespace zorv {
namespace {

using test::FakeRunner;
using test::FakeUi;
using test::script_of;

class RenameDialog : public ::testing::Test {
protected:
    void SetUp() override {
        main.show();
        dialog = rename_user_inline(&main, runner, ui, AccountTypeStore(dir.str()), "Bob", [this] { ++reloads; });
        field = dialog->findChild<QLineEdit*>("rename_field");
        button = dialog->findChild<QPushButton*>("rename_button");
        // A widget with another object name is not found, and a fatal failure in SetUp keeps the
        // test body from running on null pointers.
        ASSERT_TRUE(field && button);
        QApplication::processEvents();
    }
    // The QPointer turns null if the dialog is already gone. One that is left must go here: main
    // is destroyed after ui and runner, and would delete its child dialog only then.
    void TearDown() override {
        if (dialog) delete dialog.data();
    }
    bool renamed() const {
        for (const Command& c : runner.commands)
            if (script_of(c).find("Rename-LocalUser") != std::string::npos) return true;
        return false;
    }

    test::TempDir dir;
    QWidget main;
    FakeRunner runner{[](const Command& c) {
        const std::string s = script_of(c);
        if (s == admin_members_script()) return FakeRunner::ok("\"Admin\"");
        if (s.find("EXISTS") != std::string::npos) return FakeRunner::ok("NOPE\r\n");
        return FakeRunner::ok("OK\r\n");
    }};
    FakeUi ui;
    int reloads = 0;
    QPointer<QDialog> dialog;
    QLineEdit* field = nullptr;
    QPushButton* button = nullptr;
};

TEST_F(RenameDialog, IsAFixedModalDialogWithAnEmptyField) {
    EXPECT_EQ(dialog->windowTitle(), "Rename Account");
    EXPECT_EQ(dialog->size(), QSize(360, 180));
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
    EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(dialog->parentWidget(), &main);
    EXPECT_TRUE(field->text().isEmpty());
    bool prompt = false;
    for (QLabel* l : dialog->findChildren<QLabel*>()) prompt |= l->text() == "Rename 'Bob' to:";
    EXPECT_TRUE(prompt);
}

// A plain QDialog presses its default button on Return and closes on Escape, so both have to be
// held off. Qt reports the keypad's Enter as a key of its own.
TEST_F(RenameDialog, ReturnAndEscapeDoNothing) {
    QTest::keyClicks(field, "Ali");
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(field, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_TRUE(dialog && dialog->isVisible());
    EXPECT_TRUE(runner.commands.empty());
    EXPECT_EQ(field->text(), "Ali");
}

TEST_F(RenameDialog, ARefusalKeepsTheDialogWithItsBoxOnTop) {
    // Trimmed and compared without letter case, this is still "Bob".
    QTest::keyClicks(field, " bob ");
    button->click();
    QApplication::processEvents();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    QDialog* box = dialog->findChild<QDialog*>("error_box");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->windowTitle(), "No Change");
    EXPECT_FALSE(renamed());
    EXPECT_EQ(reloads, 0);
}

TEST_F(RenameDialog, ClickingRenameRenamesClosesAndReloads) {
    QTest::keyClicks(field, "Ali");
    QTest::mouseClick(button, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(renamed());
    EXPECT_FALSE(dialog && dialog->isVisible());
    EXPECT_EQ(reloads, 1);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].msg, "Account renamed:\nBob \u2192 Ali");
}

}  // namespace
}  // namespace zorv
