// The account list through the real command runner and the sandbox tool.
#include <cstdlib>

#include <QGroupBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "accounts/account_list.h"
#include "platform/text.h"
#include "app/main_window.h"
#include "e2e/e2e_sandbox.h"

namespace zorv {
namespace {

// The sandbox is a base class, so it is constructed before SetUp runs and destroyed after the
// runner and appdata members.
class SandboxE2E : public ::testing::Test, protected test::E2ESandbox {
protected:
    void SetUp() override {
        runner = std::shared_ptr<CommandRunner>(make_system_runner());
        appdata = roaming_appdata();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on to
        // build "/ZorvLauncher" from an empty folder.
        ASSERT_FALSE(appdata.empty()) << "winsim names no application-data folder";
    }
    std::shared_ptr<CommandRunner> runner;
    std::string appdata;
};

TEST_F(SandboxE2E, ListingScriptsAreAnsweredAndParsed) {
    Result<UserListing> listed = list_users(*runner);
    ASSERT_TRUE(listed.ok()) << listed.error();
    const UserListing& l = *listed;
    std::vector<std::string> names;
    for (const auto& u : l.users) names.push_back(u.Username);
    for (const char* demo : {"main_iron", "pker_alt", "skiller01", "Bank Mule"})
        EXPECT_NE(std::find(names.begin(), names.end(), demo), names.end()) << demo;
    EXPECT_EQ(std::find(names.begin(), names.end(), "Guest"), names.end());  // disabled
    ASSERT_EQ(l.admins.size(), 1u);
    // The administrator is an enabled user too; the list leaves it out later.
    bool admin_listed = false;
    for (const auto& n : names) admin_listed |= to_lower(n) == *l.admins.begin();
    EXPECT_TRUE(admin_listed);
}

TEST_F(SandboxE2E, MainWindowShowsTheDemoAccountsInBothBoxes) {
    MainWindowDeps d;
    d.appdata_dir = appdata + "/ZorvLauncher";
    d.runner = runner;
    WindowImages im;
    im.logo = QPixmap(300, 300);
    im.header = QPixmap(36, 36);
    MainWindow w(std::move(d), im);
    w.show();
    w.schedule_startup();
    QWidget* content = w.account_list().content();
    // The boxes appear while the event loop runs, and qWait keeps it running. The loop ends once
    // two boxes exist, or after 1000 waits of 10 ms, about ten seconds; the check below then
    // prints the log.
    for (int i = 0; i < 1000 && content->findChildren<QGroupBox*>().size() < 2; ++i) QTest::qWait(10);
    auto boxes = content->findChildren<QGroupBox*>();
    ASSERT_EQ(boxes.size(), 2) << w.log_box()->toPlainText().toStdString();
    auto names_in = [](QGroupBox* box) {
        std::vector<std::string> out;
        // Buttons are picked by their object name, so other buttons in a box are not counted.
        for (auto* b : box->findChildren<QPushButton*>("name")) out.push_back(b->text().toStdString());
        return out;
    };
    EXPECT_EQ(boxes[0]->title(), "Jagex Launcher Accounts");
    // Comparing whole vectors fixes the order and the marker before each name, and shows that no
    // further account, such as the administrator, is in the box.
    EXPECT_EQ(names_in(boxes[0]), (std::vector<std::string>{"\u25B6  main_iron", "\u25B6  pker_alt"}));
    EXPECT_EQ(boxes[1]->title(), "RuneLite Accounts");
    EXPECT_EQ(names_in(boxes[1]), (std::vector<std::string>{"\u2666  Bank Mule", "\u2666  skiller01"}));
    EXPECT_TRUE(w.log_box()->toPlainText().isEmpty());
}

}  // namespace
}  // namespace zorv
