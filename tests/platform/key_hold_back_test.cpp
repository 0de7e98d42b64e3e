#include "platform/key_hold_back.h"

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zorv {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using HoldBack = KeyHoldBack<char, std::string>;
using Clock = HoldBack::Clock;

const Clock::time_point t0{};

// What the hook and the sender see while a user types "brb xy" fast: the
// keys after the trigger are kept and go out behind the expansion, in order;
// once the batch is through, keys pass again.
TEST(KeyHoldBack, KeysAfterATriggerGoOutBehindItsExpansion) {
    HoldBack h;
    EXPECT_FALSE(h.user_key('b', t0));
    EXPECT_FALSE(h.user_key('r', t0));
    h.decided("be right back");  // on the second b, swallowed by the hook
    EXPECT_TRUE(h.user_key(' ', t0));
    EXPECT_TRUE(h.user_key('x', t0));
    auto batch = h.take(t0);
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->job, "be right back");
    EXPECT_THAT(batch->keys, ElementsAre(' ', 'x'));
    // On its way: a key typed now is kept for the next batch.
    EXPECT_TRUE(h.user_key('y', t0));
    EXPECT_FALSE(h.take(t0));
    // The replayed keys pass the hook as typed.
    EXPECT_FALSE(h.replayed_key(' ', t0));
    EXPECT_FALSE(h.replayed_key('x', t0));
    h.batch_done();
    batch = h.take(t0);
    ASSERT_TRUE(batch);
    EXPECT_FALSE(batch->job);
    EXPECT_THAT(batch->keys, ElementsAre('y'));
    h.batch_done();
    EXPECT_FALSE(h.busy());
    EXPECT_FALSE(h.user_key('z', t0));
    EXPECT_FALSE(h.take(t0));
}

// A replayed key that completes a trigger in its turn: the replayed keys
// after it are kept again and follow that expansion.
TEST(KeyHoldBack, AReplayedKeyThatCompletesATriggerKeepsTheRestBehindIt) {
    HoldBack h;
    h.decided("one");
    EXPECT_TRUE(h.user_key('a', t0));
    EXPECT_TRUE(h.user_key('b', t0));
    EXPECT_TRUE(h.user_key('c', t0));
    auto first = h.take(t0);
    ASSERT_TRUE(first);
    EXPECT_FALSE(h.replayed_key('a', t0));
    h.decided("two");  // on the replayed a
    EXPECT_TRUE(h.replayed_key('b', t0));
    EXPECT_TRUE(h.replayed_key('c', t0));
    EXPECT_TRUE(h.user_key('d', t0));
    EXPECT_FALSE(h.take(t0));  // the first batch is still on its way
    h.batch_done();
    auto second = h.take(t0);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->job, "two");
    EXPECT_THAT(second->keys, ElementsAre('b', 'c', 'd'));
}

// The user types on while the replayed keys are on their way: what they type
// then was typed after every replayed key, so the replayed keys that are kept
// again behind the new expansion go out first (";sig x": the space replayed
// after the g that completes ";sig" stays ahead of the x).
TEST(KeyHoldBack, KeysTypedDuringAReplayStayBehindTheReplayedKeysKeptAgain) {
    HoldBack h;
    h.decided("one");
    EXPECT_TRUE(h.user_key('g', t0));
    EXPECT_TRUE(h.user_key(' ', t0));
    auto first = h.take(t0);
    ASSERT_TRUE(first);
    EXPECT_THAT(first->keys, ElementsAre('g', ' '));
    EXPECT_TRUE(h.user_key('x', t0));  // before the replayed g is back
    EXPECT_FALSE(h.replayed_key('g', t0));
    h.decided("two");                  // on the replayed g
    EXPECT_TRUE(h.user_key('y', t0));
    EXPECT_TRUE(h.replayed_key(' ', t0));
    EXPECT_TRUE(h.user_key('z', t0));
    h.batch_done();
    auto second = h.take(t0);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->job, "two");
    EXPECT_THAT(second->keys, ElementsAre(' ', 'x', 'y', 'z'));
}

TEST(KeyHoldBack, ABatchThatNeverShowsUpIsGivenUpAfterItsTime) {
    HoldBack h(std::chrono::milliseconds(100));
    h.decided("x");
    ASSERT_TRUE(h.take(t0));
    EXPECT_TRUE(h.user_key('a', t0 + std::chrono::milliseconds(50)));
    EXPECT_FALSE(h.take(t0 + std::chrono::milliseconds(99)));
    auto late = h.take(t0 + std::chrono::milliseconds(100));
    ASSERT_TRUE(late);
    EXPECT_THAT(late->keys, ElementsAre('a'));
}

// A long batch on a slow machine: as long as its events keep passing the
// hook, the keys behind it stay kept, however long the whole batch takes.
TEST(KeyHoldBack, ABatchThatIsStillComingIsNotGivenUp) {
    using std::chrono::milliseconds;
    HoldBack h(milliseconds(100));
    h.decided("x");
    ASSERT_TRUE(h.take(t0));
    for (int ms = 60; ms <= 600; ms += 60) {
        h.ours_seen(t0 + milliseconds(ms));
        EXPECT_TRUE(h.user_key('a', t0 + milliseconds(ms + 30))) << ms;
    }
    EXPECT_FALSE(h.take(t0 + milliseconds(699)));
    EXPECT_TRUE(h.take(t0 + milliseconds(700)));
}

TEST(KeyHoldBack, UnsentKeysGoBackToTheFront) {
    HoldBack h;
    h.decided("x");
    h.user_key('a', t0);
    h.user_key('b', t0);
    auto batch = h.take(t0);
    ASSERT_TRUE(batch);
    h.user_key('c', t0);
    h.unsent({'b'});  // the send stopped after a
    auto again = h.take(t0);
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->job);
    EXPECT_THAT(again->keys, ElementsAre('b', 'c'));
}

// The send stopped after a replayed key that completed a trigger: the keys
// kept again come first, then the unsent rest of the batch, then what the
// user typed meanwhile.
TEST(KeyHoldBack, UnsentKeysFollowTheKeysKeptAgain) {
    HoldBack h;
    h.decided("x");
    h.user_key('a', t0);
    h.user_key('b', t0);
    h.user_key('c', t0);
    ASSERT_TRUE(h.take(t0));
    EXPECT_FALSE(h.replayed_key('a', t0));
    h.decided("y");
    EXPECT_TRUE(h.user_key('d', t0));
    EXPECT_TRUE(h.replayed_key('b', t0));
    h.unsent({'c'});
    auto again = h.take(t0);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->job, "y");
    EXPECT_THAT(again->keys, ElementsAre('b', 'c', 'd'));
}

TEST(KeyHoldBack, NothingIsKeptWhileNothingIsPending) {
    HoldBack h;
    for (char c : std::string("hello")) EXPECT_FALSE(h.user_key(c, t0));
    EXPECT_FALSE(h.take(t0));
    EXPECT_FALSE(h.replayed_key('q', t0));
    EXPECT_FALSE(h.busy());
}

}  // namespace
}  // namespace zorv
