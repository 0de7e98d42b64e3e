// The guard and the exit clean-up through the real runner and the sandbox:
// stand-in clients are real processes, tasklist and taskkill are winsim's.
#include <cstdlib>
#include <optional>

#include <QTest>

#include <gtest/gtest.h>

#include "accounts/rename_account.h"
#include "guard/exit_cleanup.h"
#include "support/packaged_assets.h"
#include "guard/guard_loop.h"
#include "platform/http_post.h"
#include "app/feature_deps.h"
#include "app/main_window.h"
#include "support/fake_ui.h"
#include "support/scaled_clock.h"
#include "e2e/e2e_sandbox.h"
#include "support/tiny_http_server.h"

namespace zorv {
namespace {

class GuardE2E : public ::testing::Test, protected test::E2ESandbox {
protected:
    void SetUp() override {
        runner = std::shared_ptr<CommandRunner>(make_system_runner());
        appdata = roaming_appdata();
        ASSERT_FALSE(appdata.empty()) << "winsim names no application-data folder";
        appdata_env.emplace("APPDATA", appdata);
    }
    void TearDown() override { winsim({"reset"}); }

    Pid start(const std::string& user) {
        CommandResult r = winsim({"client", "start", "--user", user, "--image", "RuneLite.exe"});
        EXPECT_TRUE(r.ok()) << r.err;
        return r.ok() ? std::stoll(r.out) : 0;
    }
    std::vector<Pid> clients(const std::string& user) { return ProcessCensus(*runner).list_runelite_pids_for_user(user); }
    // Waits (real time) until the account has n clients.
    std::vector<Pid> wait_for_clients(const std::string& user, size_t n, int seconds) {
        std::vector<Pid> now = clients(user);
        for (int i = 0; i < seconds * 20 && now.size() != n; ++i) {
            QTest::qWait(50);
            now = clients(user);
        }
        return now;
    }

    test::ScopedEnv no_display{"DISPLAY", nullptr};  // windowless stand-ins
    std::shared_ptr<CommandRunner> runner;
    std::string appdata;
    std::optional<test::ScopedEnv> appdata_env;
};

TEST_F(GuardE2E, TheStartUpScanAndRealTicksLeaveOneClientAndOneAlert) {
    test::TinyServer webhook(true);
    ASSERT_NE(webhook.port(), 0);
    Pid a = start("skiller01");
    Pid b = start("skiller01");
    ASSERT_EQ(clients("skiller01").size(), 2u);
    test::ScaledClock clock(10);  // the guard's 5-second ticks take half a second
    {
        GuardSystem guards(runner, clock, "http://127.0.0.1:" + std::to_string(webhook.port()) + "/api/webhooks/1/t",
                           [](const std::string& url, const std::string& body, double timeout_s) {
                               post_json(url, body, timeout_s);
                           });
        guards.guard.bootstrap_runelite_guards();
        EXPECT_TRUE(guards.guard.guard_started("skiller01"));
        std::vector<Pid> left = wait_for_clients("skiller01", 1, 20);
        EXPECT_EQ(left, (std::vector<Pid>{std::max(a, b)}));
        EXPECT_EQ(guards.locks.read_sticky_pid("skiller01"), std::max(a, b));
        for (int i = 0; i < 100 && webhook.request().empty(); ++i) QTest::qWait(50);
    }
    const std::string req = webhook.request();
    EXPECT_NE(req.find("\"title\": \"RuneLite Duplicate Stopped\""), std::string::npos) << req;
    EXPECT_NE(req.find("**Killed PIDs:** `" + std::to_string(std::min(a, b)) + "`"), std::string::npos) << req;
}

TEST_F(GuardE2E, ClosingTheWindowLeavesOnlyTheStickyClient) {
    Pid sticky = start("skiller01");
    start("skiller01");
    start("skiller01");
    MainWindowDeps d;
    d.appdata_dir = appdata + "/ZorvLauncher";
    d.runner = runner;
    const int seconds = 3;
    d.spawn_detached_cleanup = [r = runner] { return spawn_detached_cleanup(*r, test::source_asset_dirs(), seconds, 100).ok(); };
    {
        WindowImages im;
        im.logo = QPixmap(300, 300);
        im.header = QPixmap(36, 36);
        MainWindow w(std::move(d), im);
        ProcessCensus census(*runner);
        StickyLocks(census).write_sticky_lock("skiller01", sticky);
        w.show();
        w.close();
    }
    // The window is gone; the detached clean-up goes on by itself.
    EXPECT_EQ(wait_for_clients("skiller01", 1, 10), (std::vector<Pid>{sticky}));
    QTest::qWait((seconds + 1) * 1000);  // let the script end before its sandbox goes
}

// After skiller01 -> sk2 the guard goes on as sk2's: a duplicate started
// under the new name is ended on the second tick that sees it, and the
// client the guard kept all along stays.
TEST_F(GuardE2E, ARenamedAccountsDuplicateIsEndedAndItsClientKept) {
    const Pid a = start("skiller01");
    test::ScaledClock clock(10);
    GuardSystem guards(runner, clock, "", {});
    guards.guard.bootstrap_runelite_guards();
    ASSERT_EQ(guards.locks.read_sticky_pid("skiller01"), a);
    QTest::qWait(1200);  // past the adoption's grace window and the settle period
    test::FakeUi ui;
    ASSERT_TRUE(do_rename(*runner, ui, AccountTypeStore(appdata + "/ZorvLauncher"), "skiller01", "sk2",
                          guard_rename_hooks(guards.guard)));
    EXPECT_EQ(guards.locks.read_sticky_pid("sk2"), a);
    const Pid b = start("sk2");
    ASSERT_EQ(clients("sk2").size(), 2u);
    // At most one tick to see it and one hold-off: a second on this clock;
    // the wait allows for a loaded machine's slow listings.
    EXPECT_EQ(wait_for_clients("sk2", 1, 6), (std::vector<Pid>{a}));
    EXPECT_EQ(guards.locks.read_sticky_pid("sk2"), a);
    EXPECT_FALSE(guards.guard.guard_started("skiller01"));
    winsim({"taskkill", "/PID", std::to_string(b), "/F"});
}

}  // namespace
}  // namespace zorv
