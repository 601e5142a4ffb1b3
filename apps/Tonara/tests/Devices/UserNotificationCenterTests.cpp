// UserNotificationCenterTests: the filter table, suspensions, replacement in place, the order and removal of containers.
#include "TNUserNotificationCenter.h"

#include <gtest/gtest.h>

#include <chrono>

#include "TNNotificationManager.h"
#include "platform/Defaults/StandardDefaults.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Array.h"
#include "platform/Foundation/Dictionary.h"

using namespace std::chrono_literals;
using platform::foundation::Array;
using platform::foundation::Date;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Only the id and the timeout vary, because the tests tell notices apart by id and time them by
// timeout. The timeout counts in seconds: a notice made with 2 is gone after the clock advances
// 2s.
std::shared_ptr<TNUserNotification> notice(TNNotificationID id, double timeout = 5)
{
    return TNUserNotification::create(id, "Title", "", "Message", timeout);
}

// Keeps the order of the list, so comparing the result with a vector checks the position of each
// notice as well as its presence.
std::vector<TNNotificationID> listedIDs(const TNUserNotificationCenter& center)
{
    std::vector<TNNotificationID> ids;
    for (const auto& container : center.notificationContainers.get())
        ids.push_back(container->notification()->id());
    return ids;
}

// ASSERT_TRUE needs a function that returns void, and on failure it leaves only this helper. The
// calling test records the failure but runs on with nothing stored.
void store(const char* key, Value value)
{
    ASSERT_TRUE(platform::defaults::standardUserDefaults()->setObject(key, value));
}

// A mute of `id` dated `secondsAgo` before the (virtual) wall clock's now.
Value muteOf(TNNotificationID id, double secondsAgo)
{
    // Taken from the virtual clock, which stands still until a test advances it. A mute built as
    // 3599 s old is therefore still exactly 3599 s old when the notice is posted.
    const auto sinceEpoch = platform::dispatch::wallNow().time_since_epoch();
    // A negative age gives a date ahead of now: -600 is subtracted as now + 600 s, which the rows
    // for mutes in the future rely on.
    Value date(Date::fromUnixSeconds(std::chrono::duration<double>(sinceEpoch).count() - secondsAgo));
    return Value(Dictionary{{Value(rawValue(id)), date}});
}

// An empty standard suite and a center of the test's own, on the virtual clock.
class NotificationCenterTest : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse, so the scratch defaults and the
    // virtual clock are in place before the center is made and outlive the fixture's hold on it.
    platform::defaults::testing::ScratchDirectory defaults;
    platform::testing::World world;
    std::shared_ptr<TNUserNotificationCenter> center = TNUserNotificationCenter::make();
};

} // namespace

// Each row stores at most one default, posts one notice and looks at whether a container appeared.
// The switch spares the essential id, while the disallowed list stops even that one.
TEST(TNUserNotificationCenter, FiltersPostsByTheSwitchTheDisallowedListAndBothMuteWindows)
{
    // Must come before the rows, since muteOf reads the wall clock while the table is being built.
    platform::testing::World world;
    struct Row {
        const char* name;
        const char* key;   // Nothing stored when null.
        Value stored;
        TNNotificationID posted;
        bool accepted;
    };
    const auto sampleRate = TNNotificationID::sampleRateChanged;
    const auto maxVolume = TNNotificationID::maxVolumeLimit;
    // Go by the ages here, not by the key names: a mute under mutedForDayNotificatons ends between
    // 3599 and 3601 s, one under mutedForHourNotificatons between 86399 and 86401 s. A date in the
    // future still mutes. The keys must keep this exact spelling, as the last row shows that a
    // mute stored under another one has no effect.
    const Row rows[] = {
        {"nothing stored", nullptr, Value(), sampleRate, true},
        {"switched off, not essential", "notificationsEnabled", Value(false), sampleRate, false},
        {"switched off, essential", "notificationsEnabled", Value(false), maxVolume, true},
        {"switch of another type reads as on", "notificationsEnabled", Value("NO"), sampleRate, true},
        {"disallowed essential id", "disallowedNotifications", Value(Array{Value(rawValue(maxVolume))}), maxVolume, false},
        {"another id disallowed", "disallowedNotifications", Value(Array{Value(rawValue(sampleRate))}), maxVolume, true},
        {"day list, 3599 s old", "mutedForDayNotificatons", muteOf(sampleRate, 3599), sampleRate, false},
        {"day list, 3601 s old", "mutedForDayNotificatons", muteOf(sampleRate, 3601), sampleRate, true},
        {"day list, in the future", "mutedForDayNotificatons", muteOf(sampleRate, -600), sampleRate, false},
        {"day list, another id", "mutedForDayNotificatons", muteOf(maxVolume, 10), sampleRate, true},
        {"hour list, two hours old", "mutedForHourNotificatons", muteOf(sampleRate, 7200), sampleRate, false},
        {"hour list, 86399 s old", "mutedForHourNotificatons", muteOf(sampleRate, 86399), sampleRate, false},
        {"hour list, 86401 s old", "mutedForHourNotificatons", muteOf(sampleRate, 86401), sampleRate, true},
        {"hour list, in the future", "mutedForHourNotificatons", muteOf(sampleRate, -600), sampleRate, false},
        {"the plain spelling is not read", "mutedForDayNotifications", muteOf(sampleRate, 10), sampleRate, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new suite for each row, so a value stored by one row cannot decide the next.
        platform::defaults::testing::ScratchDirectory scratch;
        // Made before the value is stored, so the rejecting rows also show that the center heeds a
        // default written after its creation.
        auto fresh = TNUserNotificationCenter::make();
        if (row.key)
            store(row.key, row.stored);
        fresh->post(notice(row.posted));
        // A rejected post leaves no container at all, not a dismissed one, hence the plain count
        // of 1 or 0.
        EXPECT_EQ(fresh->notificationContainers.get().size(), row.accepted ? 1u : 0u);
    }
}

// A suspension is spent by the next post of its id, whatever else would have stopped that post.
// The first half spends it on a post the switch rejects too; the second half spends it while an
// older notice of the same id is still listed.
TEST_F(NotificationCenterTest, SuspensionSwallowsExactlyOnePostEvenOneDroppedAnyway)
{
    const auto id = TNNotificationID::sampleRateChanged;
    center->suspend({id});
    // With the switch off, the first post has two reasons to be dropped. Only the second post,
    // made with the switch on again, can tell whether the suspension was used up by the first.
    store("notificationsEnabled", Value(false));
    center->post(notice(id));
    store("notificationsEnabled", Value(true));
    center->post(notice(id));
    EXPECT_EQ(listedIDs(*center), std::vector{id}) << "the switch's drop used the suspension up";

    center->suspend({id});
    EXPECT_TRUE(center->notificationContainers.get().front()->dismissed()) << "its listed notice goes at once";
    // Posted before the queue has run, so the dismissed container is still listed. The empty list
    // afterwards shows that the swallowed post neither revived that container nor added another.
    center->post(notice(id));
    world.runUntilIdle();
    EXPECT_TRUE(listedIDs(*center).empty()) << "and the next post is still swallowed";
    // The suspension is spent by now, so this post of the same id goes through.
    center->post(notice(id));
    EXPECT_EQ(listedIDs(*center), std::vector{id});
}

TEST_F(NotificationCenterTest, SuspendingDismissesTheNoticesOfEverySuspendedID)
{
    // Suspends and uses up a different id first, so the later call with two ids is not the first
    // one this center gets.
    center->suspend({TNNotificationID::sampleRateChanged});
    center->post(notice(TNNotificationID::sampleRateChanged));   // Swallowed.
    center->post(notice(TNNotificationID::outputDeviceChanged));
    center->post(notice(TNNotificationID::inputDeviceChanged));
    center->suspend({TNNotificationID::outputDeviceChanged, TNNotificationID::inputDeviceChanged});
    // Checked before the main queue runs: dismissed containers are still listed here. After
    // runUntilIdle the list would be empty and this loop would check nothing.
    for (const auto& container : center->notificationContainers.get())
        EXPECT_TRUE(container->dismissed());
}

// On the virtual clock the first notice is presented at 0 s and due at 5 s. The repost at 3 s
// moves the deadline to 8 s, so the container is still up at 7.999 s and dismissed at 8 s.
TEST_F(NotificationCenterTest, RepostReplacesTheRecordInPlaceAndRestartsItsTime)
{
    auto first = notice(TNNotificationID::maxVolumeLimit, 5);
    center->post(first);
    center->post(notice(TNNotificationID::hogModeChanged));
    // The list runs newest first, so the notice posted before hogModeChanged sits at the back. A
    // repost that moved it to the front would change the order checked below.
    auto container = center->notificationContainers.get().back();
    const auto id = container->id();
    container->setPresented(true);
    world.advance(3s);

    auto later = notice(TNNotificationID::maxVolumeLimit, 5);
    center->post(later);
    EXPECT_EQ(listedIDs(*center), (std::vector{TNNotificationID::hogModeChanged, TNNotificationID::maxVolumeLimit}));
    EXPECT_EQ(center->notificationContainers.get().back(), container) << "the same container, in its place";
    EXPECT_EQ(container->notification(), later);
    // The container's id and presented state outlast the swap; only the notification inside it is
    // new.
    EXPECT_EQ(container->id(), id);
    EXPECT_TRUE(container->presented());

    world.advance(4999ms);
    EXPECT_FALSE(container->dismissed()) << "the first deadline was replaced";
    world.advance(1ms);
    EXPECT_TRUE(container->dismissed());
    world.runUntilIdle();
    EXPECT_EQ(listedIDs(*center), std::vector{TNNotificationID::hogModeChanged}) << "a timer's dismissal removes it too";
}

// Presentation normally starts the timer, so 60 s pass without effect on a notice of 5 s. A repost
// starts it without any setPresented call, and with the new timeout: 2 s later the notice is
// dismissed.
TEST_F(NotificationCenterTest, RepostStartsTheTimerOfAContainerNeverPresented)
{
    center->post(notice(TNNotificationID::sampleRateChanged, 5));
    world.advance(60s);
    EXPECT_EQ(center->notificationContainers.get().size(), 1u) << "an unpresented notice stays listed";
    center->post(notice(TNNotificationID::sampleRateChanged, 2));
    world.advance(2s);
    world.runUntilIdle();
    EXPECT_TRUE(center->notificationContainers.get().empty());
}

TEST_F(NotificationCenterTest, ListsNewestFirstAndRemovesADismissedContainerAfterTheCallReturns)
{
    center->post(notice(TNNotificationID::outputDeviceChanged));
    center->post(notice(TNNotificationID::preferredOutputDevice));
    center->post(notice(TNNotificationID::loadConfig));
    EXPECT_EQ(listedIDs(*center), (std::vector{TNNotificationID::loadConfig, TNNotificationID::preferredOutputDevice,
                                      TNNotificationID::outputDeviceChanged}));
    // Of the three posted ids only preferredOutputDevice counts as a status notice, so the other
    // two must not show up here.
    ASSERT_EQ(center->statusContainers().size(), 1u);
    EXPECT_EQ(center->statusContainers().front()->notification()->id(), TNNotificationID::preferredOutputDevice);

    // This copy keeps the container alive after the center drops it, so its state can still be
    // read. The weak pointer then shows, once the copy is reset, whether anything else was holding
    // on.
    auto dismissed = center->notificationContainers.get()[1];
    std::weak_ptr<TNUserNotificationContainer> watched = dismissed;
    center->dismiss({TNNotificationID::preferredOutputDevice});
    EXPECT_TRUE(dismissed->dismissed());
    EXPECT_EQ(center->notificationContainers.get().size(), 3u) << "not within the dismissing call";
    // Dismissing only marks the container; taking it off the list is queued work that needs a turn
    // of the main queue.
    world.runUntilIdle();
    EXPECT_EQ(listedIDs(*center), (std::vector{TNNotificationID::loadConfig, TNNotificationID::outputDeviceChanged}));
    dismissed.reset();
    EXPECT_TRUE(watched.expired()) << "nothing of the center keeps a removed container";
}

TEST_F(NotificationCenterTest, DismissAllEmptiesTheListAndChangesNothingTwice)
{
    // On an empty list the call has nothing to dismiss and must leave the list empty.
    center->dismissAll();
    EXPECT_TRUE(center->notificationContainers.get().empty());

    center->post(notice(TNNotificationID::outputDeviceChanged));
    center->post(notice(TNNotificationID::hogModeChanged));
    // A copy of the list, so the containers can still be inspected whatever the center does with
    // its own.
    auto containers = center->notificationContainers.get();
    center->dismissAll();
    // The queue has not run since the first call, so this one meets containers that are dismissed
    // but still listed.
    center->dismissAll();
    for (const auto& container : containers)
        EXPECT_TRUE(container->dismissed());
    world.runUntilIdle();
    EXPECT_TRUE(center->notificationContainers.get().empty());
}

// The record's own post goes to the shared center, not to the fixture's. The whole list is
// compared, so the shared center must hold nothing at the start, and the test empties it again for
// whoever uses it next.
TEST_F(NotificationCenterTest, RecordPostReachesTheSharedCenter)
{
    notice(TNNotificationID::globalLockSetting)->post();
    EXPECT_EQ(listedIDs(*TNUserNotificationCenter::shared()), std::vector{TNNotificationID::globalLockSetting});
    TNUserNotificationCenter::shared()->dismissAll();
    world.runUntilIdle();
    EXPECT_TRUE(TNUserNotificationCenter::shared()->notificationContainers.get().empty());
}
