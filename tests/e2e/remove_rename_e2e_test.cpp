// Removing and renaming accounts through the real command runner and the
// sandbox tool, with the main window's list refreshed afterwards.
#include <algorithm>
#include <cstdlib>
#include <map>

#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "accounts/remove_accounts_dialog.h"
#include "accounts/rename_account_dialog.h"
#include "accounts/sign_in_hiding.h"
#include "launch/provisioning.h"
#include "launch/runelite_launch.h"
#include "app/main_window.h"
#include "e2e/e2e_sandbox.h"

namespace zorv {
namespace {

using json = nlohmann::ordered_json;

// Works the removal and rename dialogs with simulated keys and clicks on top of a shown main
// window, then compares the outcome in three places: the sandbox's state, the account type store
// and the window's own list. The tests that change accounts count finished list builds through a
// hook and hand reload() to the dialog as its callback; listed() waits for that count to move
// before it reads the rows. A third test makes the administrator listing fail and expects an error
// box in place of the dialog.
class AccountChangesE2E : public ::testing::Test, protected test::E2ESandbox {
protected:
    void SetUp() override {
        // Shared because the window's dependencies hold the same runner as the tests.
        runner = std::shared_ptr<CommandRunner>(make_system_runner());
        appdata = roaming_appdata() + "/ZorvLauncher";
        MainWindowDeps d;
        d.appdata_dir = appdata;
        d.runner = runner;
        WindowImages im;
        im.logo = QPixmap(300, 300);
        im.header = QPixmap(36, 36);
        window = std::make_unique<MainWindow>(std::move(d), im);
        window->show();
    }
    // winsim's output; a failure fails the test.
    std::string winsim(const std::vector<std::string>& args) {
        // This method hides the base's function of the same name, so the call has to be qualified
        // or it would call itself without end.
        CommandResult r = E2ESandbox::winsim(args);
        EXPECT_TRUE(r.ok()) << r.failure_text() << r.err;
        return r.out;
    }
    json state() { return json::parse(winsim({"state"})); }
    std::vector<std::string> user_names() {
        std::vector<std::string> out;
        const json m = state();
        for (const json& u : m["users"]) out.push_back(u["name"]);
        return out;
    }
    // A registry key that is absent counts as not hidden: indexing the temporary state gives null,
    // and contains() is false on null.
    bool hidden(const std::string& name) { return state()["registry"][kSignInHidingKey].contains(name); }
    // The list's names per box once a load has finished.
    std::map<std::string, std::vector<std::string>> listed() {
        QWidget* content = window->account_list().content();
        // The count is taken on entry, so only a load that finishes after this call ends the wait.
        // The test must have set the hook and a load must still be on its way.
        int loads = built;
        // qWait keeps the event loop running so the load can finish. After 1000 rounds of 10 ms,
        // about ten seconds, the rows are read as they are.
        for (int i = 0; i < 1000 && built == loads; ++i) QTest::qWait(10);
        std::map<std::string, std::vector<std::string>> out;
        // A box without name buttons gets no entry, so looking up its title in the result gives an
        // empty list.
        for (QGroupBox* box : content->findChildren<QGroupBox*>())
            for (auto* b : box->findChildren<QPushButton*>("name")) out[box->title().toStdString()].push_back(b->text().toStdString());
        return out;
    }
    void reload() { window->account_list().load_users(); }

    std::shared_ptr<CommandRunner> runner;
    std::string appdata;
    // Declared after the runner and so destroyed before it; the sandbox in the base class outlives
    // both.
    std::unique_ptr<MainWindow> window;
    // Moves only in tests that pass a counting callback to set_on_rows_built; without one,
    // listed() waits its full time.
    int built = 0;
};

TEST_F(AccountChangesE2E, RemovalWithTheKeyboardRemovesTheUserAndItsHidingValue) {
    window->account_list().set_on_rows_built([this] { ++built; });
    bool confirmed = false;
    // Agrees to whatever name it is asked about and records whether that was pker_alt, so a wrong
    // row shows up as a failed check below.
    RemovalConfirmations yes{[&](const std::string& n) { confirmed = n == "pker_alt"; return true; }, {}};
    QDialog* d = remove_user(window.get(), *runner, window->ui(), [this] { reload(); }, yes);
    ASSERT_TRUE(d);
    auto* list = d->findChild<QListWidget*>("remove_list");
    std::vector<std::string> offered;
    for (int i = 0; i < list->count(); ++i) offered.push_back(list->item(i)->text().toStdString());
    // The sandbox's administrator, tester, is not among the names offered. The order matters as
    // well, since the keys below pick a row by position.
    EXPECT_EQ(offered, (std::vector<std::string>{"Bank Mule", "main_iron", "pker_alt", "skiller01"}));
    // From the first row, Bank Mule, two Downs pass main_iron and stop on pker_alt; Return then
    // starts the removal.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_TRUE(confirmed);

    std::vector<std::string> users = user_names();
    EXPECT_EQ(std::find(users.begin(), users.end(), "pker_alt"), users.end());
    EXPECT_FALSE(hidden("pker_alt"));
    // Another account's hiding value has to survive, so clearing the whole key would fail here.
    EXPECT_TRUE(hidden("main_iron"));
    EXPECT_EQ(AccountTypeStore(appdata).get_account_type("pker_alt"), "Jagex");
    // Button texts carry a marker and two blanks before the name, and the marker differs between
    // the Jagex and RuneLite boxes.
    EXPECT_EQ(listed()["Jagex Launcher Accounts"], (std::vector<std::string>{"\u25B6  main_iron"}));
}

TEST_F(AccountChangesE2E, NoRemovalDialogWhileTheAdministratorsCannotBeListed) {
    winsim({"fault", "set", "admin-listing"});
    EXPECT_EQ(remove_user(window.get(), *runner, window->ui(), [] {}), nullptr);
    // The box is still open after remove_user has returned, which is why it can be found as a
    // child of the window.
    QDialog* box = window->findChild<QDialog*>("error_box");
    ASSERT_TRUE(box);
    std::string msg = box->findChild<QLabel*>("message")->text().toStdString();
    // PowerShell's first error line: Get-LocalGroupMember's, or (real
    // PowerShell, whose script then asks the WinNT provider) the provider's.
    EXPECT_EQ(msg.rfind("Failed to load users: the administrator listing failed (exit status 1): ", 0), 0u) << msg;
    EXPECT_NE(msg.find("Failed to compare two elements in the array."), std::string::npos) << msg;
    EXPECT_EQ(window->findChild<QListWidget*>("remove_list"), nullptr);
    winsim({"fault", "clear"});
}

TEST_F(AccountChangesE2E, RenameMovesNameHidingValueAndTypeAndKeepsTheProfile) {
    window->account_list().set_on_rows_built([this] { ++built; });
    const json before = state();
    // The rename changes the name but not the SID, so the SID taken beforehand is what finds the
    // same user and profile afterwards.
    std::string sid;
    for (const json& u : before["users"])
        if (u["name"] == "skiller01") sid = u["sid"].get<std::string>();
    QDialog* d = rename_user_inline(window.get(), *runner, window->ui(), AccountTypeStore(appdata), "skiller01",
                                    [this] { reload(); });
    // Typed with a blank on each side; the checks below expect the name without them.
    QTest::keyClicks(d->findChild<QLineEdit*>("rename_field"), " skiller02 ");
    QTest::mouseClick(d->findChild<QPushButton*>("rename_button"), Qt::LeftButton);

    const json after = state();
    // Stays false when no user has the old SID, so deleting and recreating the user would not pass
    // as a rename.
    bool renamed = false;
    for (const json& u : after["users"])
        if (u["sid"] == sid) renamed = u["name"] == "skiller02" && u["full_name"] == "skiller02";
    EXPECT_TRUE(renamed);
    EXPECT_FALSE(hidden("skiller01"));
    EXPECT_TRUE(hidden("skiller02"));
    EXPECT_EQ(AccountTypeStore(appdata).get_account_type("skiller02"), "RuneLite");
    bool profile_kept = false;
    // The profile must keep its SID and its old path: the account is now skiller02, its folder
    // still C:\Users\skiller01.
    for (const json& p : after["profiles"]) profile_kept |= p["sid"] == sid && p["path"] == "C:\\Users\\skiller01";
    EXPECT_TRUE(profile_kept);
    EXPECT_EQ(listed()["RuneLite Accounts"], (std::vector<std::string>{"\u2666  Bank Mule", "\u2666  skiller02"}));

    // The renamed account still launches: its RuneLite sits in the folder it
    // kept, which only the profile lookup knows.
    CommandResult formed = runner->run(runelite_launch_command("skiller02", "demo123", runelite_candidates("skiller02")));
    // Candidates formed from the new name alone miss the kept folder, and the command ends with 2
    // and starts no client.
    EXPECT_EQ(formed.exit_code, 2) << formed.out << formed.err;
    const std::string home = user_home_dir(*runner, "skiller02");
    EXPECT_EQ(home, "C:\\Users\\skiller01");
    // The same command as before except for the looked-up home folder, so that argument alone
    // turns the exit code 2 into a launch.
    CommandResult r =
        runner->run(runelite_launch_command("skiller02", "demo123", runelite_candidates("skiller02", home)));
    ASSERT_TRUE(r.ok()) << r.failure_text() << r.out << r.err;
    const long long pid = parse_launch_pid(r.out);
    ASSERT_GT(pid, 0) << r.out;
    // The fixture has no TearDown, so the client is ended here while its sandbox still exists.
    winsim({"taskkill", "/PID", std::to_string(pid), "/F"});
}

}  // namespace
}  // namespace zorv
