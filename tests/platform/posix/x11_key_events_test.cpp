#include "platform/posix/x11_key_events.h"

#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace zorv {
namespace {

// The backend's side of a send: the batch is expected, then sent.
void send(OwnKeyFilter& f, const std::vector<std::pair<unsigned, bool>>& events,
          OwnKeyFilter::Clock::time_point at = OwnKeyFilter::Clock::now()) {
    f.begin_batch();
    for (const auto& [keycode, press] : events) f.expect(keycode, press);
    f.end_batch(at);
}

constexpr unsigned kB = 56, kE = 26, kX = 53;

TEST(OwnKeyFilter, OwnEventsAreDroppedAndTheUsersPassInOrder) {
    OwnKeyFilter f;
    send(f, {{kB, true}, {kB, false}, {kE, true}, {kE, false}});
    EXPECT_TRUE(f.is_own(kB, true));
    EXPECT_FALSE(f.is_own(kX, true));  // the user types in between
    EXPECT_TRUE(f.is_own(kB, false));
    EXPECT_FALSE(f.is_own(kX, false));
    EXPECT_TRUE(f.is_own(kE, true));
    EXPECT_TRUE(f.is_own(kE, false));
    EXPECT_TRUE(f.pending());
    f.sentinel_seen();
    EXPECT_FALSE(f.pending());
    EXPECT_FALSE(f.is_own(kE, true));  // the user's own "e" afterwards
}

// The server dropped our press of a key that was down: the release and the
// rest still count as ours, and once the batch closes nothing of the user's
// is taken for the missing press.
TEST(OwnKeyFilter, ADroppedEventIsForgottenWhenTheBatchCloses) {
    OwnKeyFilter f;
    send(f, {{kB, true}, {kB, false}, {kE, true}, {kE, false}});
    EXPECT_TRUE(f.is_own(kB, false));
    EXPECT_TRUE(f.is_own(kE, true));
    EXPECT_TRUE(f.is_own(kE, false));
    f.sentinel_seen();
    EXPECT_FALSE(f.pending());
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(f.is_own(kB, true)) << i;
        EXPECT_FALSE(f.is_own(kB, false)) << i;
    }
}

TEST(OwnKeyFilter, ReorderedEventsStillMatch) {
    OwnKeyFilter f;
    send(f, {{kB, true}, {kB, false}, {kE, true}, {kE, false}});
    EXPECT_TRUE(f.is_own(kE, true));
    EXPECT_TRUE(f.is_own(kB, true));
    EXPECT_TRUE(f.is_own(kE, false));
    EXPECT_TRUE(f.is_own(kB, false));
    EXPECT_FALSE(f.is_own(kB, false));
}

TEST(OwnKeyFilter, EachSentinelClosesTheOldestBatch) {
    OwnKeyFilter f;
    send(f, {{kB, true}});
    send(f, {{kE, true}});
    f.sentinel_seen();  // the first batch; its "b" never came
    EXPECT_FALSE(f.is_own(kB, true));
    EXPECT_TRUE(f.is_own(kE, true));
    f.sentinel_seen();
    EXPECT_FALSE(f.pending());
    f.sentinel_seen();  // a stray one changes nothing
    EXPECT_FALSE(f.pending());
}

TEST(OwnKeyFilter, ABatchWhoseSentinelNeverComesExpires) {
    OwnKeyFilter f(std::chrono::milliseconds(100));
    const auto t0 = OwnKeyFilter::Clock::now();
    send(f, {{kB, true}}, t0);
    EXPECT_TRUE(f.pending(t0 + std::chrono::milliseconds(99)));
    EXPECT_FALSE(f.is_own(kB, true, t0 + std::chrono::milliseconds(100)));
    EXPECT_FALSE(f.pending(t0 + std::chrono::milliseconds(100)));
}

TEST(OwnKeyFilter, ABatchBeingSentIsNeverClosedBySentinelsOfEarlierOnes) {
    OwnKeyFilter f;
    send(f, {{kB, true}});
    f.begin_batch();
    f.expect(kE, true);
    f.sentinel_seen();  // closes the sent batch only
    EXPECT_TRUE(f.is_own(kE, true));
    f.end_batch();
    f.sentinel_seen();
    EXPECT_FALSE(f.pending());
}

}  // namespace
}  // namespace zorv
