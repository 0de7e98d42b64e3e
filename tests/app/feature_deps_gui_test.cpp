#include "app/feature_deps.h"

#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "support/fake_runner.h"

namespace zorv {
namespace {

using test::FakeRunner;

// The creation dialog's administrator listing begins when the dialog's
// needs are made, before the check asks for it; the check then takes its
// answer instead of running another listing.
TEST(EarlyAdminListing, BeginsAtOnceAndTheCheckTakesItsAnswer) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    auto began = std::make_shared<std::promise<void>>();
    std::future<void> listing_began = began->get_future();
    auto runner = std::make_shared<FakeRunner>([released, began](const Command&) {
        began->set_value();
        released.wait();
        return FakeRunner::ok("\"PC\\\\Boss\"");
    });
    std::function<AdminSet()> admins = early_admin_listing(runner);
    // Under way before anyone asked.
    ASSERT_EQ(listing_began.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(runner->command_count(), 1u);
    release.set_value();
    EXPECT_EQ(admins(), AdminSet{"boss"});
    EXPECT_EQ(admins(), AdminSet{"boss"});
    EXPECT_EQ(runner->command_count(), 1u);
}

}  // namespace
}  // namespace zorv
