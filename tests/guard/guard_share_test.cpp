// Many guarded accounts share their listings: a census that starts while an
// identical listing runs waits for it. Prints the listings per minute that
// 50 guarded accounts cause when one listing takes 1 s.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include <gtest/gtest.h>

#include "guard/guard_loop.h"
#include "support/scaled_clock.h"
#include "support/temp_dir.h"

namespace zorv {
namespace {

constexpr double kSpeedUp = 30;      // clock seconds per real second
constexpr double kListingS = 1.0;    // one verbose listing, in clock seconds
constexpr double kRunS = 60.0;       // one clock minute
constexpr int kAccounts = 50;

// Every listing takes kListingS and shows one client per account.
class SlowListingRunner : public CommandRunner {
public:
    CommandResult run(const Command& c) override {
        CommandResult r;
        r.started = true;
        r.exit_code = 0;
        if (c.args.size() == 5) {
            listings.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::duration<double>(kListingS / kSpeedUp));
            r.out = listing_;
        } else {
            r.out = "INFO: No tasks are running which match the specified criteria.\r\n";
        }
        return r;
    }
    bool start_detached(const Command&, std::string*) override { return false; }
    std::atomic<int> listings{0};

    SlowListingRunner() {
        listing_ = "\"Image Name\",\"PID\",\"Session Name\",\"Session#\",\"Mem Usage\",\"Status\",\"User Name\","
                   "\"CPU Time\",\"Window Title\"\r\n";
        for (int i = 0; i < kAccounts; ++i)
            listing_ += "\"RuneLite.exe\",\"" + std::to_string(1000 + i) + "\",\"Console\",\"1\",\"1 K\",\"Running\","
                        "\"PC\\acct" + std::to_string(i) + "\",\"0:00:01\",\"RuneLite\"\r\n";
    }

private:
    std::string listing_;
};

int listings_per_minute(bool share) {
    auto runner = std::make_shared<SlowListingRunner>();
    test::ScaledClock clock(kSpeedUp);
    test::TempDir tmp;
    {
        GuardSystem guards(runner, clock, "", {}, [&] { return tmp.str(); });
        guards.census.set_sharing(share);
        for (int i = 0; i < kAccounts; ++i) {
            guards.guard.start_runelite_guard("acct" + std::to_string(i));
            // Accounts are launched one after another, not all at one instant.
            clock.sleep(0.1);
        }
        const int before = runner->listings.load();
        clock.sleep(kRunS);
        return runner->listings.load() - before;
    }
}

TEST(GuardListings, FiftyAccountsShareTheirListings) {
    const int shared = listings_per_minute(true);
    const int unshared = listings_per_minute(false);
    std::printf("50 guarded accounts, 1 s per listing: %d listings per minute with sharing, %d without\n", shared,
                unshared);
    ::testing::Test::RecordProperty("listings_per_minute_shared", shared);
    ::testing::Test::RecordProperty("listings_per_minute_unshared", unshared);
    EXPECT_GT(shared, 0);
    EXPECT_LT(shared * 5, unshared);
}

}  // namespace
}  // namespace zorv
