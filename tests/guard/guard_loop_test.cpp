// The guard: one tick's states with a manual clock and a scripted machine,
// the alert's spacing and bytes, the registry and the start-up scan.
#include <chrono>
#include <filesystem>
#include <future>

#include <gtest/gtest.h>

#include "guard/guard_loop.h"
#include "support/manual_clock.h"
#include "support/scripted_machine.h"
#include "support/temp_dir.h"
#include "winsim/winsim_fixture.h"

namespace zorv {
namespace {

namespace fs = std::filesystem;

struct Post {
    std::string url;
    std::string body;
    double timeout_s;
};

class GuardTest : public ::testing::Test {
protected:
    void TearDown() override {
        clock.release();
        system.reset();
    }

    fs::path sticky_dir() { return tmp.path() / "ZorvLauncher" / "rl_sticky"; }
    Pid lock_of(const std::string& key) { return system->locks.read_sticky_pid(key); }
    void tick(const std::string& user = "alice") { system->guard.enforce_single_runelite(user); }
    // Ticks as the guard loop would: the clock moves 5 s between them.
    void ticks(int n, const std::string& user = "alice") {
        for (int i = 0; i < n; ++i) {
            if (i) clock.advance(kGuardIntervalS);
            tick(user);
        }
    }

    test::ManualClock clock;
    test::TempDir tmp;
    std::shared_ptr<test::ScriptedMachine> machine = std::make_shared<test::ScriptedMachine>();
    std::vector<Post> posts;
    std::mutex posts_mu;
    std::unique_ptr<GuardSystem> system = std::make_unique<GuardSystem>(
        machine, clock, "https://discord.example/api/webhooks/1/token",
        [this](const std::string& url, const std::string& body, double timeout_s) {
            std::lock_guard<std::mutex> lock(posts_mu);
            posts.push_back({url, body, timeout_s});
        },
        [this] { return (tmp.path() / "ZorvLauncher").string(); });
};

TEST_F(GuardTest, TwoClientsTogetherAreKilledOnTheThirdTickWithOneAlert) {
    machine->add(100, "PC\\Alice");
    machine->add(200, "PC\\alice");
    tick();  // settle starts; the lock follows the highest id
    EXPECT_TRUE(system->guard.settle_started("alice"));
    EXPECT_EQ(lock_of("alice"), 200);
    clock.advance(5);
    tick();  // hold-off starts
    EXPECT_TRUE(system->guard.hold_off_started("alice"));
    EXPECT_TRUE(machine->killed().empty());
    clock.advance(5);
    tick();
    EXPECT_EQ(machine->killed(), (std::vector<long long>{100}));
    EXPECT_EQ(lock_of("alice"), 200);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].url, "https://discord.example/api/webhooks/1/token");
    EXPECT_EQ(posts[0].timeout_s, 5.0);
    EXPECT_EQ(posts[0].body, rl_kill_alert_body("alice", 200, {100}, "guard"));
}

// taskkill has no time-out: a rename that starts while one runs (from the UI
// thread) does not wait for it. The tick has decided, and let go, before it
// ends any client.
TEST_F(GuardTest, ARenameDoesNotWaitForATaskkill) {
    machine->add(100, "PC\\alice");
    machine->add(200, "PC\\alice");
    ticks(2);
    std::future<void> rename;
    bool waited = true;
    machine->during_taskkill = [&] {
        rename = std::async(std::launch::async, [&] { system->guard.rename_starting(); });
        waited = rename.wait_for(std::chrono::seconds(10)) != std::future_status::ready;
    };
    clock.advance(5);
    tick();
    rename.get();
    EXPECT_FALSE(waited) << "the rename waited for the taskkill";
    EXPECT_EQ(machine->killed(), (std::vector<long long>{100}));
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].body, rl_kill_alert_body("alice", 200, {100}, "guard"));
    system->guard.rename_abandoned();
}

TEST_F(GuardTest, TheStickyClientIsKeptThoughItsIdIsLower) {
    system->locks.write_sticky_lock("alice", 100);
    machine->add(100, "PC\\alice");
    machine->add(300, "PC\\alice");
    machine->add(200, "PC\\alice");
    ticks(3);
    EXPECT_EQ(machine->killed(), (std::vector<long long>{300, 200}));  // census order
    EXPECT_EQ(lock_of("alice"), 100);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_NE(posts[0].body.find("**Killed PIDs:** `300, 200`"), std::string::npos) << posts[0].body;
}

TEST_F(GuardTest, ALockNamingNoClientOfTheCensusMovesToTheHighest) {
    system->locks.write_sticky_lock("alice", 999);  // long gone
    machine->add(100, "PC\\alice");
    machine->add(200, "PC\\alice");
    ticks(3);
    EXPECT_EQ(machine->killed(), (std::vector<long long>{100}));
    EXPECT_EQ(lock_of("alice"), 200);
}

TEST_F(GuardTest, ADuplicateThatVanishesIsNeverKilledAndTheNextWaitsAFullHoldOff) {
    machine->add(100, "PC\\alice");
    ticks(2);  // settled, single
    machine->add(200, "PC\\alice");
    clock.advance(5);
    tick();  // hold-off starts
    machine->remove(200);
    clock.advance(5);
    tick();  // single again: the hold-off is cancelled
    EXPECT_FALSE(system->guard.hold_off_started("alice"));
    machine->add(300, "PC\\alice");
    clock.advance(5);
    tick();  // a new hold-off, nothing killed
    EXPECT_TRUE(machine->killed().empty());
    clock.advance(4);
    tick();  // 4 s into the hold-off
    EXPECT_TRUE(machine->killed().empty());
    clock.advance(1);
    tick();
    EXPECT_EQ(machine->killed(), (std::vector<long long>{300}));
}

TEST_F(GuardTest, KillsTwentySecondsApartSendOneAlert) {
    machine->add(100, "PC\\alice");
    machine->add(200, "PC\\alice");
    ticks(3);  // t = 10: 100 killed, alert sent
    ASSERT_EQ(posts.size(), 1u);
    clock.advance(5);
    tick();  // t = 15: one client, the hold-off is cleared
    machine->add(300, "PC\\alice");
    clock.advance(5);
    tick();  // t = 20: hold-off
    clock.advance(10);
    tick();  // t = 30: killed 20 s after the first kill
    EXPECT_EQ(machine->killed(), (std::vector<long long>{100, 300}));
    EXPECT_EQ(posts.size(), 1u);  // the second alert is dropped, not queued
    // Right after a kill the hold-off stands: a new duplicate goes at once,
    // and 30 s after the last alert attempt an alert is sent again.
    machine->add(400, "PC\\alice");
    clock.advance(10);
    tick();  // t = 40
    EXPECT_EQ(machine->killed(), (std::vector<long long>{100, 300, 400}));
    EXPECT_EQ(posts.size(), 2u);
    EXPECT_EQ(lock_of("alice"), 200);
}

TEST_F(GuardTest, WithinAGraceWindowThreeClientsLiveOn) {
    system->grace.arm_grace_for("alice", 30);
    system->locks.write_sticky_lock("alice", 100);
    machine->add(100, "PC\\alice");
    machine->add(200, "PC\\alice");
    machine->add(300, "PC\\alice");
    ticks(4);
    EXPECT_TRUE(machine->killed().empty());
    EXPECT_EQ(lock_of("alice"), 100);  // held: not re-pointed
    machine->remove(100);
    clock.advance(5);
    tick();
    EXPECT_EQ(lock_of("alice"), 300);  // no longer held: the highest
    EXPECT_TRUE(machine->killed().empty());
}

TEST_F(GuardTest, AnEmptyCensusClearsEverythingAndDeletesTheLock) {
    machine->add(100, "PC\\alice");
    machine->add(200, "PC\\alice");
    system->grace.arm_grace_for("alice", 60);
    ticks(2);
    ASSERT_TRUE(fs::exists(sticky_dir() / "alice.json"));
    machine->remove(100);
    machine->remove(200);
    clock.advance(5);
    tick();
    EXPECT_FALSE(fs::exists(sticky_dir() / "alice.json"));
    EXPECT_FALSE(system->grace.has_entry("alice"));
    EXPECT_FALSE(system->guard.settle_started("alice"));
    EXPECT_FALSE(system->guard.hold_off_started("alice"));
}

// A listing that fails says nothing about the clients: one failed listing
// must not forget every account's lock and times at once (the kept client
// could then change).
TEST_F(GuardTest, AFailedListingChangesNothing) {
    machine->add(100, "PC\\alice");
    machine->add(200, "PC\\alice");
    system->locks.write_sticky_lock("alice", 100);
    ticks(2);  // settled, hold-off started
    machine->fail_listing = true;
    clock.advance(5);
    tick();
    EXPECT_EQ(lock_of("alice"), 100);
    EXPECT_TRUE(system->guard.settle_started("alice"));
    EXPECT_TRUE(system->guard.hold_off_started("alice"));
    EXPECT_TRUE(machine->killed().empty());
    machine->fail_listing = false;
    clock.advance(5);
    tick();
    EXPECT_EQ(machine->killed(), (std::vector<long long>{200}));  // the sticky client stays
}

TEST_F(GuardTest, AKillThatCannotStartCountsForNothing) {
    machine->add(100, "PC\\alice");
    machine->add(200, "PC\\alice");
    machine->taskkill_unstartable = true;
    ticks(3);
    EXPECT_TRUE(posts.empty());
}

TEST_F(GuardTest, NoWebhookAddressSendsNothingAndChangesNothingElse) {
    GuardSystem quiet(machine, clock, "", [this](const std::string&, const std::string& b, double) {
        posts.push_back({"", b, 0});
    }, [this] { return (tmp.path() / "quiet").string(); });
    machine->add(100, "PC\\bob");
    machine->add(200, "PC\\bob");
    for (int i = 0; i < 3; ++i, clock.advance(5)) quiet.guard.enforce_single_runelite("bob");
    EXPECT_EQ(machine->killed(), (std::vector<long long>{100}));
    EXPECT_TRUE(posts.empty());
}

TEST(AlertBody, ExactBytes) {
    EXPECT_EQ(rl_kill_alert_body("alice", 200, {100, 150}, "guard"),
              "{\"embeds\": [{\"title\": \"RuneLite Duplicate Stopped\", \"description\": \"**User:** `alice`\\n"
              "**Kept PID:** `200`\\n**Killed PIDs:** `100, 150`\\n**Source:** `guard`\", \"color\": 15965202}]}");
    // Pure ASCII: anything beyond it is escaped; quotes and backslashes too.
    EXPECT_EQ(rl_kill_alert_body("\xD8\xB9\xD9\x84\xD9\x8A \"x\\y\"", 1, {2}, "guard"),
              "{\"embeds\": [{\"title\": \"RuneLite Duplicate Stopped\", \"description\": \"**User:** "
              "`\\u0639\\u0644\\u064a \\\"x\\\\y\\\"`\\n**Kept PID:** `1`\\n**Killed PIDs:** `2`\\n**Source:** "
              "`guard`\", \"color\": 15965202}]}");
}

TEST_F(GuardTest, AlertsOnlyWhenSomethingWasKilledAndAtMostOncePerAccountIn30s) {
    system->guard.send_rl_kill_alert("alice", 1, {}, "guard");
    EXPECT_TRUE(posts.empty());  // nothing killed: nothing sent
    system->guard.send_rl_kill_alert("alice", 1, {2}, "guard");
    clock.advance(29.9);
    system->guard.send_rl_kill_alert("alice", 1, {3}, "guard");
    system->guard.send_rl_kill_alert("bob", 1, {4}, "guard");  // spacing is per account
    clock.advance(0.1);
    system->guard.send_rl_kill_alert("alice", 1, {5}, "guard");
    ASSERT_EQ(posts.size(), 3u);
    EXPECT_NE(posts[1].body.find("`bob`"), std::string::npos);
    EXPECT_NE(posts[2].body.find("`5`"), std::string::npos);
}

TEST_F(GuardTest, OneGuardPerAccountAndItsFirstTickRunsAtOnce) {
    machine->add(100, "PC\\alice");
    system->guard.start_runelite_guard("alice");
    system->guard.start_runelite_guard("PC01\\Alice");  // the same account: nothing changes
    clock.wait_for_sleepers(1);
    EXPECT_TRUE(system->guard.guard_started("alice"));
    EXPECT_EQ(machine->listings(), 1);  // one tick, then the sleep
    EXPECT_EQ(lock_of("alice"), 100);
    clock.advance(5);
    clock.wait_for_sleeps(2);  // the second tick has run and the loop sleeps again
    EXPECT_EQ(machine->listings(), 2);
}

TEST_F(GuardTest, BootstrapAdoptsRunningClientsAndLeavesOtherLocks) {
    test::write_text(sticky_dir() / "alice.json", "{\"pid\": 100}");  // holds
    test::write_text(sticky_dir() / "bob.json", "{\"pid\": 5}");      // stale
    test::write_text(sticky_dir() / "carol.json", "{\"pid\": 7}");    // no client
    test::write_text(sticky_dir() / "dave.JSON", "{\"pid\": 8}");     // not a lock name
    machine->add(100, "PC\\alice");
    machine->add(101, "PC\\alice");
    machine->add(200, "PC\\bob");
    machine->add(201, "PC\\bob");
    machine->add(300, "PC\\dave");
    machine->add(400, "PC\\erin");  // runs without a lock file
    system->guard.bootstrap_runelite_guards();
    EXPECT_TRUE(system->guard.guard_started("alice"));
    EXPECT_FALSE(system->grace.has_entry("alice"));  // its lock holds: no grace
    EXPECT_EQ(lock_of("bob"), 201);
    EXPECT_TRUE(system->grace.grace_active("bob"));
    EXPECT_FALSE(system->guard.guard_started("carol"));
    EXPECT_EQ(test::read_text(sticky_dir() / "carol.json"), "{\"pid\": 7}");
    EXPECT_TRUE(fs::exists(sticky_dir() / "dave.JSON"));
    EXPECT_EQ(lock_of("erin"), 400);
    EXPECT_TRUE(system->guard.guard_started("erin"));
    EXPECT_TRUE(system->guard.guard_started("dave"));  // adopted as a client without a lock
    clock.release();
}

TEST_F(GuardTest, BootstrapLeavesTheClientsOfTheProgramsOwnUserAlone) {
    winsim_test::ScopedEnv user("USERNAME", "Admin1");
    machine->add(500, "PC\\admin1");
    machine->add(501, "PC\\admin1");
    system->guard.bootstrap_runelite_guards();
    EXPECT_FALSE(system->guard.guard_started("admin1"));
    EXPECT_FALSE(fs::exists(sticky_dir() / "admin1.json"));
}

// --- One census a tick for every account ---------------------------------

// Two clients of an account the program never touched: adopted on the tick
// that sees them (lock on the highest, grace of 5 s counted from that
// tick's time even when the listing takes a while), ended two periods later
// with one alert.
TEST_F(GuardTest, AnUntouchedAccountsDuplicateIsAdoptedAndEndedTwoTicksLater) {
    machine->during_listing = [this] { clock.advance(0.3); };  // listings take time
    system->guard.run_tick();  // nothing runs yet
    machine->add(100, "PC\\Bank Mule");
    machine->add(200, "PC\\bank mule");
    clock.advance(4.7);
    system->guard.run_tick();  // adopted: the lock follows the highest id
    EXPECT_TRUE(system->guard.guard_started("bank mule"));
    EXPECT_EQ(lock_of("bank mule"), 200);
    EXPECT_TRUE(system->grace.grace_active("bank mule"));
    clock.advance(4.7);
    system->guard.run_tick();  // grace and settle over: the hold-off starts
    EXPECT_TRUE(machine->killed().empty());
    EXPECT_TRUE(system->guard.hold_off_started("bank mule"));
    clock.advance(4.7);
    system->guard.run_tick();
    EXPECT_EQ(machine->killed(), (std::vector<long long>{100}));
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].body, rl_kill_alert_body("bank mule", 200, {100}, "guard"));
}

// A client that runs alone is adopted too, so a later duplicate goes and
// the client played so far stays, whatever their ids.
TEST_F(GuardTest, ALaterDuplicateOfAnAdoptedClientIsTheOneEnded) {
    machine->add(500, "PC\\bob");
    system->guard.run_tick();
    EXPECT_EQ(lock_of("bob"), 500);
    clock.advance(5);
    system->guard.run_tick();  // settled
    machine->add(900, "PC\\bob");
    clock.advance(5);
    system->guard.run_tick();  // hold-off
    clock.advance(5);
    system->guard.run_tick();
    EXPECT_EQ(machine->killed(), (std::vector<long long>{900}));
    EXPECT_EQ(lock_of("bob"), 500);
}

TEST_F(GuardTest, NeverAdoptedTheProgramsOwnUserNorAnOwnerWithoutAName) {
    winsim_test::ScopedEnv user("USERNAME", "Admin1");
    machine->add(500, "PC\\admin1");
    machine->add(501, "PC\\admin1");
    machine->add(600, "N/A");
    machine->add(601, "N/A");
    for (int i = 0; i < 4; ++i, clock.advance(5)) system->guard.run_tick();
    EXPECT_FALSE(system->guard.guard_started("admin1"));
    EXPECT_FALSE(system->guard.guard_started("n/a"));
    EXPECT_TRUE(machine->killed().empty());
    EXPECT_FALSE(fs::exists(sticky_dir() / "admin1.json"));
}

// Fifty guarded accounts cost one listing a tick and no further command:
// the sticky ids are checked against the listing itself.
TEST_F(GuardTest, OneListingATickAnswersEveryAccount) {
    for (int i = 0; i < 50; ++i) {
        const std::string key = "acct" + std::to_string(i);
        machine->add(1000 + i, "PC\\" + key);
        system->locks.write_sticky_lock(key, 1000 + i);
    }
    for (int i = 0; i < 3; ++i, clock.advance(5)) system->guard.run_tick();
    EXPECT_EQ(machine->listings(), 3);
    EXPECT_EQ(machine->other_commands(), 0);
    for (int i = 0; i < 50; ++i) {
        const std::string key = "acct" + std::to_string(i);
        EXPECT_TRUE(system->guard.guard_started(key));
        EXPECT_FALSE(system->grace.has_entry(key));  // their locks hold: no grace
        EXPECT_EQ(lock_of(key), 1000 + i);
    }
}

TEST_F(GuardTest, EveryCensusTakenGoesToTheListenerAndAFailedOneDoesNot) {
    std::vector<RuneliteCensus> seen;
    system->guard.set_census_listener([&](const RuneliteCensus& c) { seen.push_back(c); });
    machine->add(100, "PC\\alice");
    machine->add(101, "PC\\Alice");
    machine->add(300, "PC\\bob");
    system->guard.run_tick();
    machine->fail_listing = true;
    system->guard.run_tick();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].taken);
    EXPECT_EQ(seen[0].pids_of("ALICE"), (std::vector<Pid>{100, 101}));
    EXPECT_EQ(seen[0].pids_of("bob"), (std::vector<Pid>{300}));
    EXPECT_TRUE(seen[0].pids_of("carol").empty());
}

// After alice -> sk2 the guard goes on as sk2's: the sticky client is kept,
// the settled state stands, so a new duplicate waits only its hold-off.
TEST_F(GuardTest, ARenameMovesTheGuardLockGraceAndTimes) {
    machine->add(100, "PC\\alice");
    system->locks.write_sticky_lock("alice", 100);
    system->guard.run_tick();  // adopted, its lock holds
    clock.advance(5);
    system->guard.run_tick();  // settled
    system->grace.arm_grace_for("alice", 7);
    machine->rename_owner("PC\\alice", "PC\\sk2");
    system->guard.rename_account("alice", "sk2");
    EXPECT_TRUE(system->guard.guard_started("sk2"));
    EXPECT_FALSE(system->guard.guard_started("alice"));
    EXPECT_EQ(lock_of("sk2"), 100);
    EXPECT_FALSE(fs::exists(sticky_dir() / "alice.json"));
    EXPECT_TRUE(system->grace.grace_active("sk2"));
    EXPECT_TRUE(system->guard.settle_started("sk2"));
    machine->add(200, "PC\\sk2");  // a higher id than the sticky one
    clock.advance(5);
    system->guard.run_tick();  // within the grace window
    clock.advance(5);
    system->guard.run_tick();  // hold-off
    EXPECT_TRUE(machine->killed().empty());
    clock.advance(5);
    system->guard.run_tick();
    EXPECT_EQ(machine->killed(), (std::vector<long long>{200}));
    EXPECT_EQ(lock_of("sk2"), 100);
}

// From just before Windows renames the user until the records moved, a
// listing shows the clients under a name no record has: those ticks decide
// nothing (they would adopt the new name and drop the old one's lock).
TEST_F(GuardTest, TicksWhileARenameIsUnderWayDecideNothing) {
    machine->add(100, "PC\\alice");
    machine->add(200, "PC\\alice");
    system->locks.write_sticky_lock("alice", 100);
    system->guard.run_tick();
    system->guard.rename_starting();
    machine->rename_owner("PC\\alice", "PC\\sk2");
    for (int i = 0; i < 3; ++i) {
        clock.advance(5);
        system->guard.run_tick();
    }
    EXPECT_FALSE(system->guard.guard_started("sk2"));
    EXPECT_EQ(lock_of("alice"), 100);
    EXPECT_TRUE(machine->killed().empty());
    system->guard.rename_account("alice", "sk2");
    EXPECT_EQ(lock_of("sk2"), 100);
    for (int i = 0; i < 3; ++i) {
        clock.advance(5);
        system->guard.run_tick();
    }
    EXPECT_EQ(machine->killed(), (std::vector<long long>{200}));  // decisions again, under the new name
}

// A rename that failed lets the ticks decide again under the old name.
TEST_F(GuardTest, AnAbandonedRenameLetsTicksDecideAgain) {
    machine->add(100, "PC\\alice");
    system->locks.write_sticky_lock("alice", 100);
    system->guard.run_tick();
    system->guard.rename_starting();
    system->guard.rename_abandoned();
    machine->add(200, "PC\\alice");
    for (int i = 0; i < 3; ++i) {
        clock.advance(5);
        system->guard.run_tick();
    }
    EXPECT_EQ(machine->killed(), (std::vector<long long>{200}));
}

// A listing taken while the account was renamed may show the old name: that
// tick decides nothing (it would adopt the old name and forget the new).
TEST_F(GuardTest, ATickWhoseListingSpansARenameDecidesNothing) {
    machine->add(100, "PC\\alice");
    machine->add(200, "PC\\alice");
    system->locks.write_sticky_lock("alice", 100);
    system->guard.run_tick();
    machine->during_listing = [this] {
        machine->during_listing = nullptr;
        system->guard.rename_account("alice", "sk2");  // the listing already has its rows
    };
    clock.advance(5);
    system->guard.run_tick();
    EXPECT_FALSE(system->guard.guard_started("alice"));
    EXPECT_FALSE(fs::exists(sticky_dir() / "alice.json"));
    EXPECT_EQ(lock_of("sk2"), 100);
    EXPECT_TRUE(system->guard.settle_started("sk2"));
}

}  // namespace
}  // namespace zorv
