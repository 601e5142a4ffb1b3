// TNAudioTapActivityTrackerTests: activity from audio-thread signals, the ring's fade, the callback and the registry, on the virtual clock.
#include "TNAudioTapActivityTracker.h"

#include <limits>
#include <thread>

#include <gtest/gtest.h>

#include "MWDebugCenter.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Seconds.h"
#include "platform/Dispatch/testing/World.h"

using namespace std::chrono_literals;
using platform::dispatch::Queue;
using platform::dispatch::durationFromSeconds;

namespace {


class TrackerOnTheClock : public testing::Test {
protected:
    void SetUp() override { MWDebugCenter::sharedCenter()->setDebuggerState("Tonara", MWDebuggerState::Active); }
    void at(double offset) { world.advance(m_start + durationFromSeconds(offset) - platform::dispatch::MonotonicClock::now()); }

    platform::testing::World world;
    platform::dispatch::TimePoint m_start = platform::dispatch::MonotonicClock::now();
};

} // namespace

TEST_F(TrackerOnTheClock, ANewTrackerHasNeverBeenActive)
{
    auto tracker = TNAudioTapActivityTracker::create(TNAudioTapActivityTracker::defaultTimeout);
    EXPECT_FALSE(tracker->isActive());
    EXPECT_EQ(tracker->recentActivityRingOpacity(), 0.0);
    EXPECT_EQ(tracker->timeSinceActive(), std::numeric_limits<double>::max());
    EXPECT_LT(tracker->timeoutRemaining(), -1e300);
}

TEST_F(TrackerOnTheClock, TheRingFadesTowardsTheEndOfTheTimeout)
{
    auto tracker = TNAudioTapActivityTracker::create(60);
    tracker->setActive();
    EXPECT_FALSE(tracker->isActive()) << "decided on the main queue";
    world.runUntilIdle();
    EXPECT_TRUE(tracker->isActive());
    EXPECT_EQ(tracker->recentActivityRingOpacity(), 1.0);
    struct Row {
        const char* name;
        double at;
        bool active;
        double low, high;
    };
    const Row rows[] = {
        {"opaque through four fifths of the timeout", 47, true, 1.0, 1.0},
        {"fading", 50, true, 0.3001, 0.9999},
        {"held at 0.3 near the end", 58, true, 0.3, 0.3},
        {"gone once the timeout passed", 61, false, 0.0, 0.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        at(row.at);
        EXPECT_EQ(tracker->isActive(), row.active);
        EXPECT_GE(tracker->recentActivityRingOpacity(), row.low);
        EXPECT_LE(tracker->recentActivityRingOpacity(), row.high);
    }
    // Idle again: the once-a-second evaluation has stopped.
    int evaluations = 0;
    auto counting = tracker->timeSinceActivePublisher().dropFirst().sink([&](double) { ++evaluations; });
    at(70);
    EXPECT_EQ(evaluations, 0);
}

TEST_F(TrackerOnTheClock, SignalsWhileActiveDispatchNothingAndResetEndsActivity)
{
    auto tracker = TNAudioTapActivityTracker::create(60);
    std::vector<bool> changes;
    tracker->setActivityChanged([&](bool active) { changes.push_back(active); });
    // Every evaluation writes the time since activity.
    int evaluations = 0;
    auto counting = tracker->timeSinceActivePublisher().dropFirst().sink([&](double) { ++evaluations; });
    tracker->reset();
    world.runUntilIdle();
    EXPECT_EQ(evaluations, 0) << "a reset of an idle tracker";
    tracker->setActive();
    world.runUntilIdle();
    EXPECT_EQ(evaluations, 1);
    // The audio side runs on a thread of its own; while active, it only stores.
    std::thread audio([&] {
        for (int buffer = 0; buffer < 100; ++buffer)
            tracker->setActive();
    });
    audio.join();
    world.runUntilIdle();
    EXPECT_EQ(evaluations, 1);
    at(30);
    EXPECT_EQ(evaluations, 31) << "once a second";
    EXPECT_TRUE(tracker->isActive());
    EXPECT_NEAR(tracker->timeSinceActive(), 30, 1.0);
    tracker->reset();
    world.runUntilIdle();
    EXPECT_FALSE(tracker->isActive());
    EXPECT_EQ(tracker->recentActivityRingOpacity(), 0.0);
    EXPECT_EQ(changes, std::vector<bool>({true, false})) << "once per change, after it";
}

// A buffer signalled while the main side decides that activity ended found
// the audio flag still set and dispatched nothing; the tracker must not stay
// active with nothing left to look at it again.
TEST_F(TrackerOnTheClock, ASignalDuringTheInactiveDecisionIsNotLost)
{
    auto tracker = TNAudioTapActivityTracker::create(10);
    tracker->setActive();
    at(10.5);
    // Between the evaluation's clock read and its clearing of the flag: the
    // 11 s evaluation will see the tracker idle, then this signal arrives.
    bool signalled = false;
    auto interleaving = tracker->isActivePublisher().dropFirst().sink([&](bool active) {
        if (!active && !signalled) {
            signalled = true;
            tracker->setActive();
        }
    });
    at(11);
    ASSERT_TRUE(signalled);
    world.runUntilIdle();
    EXPECT_TRUE(tracker->isActive()) << "the late signal counts";
    // And the tracker still notices when that activity ends.
    at(22.5);
    EXPECT_FALSE(tracker->isActive());
    interleaving.cancel();
}

TEST_F(TrackerOnTheClock, TheRegistryHoldsTrackersWeakly)
{
    using platform::foundation::Value;
    auto first = TNAudioTapActivityTracker::trackerForID(Value("com.example.player"));
    EXPECT_EQ(TNAudioTapActivityTracker::trackerForID(Value("com.example.player")), first);
    EXPECT_NE(TNAudioTapActivityTracker::trackerForID(Value(42)), first);
    EXPECT_EQ(first->timeout(), 60.0);
    const void* released = first.get();
    std::weak_ptr<TNAudioTapActivityTracker> weak = first;
    first.reset();
    EXPECT_TRUE(weak.expired()) << "the registry kept it alive";
    auto again = TNAudioTapActivityTracker::trackerForID(Value("com.example.player"));
    EXPECT_TRUE(again);
    (void)released;
    auto lines = MWDebugCenter::sharedCenter()->debuggerNamed("Tonara")->lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "creating tracker for id:com.example.player"), lines.end());
}
