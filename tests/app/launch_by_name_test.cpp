#include "app/launch_by_name.h"

#include <gtest/gtest.h>

#include "launch/jagex_handover.h"
#include "launch/launch_fixture.h"

namespace zorv {
namespace {

using test::FakeRunner;
using test::Flow;

AccountGroups listed() {
    AccountGroups g;
    g.jagex = {{"main_iron", "main_iron"}};
    g.runelite = {{"skiller01", "skiller01"}, {"Bank Mule", "Bank Mule"}, {"Ärger", "Ärger"}};
    return g;
}

TEST(LaunchByName, FindsTheRowExactlyOrInAnotherLetterCase) {
    auto t = find_launch_target(listed(), "skiller01");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->mode, AccountMode::RuneLite);
    t = find_launch_target(listed(), "BANK MULE");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->username, "Bank Mule");
    t = find_launch_target(listed(), "ärger");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->username, "Ärger");
    t = find_launch_target(listed(), "Main_Iron");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->mode, AccountMode::Jagex);
    EXPECT_FALSE(find_launch_target(listed(), "Bank"));
    EXPECT_FALSE(find_launch_target(listed(), " skiller01"));
}

TEST(LaunchByName, UnknownOrAdministratorNameOnlyLogs) {
    for (const char* name : {"ghost", "tester", ""}) {  // tester: the administrator, never listed
        Flow f([](const Command&) { return FakeRunner::ok("OK"); });
        f.ui.answers = {"pw"};
        launch_by_name(f.ctx, listed(), name);
        f.ui.drain();
        EXPECT_EQ(f.ui.lines, std::vector<std::string>{std::string("[ERROR] No account named '") + name + "'.\n"});
        EXPECT_EQ(f.ui.dialogs, 0);
        EXPECT_TRUE(f.runner->commands.empty());
    }
}

TEST(LaunchByName, RuneLiteRowAsksForThePasswordAsAClickDoes) {
    Flow f([](const Command& c) {
        return test::script_of(c) == password_check_script("skiller01") ? FakeRunner::ok("OK") : FakeRunner::ok("PID: 5");
    });
    f.ui.answers = {"pw"};
    launch_by_name(f.ctx, listed(), "skiller01");
    f.ui.drain();
    EXPECT_EQ(f.ui.dialogs, 1);
    EXPECT_EQ(f.ui.lines, std::vector<std::string>{"[SUCCESS] RuneLite started\n"});
}

}  // namespace
}  // namespace zorv

namespace zorv {
namespace {

TEST(PendingLaunch, WaitsForTheRowsThenRunsOnceAndAtOnceAfterwards) {
    PendingLaunch p;
    std::vector<std::string> ran;
    auto run = [&](const std::string& n) { ran.push_back(n); };
    p.rows_built(run);  // nothing waiting
    EXPECT_TRUE(ran.empty());

    PendingLaunch q;
    q.request("a", run);
    q.request("b", run);  // a later start's request replaces the waiting one
    EXPECT_TRUE(ran.empty());
    q.rows_built(run);
    EXPECT_EQ(ran, std::vector<std::string>{"b"});
    q.rows_built(run);  // a reload of the list does not repeat it
    EXPECT_EQ(ran, std::vector<std::string>{"b"});
    q.request("c", run);
    EXPECT_EQ(ran, (std::vector<std::string>{"b", "c"}));
}

}  // namespace
}  // namespace zorv
