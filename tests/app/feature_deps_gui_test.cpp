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
    auto runner = std::make_shared<FakeRunner>([released](const Command&) {
        released.wait();
        return FakeRunner::ok("\"PC\\\\Boss\"");
    });
    std::function<AdminSet()> admins = early_admin_listing(runner);
    for (int i = 0; i < 500 && runner->commands.empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(runner->commands.size(), 1u);  // under way before anyone asked
    release.set_value();
    EXPECT_EQ(admins(), AdminSet{"boss"});
    EXPECT_EQ(admins(), AdminSet{"boss"});
    EXPECT_EQ(runner->commands.size(), 1u);
}

}  // namespace
}  // namespace zorv
