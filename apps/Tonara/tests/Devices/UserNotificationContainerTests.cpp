// UserNotificationContainerTests: the dismissal timer on the virtual clock, the hover look, and the response callback.
#include "TNUserNotificationContainer.h"

#include <gtest/gtest.h>

#include "platform/Dispatch/testing/World.h"
#include "platform/Observation/ObservationTracking.h"

using namespace std::chrono_literals;

namespace {

// Built directly, without a center, so nothing but the container's own timer and hover state can
// dismiss it.
std::shared_ptr<TNUserNotificationContainer> containerWithTimeout(double timeout)
{
    return TNUserNotificationContainer::initWithNotification(
        TNUserNotification::create(TNNotificationID::maxVolumeLimit, "Maximum Volume", "", "Speakers", timeout));
}

} // namespace

// The timeout counts from setPresented, not from creation: 10 s go by first without effect, then 5
// s after presentation the notice is dismissed, and not 1 ms sooner.
TEST(TNUserNotificationContainer, StartsItsTimerWhenPresentedAndDismissesAtTheDeadline)
{
    platform::testing::World world;
    auto container = containerWithTimeout(5);
    world.advance(10s);
    EXPECT_FALSE(container->dismissed()) << "no timer runs before the views present it";

    container->setPresented(true);
    world.advance(4999ms);
    EXPECT_FALSE(container->dismissed());
    world.advance(1ms);
    EXPECT_TRUE(container->dismissed());
}

// Presented at 0 s, the notice is due at 5 s; presented again at 3 s, it is due at 8 s. At 7 s it
// is still up although the first deadline has passed. Setting presented to false then leaves the 8
// s deadline standing.
TEST(TNUserNotificationContainer, PresentingAgainRestartsAndFalseKeepsThePendingDismissal)
{
    platform::testing::World world;
    auto container = containerWithTimeout(5);
    container->setPresented(true);
    world.advance(3s);
    container->setPresented(true);
    world.advance(4s);
    EXPECT_FALSE(container->dismissed()) << "only the second deadline dismisses";
    container->setPresented(false);
    world.advance(1s);
    EXPECT_TRUE(container->dismissed()) << "unpresenting does not cancel the pending dismissal";
}

// A negative timeout acts like zero. Even then the dismissal is queued rather than run inside
// setPresented, so the caller still has an undismissed container when the call returns.
TEST(TNUserNotificationContainer, ZeroOrNegativeTimeoutDismissesOnTheNextTurnOfTheMainQueue)
{
    for (double timeout : {0.0, -3.0}) {
        SCOPED_TRACE(timeout);
        platform::testing::World world;
        auto container = containerWithTimeout(timeout);
        container->setPresented(true);
        EXPECT_FALSE(container->dismissed()) << "not within the call";
        world.runUntilIdle();
        EXPECT_TRUE(container->dismissed());
    }
}

TEST(TNUserNotificationContainer, HoverHoldsTheNoticeAndIsLookedAtEveryTenthOfASecond)
{
    platform::testing::World world;
    auto container = containerWithTimeout(0);
    // Set before presenting, because with a timeout of 0 the first look comes on the next turn of
    // the queue and must already find the pointer there.
    container->setMouseHover(true);
    container->setPresented(true);
    world.advance(2s);
    EXPECT_FALSE(container->dismissed()) << "the pointer rests on it";

    // The looks fall on multiples of 0.1 s, the last one at 2.0 s. The pointer leaves at 2.05 s,
    // nothing happens at 2.099 s, and the look at 2.1 s dismisses.
    world.advance(50ms);
    container->setMouseHover(false);
    world.advance(49ms);
    EXPECT_FALSE(container->dismissed()) << "the next look is 0.1 s after the last";
    world.advance(1ms);
    EXPECT_TRUE(container->dismissed());
}

TEST(TNUserNotificationContainer, ReleasedContainerIsNotKeptOrTouchedByItsTimer)
{
    platform::testing::World world;
    auto container = containerWithTimeout(1);
    std::weak_ptr<TNUserNotificationContainer> watched = container;
    container->setPresented(true);
    container.reset();
    EXPECT_TRUE(watched.expired()) << "the pending dismissal holds it weakly";
    // Runs past the 1 s deadline after the container is gone, so the timer's callback has to cope
    // with a weak reference that no longer leads anywhere.
    world.advance(2s);
}

TEST(TNUserNotificationContainer, TrackedPropertiesAnnounceOnlyAChange)
{
    platform::testing::World world;
    auto container = containerWithTimeout(5);
    int changes = 0;
    const auto watchDismissed = [&] {
        platform::observation::withObservationTracking([&] { (void)container->dismissed(); }, [&] { ++changes; });
    };
    watchDismissed();
    // A new container is not dismissed, so writing false changes nothing and must not reach the
    // observer.
    container->setDismissed(false);
    EXPECT_EQ(changes, 0) << "an equal value is stored silently";
    container->setDismissed(true);
    EXPECT_EQ(changes, 1);
    // Tracking of this kind reports one change and then ends. Without watching again, the second
    // write of true would go uncounted whether it announced or not.
    watchDismissed();
    container->setDismissed(true);
    EXPECT_EQ(changes, 1);
}

// Only the primary action's identifier runs the action, and only if one is set. The completion is
// called once in each row, including those where nothing runs.
TEST(TNUserNotificationContainer, ResponseRunsTheActionForThePrimaryActionOnlyAndCompletesOnce)
{
    struct Row { const char* name; const char* action; bool hasAction; int runs; };
    const Row rows[] = {
        {"primary action", "primary_action", true, 1},
        {"default action", platform::appkit::kNotificationDefaultActionIdentifier, true, 0},
        {"dismissal", platform::appkit::kNotificationDismissActionIdentifier, true, 0},
        {"primary action without an action", "primary_action", false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto container = containerWithTimeout(5);
        int runs = 0;
        int completions = 0;
        // The initial true cannot hide a missing callback, because the count of completions must
        // be 1 and each completion overwrites this flag.
        bool ranBeforeCompletion = true;
        if (row.hasAction)
            container->notification()->setPrimaryAction([&] { ++runs; });
        container->didReceiveNotificationResponse({row.action, "notice", {}}, [&] {
            ++completions;
            // Compared inside the completion: had the action run only afterwards, runs would still
            // be 0 against an expected 1 and the flag would turn false.
            ranBeforeCompletion = runs == row.runs;
        });
        EXPECT_EQ(runs, row.runs);
        EXPECT_EQ(completions, 1);
        EXPECT_TRUE(ranBeforeCompletion) << "the action runs before the completion";
    }
}
