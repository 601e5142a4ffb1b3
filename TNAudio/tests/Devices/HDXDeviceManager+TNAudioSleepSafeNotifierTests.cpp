// Tests of the sleep-safe device notifier: announcements dropped while asleep or away, the wake's replay, and the end of a registration.
#include "HDXDeviceManager+TNAudioSleepSafeNotifier.h"

#include "SystemDevicesTestWorld.h"

#include "platform/AppKit/Workspace.h"

#include <gtest/gtest.h>

#include <algorithm>

using devices_test::DeliveryLog;
using platform::appkit::Workspace;
using platform::dispatch::Queue;

namespace {

// The match is on the whole line, so a message with extra text before or after it does not count
// as found.
bool hasLine(const std::string& line)
{
    auto lines = SystemDevicesTestWorld::debugLines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

} // namespace

// A device that arrives during sleep is not queued for later. The wake instead sends one change
// that carries the whole connected set as updated, which is how the listener learns of Headphones.
// Normal announcements then resume, as Monitors shows.
TEST(SleepSafeDeviceNotifier, DropsWhatArrivesWhileAsleepAndReplaysEveryConnectedDeviceAtWake)
{
    SystemDevicesTestWorld test;
    DeliveryLog log;
    auto token = addSleepSafeDeviceNotifier(*test.manager, Queue::main(), *log.block());

    Workspace::shared().postWillSleep();
    test.plugInOutput("Headphones");
    EXPECT_TRUE(log.deliveries().empty());
    EXPECT_TRUE(hasLine("NSWorkspace.willSleepNotification"));
    EXPECT_TRUE(hasLine("Skipping device update due to sleep"));

    // The queues are not run between this post and the check, so the replay has to be delivered
    // before postDidWake returns.
    Workspace::shared().postDidWake();
    ASSERT_EQ(log.deliveries().size(), 1u) << "the replay runs as the wake is posted";
    EXPECT_TRUE(hasLine("NSWorkspace.didWakeNotification"));
    const auto replay = log.deliveries()[0];
    // Both sets stay empty although Headphones was plugged in during the sleep. A listener that
    // looks only at connected would miss such a device and must read updated as well.
    EXPECT_TRUE(replay.connected.empty());
    EXPECT_TRUE(replay.disconnected.empty());
    EXPECT_EQ(replay.updated, test.manager->connectedDevices());
    EXPECT_EQ(replay.updated.count(test.device("Headphones", false)), 1u);

    test.plugInOutput("Monitors");
    ASSERT_EQ(log.deliveries().size(), 2u) << "awake, announcements pass again";
    EXPECT_EQ(log.deliveries()[1].connected.count(test.device("Monitors", false)), 1u);
}

// The engine's activeSession flag stays false through the sleep and the wake. That proves the
// session check holds back ordinary announcements but not the replay.
TEST(SleepSafeDeviceNotifier, DropsWhatArrivesWhileTheSessionIsAwayButStillReplaysAtWake)
{
    SystemDevicesTestWorld test;
    DeliveryLog log;
    auto token = addSleepSafeDeviceNotifier(*test.manager, Queue::main(), *log.block());

    test.engine->activeSession = false;
    test.plugInOutput("Headphones");
    EXPECT_TRUE(log.deliveries().empty());
    EXPECT_TRUE(hasLine("Skipping device update due to inactive session state"));

    Workspace::shared().postWillSleep();
    Workspace::shared().postDidWake();
    // The single delivery is the replay. The plug-in made while the session was away is neither
    // delivered late nor counted separately.
    ASSERT_EQ(log.deliveries().size(), 1u);
    EXPECT_EQ(log.deliveries()[0].updated, test.manager->connectedDevices());
}

// Cancelling the token has to end both sources of deliveries: device announcements and the replay
// at wake. Each is triggered once after the cancel, and the count must stay at one.
TEST(SleepSafeDeviceNotifier, ACancelledRegistrationHearsNeitherTheLibraryNorSleepAndWake)
{
    SystemDevicesTestWorld test;
    DeliveryLog log;
    auto token = addSleepSafeDeviceNotifier(*test.manager, Queue::main(), *log.block());
    // This first delivery shows that the registration works. Without it, an unchanged count after
    // the cancel would also fit a notifier that never delivered anything.
    test.plugInOutput("Headphones");
    ASSERT_EQ(log.deliveries().size(), 1u);

    token.cancel();
    test.plugInOutput("Monitors");
    Workspace::shared().postWillSleep();
    Workspace::shared().postDidWake();
    // Running the world gives any delivery still waiting in a queue the chance to arrive before
    // the final count.
    test.world.runUntilIdle();
    EXPECT_EQ(log.deliveries().size(), 1u);
}

// The subject through which the tracking republishes device changes can be replaced. The test
// installs its own with a sink already attached, starts tracking, and expects the plug-in to
// arrive there.
TEST(SleepSafeDeviceNotifier, ASubjectSetLaterReceivesWhatIsSentFromThenOn)
{
    SystemDevicesTestWorld test;
    platform::combine::PassthroughSubject<TNAudioDeviceChange> replacement;
    std::vector<TNAudioDeviceChange> received;
    auto sink = replacement.publisher().sink([&](const TNAudioDeviceChange& change) { received.push_back(change); });
    auto original = deviceChangePassthroughSubject();
    setDeviceChangePassthroughSubject(replacement);
    test.startTracking();
    test.plugInOutput("Headphones");
    // The subject is not tied to this test's manager, so the original is put back. That happens
    // before the ASSERT, which leaves the test on failure and would otherwise leave the
    // replacement installed for later tests.
    setDeviceChangePassthroughSubject(original);
    ASSERT_EQ(received.size(), 1u) << "the tracking republishes its sleep-safe notifier's changes";
    EXPECT_EQ(received[0].connected.count(test.device("Headphones", false)), 1u);
}
