// TNAudioFeatureTimerTests: the countdown on the virtual clock: remaining time, progress, restarts and the end.
#include "TNAudioFeatureTimer.h"

#include "platform/Combine/AnyCancellable.h"
#include "platform/Dispatch/testing/World.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The member order matters. The token's initializer uses the timer, and its sink writes to
// announced at once, so both must exist before it; that first call is the leading false in the
// expected lists. On destruction the token goes first, before the vector it writes to.
class TNAudioFeatureTimerTest : public testing::Test {
protected:
    platform::testing::World world;
    std::shared_ptr<TNAudioFeatureTimer> timer = TNAudioFeatureTimer::create();
    std::vector<bool> announced;
    platform::combine::AnyCancellable token
        = timer->active.publisher().sink([this](bool active) { announced.push_back(active); });
};

} // namespace

TEST_F(TNAudioFeatureTimerTest, ACountdownRunsForItsSecondsAndEnds)
{
    EXPECT_EQ(timer->remainingTime(), 0);
    EXPECT_EQ(timer->progress(), 0);

    timer->start(10);
    world.advance(4s);
    EXPECT_TRUE(timer->active.get());
    // 4 of 10 seconds have passed: 10 - 4 = 6 remain, and 4 / 10 gives the progress of 0.4.
    EXPECT_NEAR(timer->remainingTime(), 6, 1e-9);
    EXPECT_NEAR(timer->progress(), 0.4, 1e-9);

    // 4 s + 5.999 s = 9.999 s, one millisecond short of the end, so the timer must still be
    // active. The next step reaches exactly 10 s.
    world.advance(5999ms);
    EXPECT_TRUE(timer->active.get());
    world.advance(1ms);
    EXPECT_FALSE(timer->active.get());
    EXPECT_EQ(timer->remainingTime(), 0);
    EXPECT_EQ(timer->progress(), 0);
    EXPECT_EQ(announced, (std::vector<bool>{false, true, false}));
}

TEST_F(TNAudioFeatureTimerTest, ARestartBeginsThePeriodAgainAndTheOldEndNeverComes)
{
    timer->start(10);
    world.advance(8s);
    timer->start(5);
    EXPECT_NEAR(timer->remainingTime(), 5, 1e-9);
    // The clock is now at 8 + 4 = 12 s, beyond the first end at 10 s, yet only 4 of the new 5
    // seconds have run, hence 0.8.
    world.advance(4s);   // past the first period's end
    EXPECT_TRUE(timer->active.get());
    EXPECT_NEAR(timer->progress(), 0.8, 1e-9);
    world.advance(1s);
    EXPECT_FALSE(timer->active.get());
    // Each start announces, even while active; the end announces once.
    EXPECT_EQ(announced, (std::vector<bool>{false, true, true, false}));
}

TEST_F(TNAudioFeatureTimerTest, CancelEndsAtOnceAndAnnouncesOnlyAChange)
{
    // Cancelling an idle timer must announce nothing; otherwise the list would hold a second false
    // before the true.
    timer->cancel();
    timer->start(10);
    world.advance(2s);
    timer->cancel();
    EXPECT_FALSE(timer->active.get());
    EXPECT_EQ(timer->remainingTime(), 0);
    // Runs past the cancelled end at 10 s, which must not announce another false.
    world.advance(20s);
    EXPECT_EQ(announced, (std::vector<bool>{false, true, false}));
}

TEST_F(TNAudioFeatureTimerTest, ANonPositivePeriodEndsAtTheFirstChance)
{
    // Even a zero or negative period becomes active first and ends only when the world runs due
    // work. Meanwhile the remaining time is 0, not -3, and the progress is 0.
    for (double seconds : {0.0, -3.0}) {
        SCOPED_TRACE(seconds);
        timer->start(seconds);
        EXPECT_TRUE(timer->active.get());
        EXPECT_EQ(timer->progress(), 0);
        EXPECT_EQ(timer->remainingTime(), 0);
        world.advance(0ms);
        EXPECT_FALSE(timer->active.get());
    }
}

TEST_F(TNAudioFeatureTimerTest, ATimerReleasedMidCountdownFiresHarmlessly)
{
    timer->start(3);
    token.cancel();
    timer.reset();
    // Reaches the moment the end was due, after the fixture has given up its reference to the
    // timer.
    world.advance(3s);
    EXPECT_EQ(announced, (std::vector<bool>{false, true}));
}
