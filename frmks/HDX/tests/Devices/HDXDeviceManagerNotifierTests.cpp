// HDXDeviceManagerNotifierTests: which passes reach a notifier that watches device keys, and registration by callable identity.
#include "HDXDeviceManagerNotifier.h"

#include "DeviceTestWorld.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace devices_test;
using platform::coreaudio::DefaultDevice;

// Checks which device changes reach a notifier and how notifiers are registered. A notifier may
// carry a list of device keys; it remembers the state of those keys for each device and passes on
// an update only when one of them changed. An empty list turns this filter off. Some tests go
// through the manager and the simulated audio system, while others build a notifier directly and
// hand it the sets of one pass through _notifyConnected. Connections are reported whatever the
// list says.
TEST(HDXDeviceManagerNotifier, WatchingNotifierHearsOnlyOfWatchedChanges)
{
    struct Row {
        const char* name;
        std::vector<std::string> watching;
        bool hearsRename;
    };
    const Row rows[] = {
        {"watching channels and defaults", {"channelCount", "isDefault"}, false},
        {"watching the name", {"name"}, true},
        {"an empty list watches nothing", {}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DeviceTestWorld test;
        DeliveryLog log;
        // The notifier is added before the rename, so the name it remembers is the old one.
        test.manager->addDeviceNotifier(nullptr, row.watching, log.block());
        auto speakers = test.device("Speakers", false);
        test.hal->renameDevice(test.id("Speakers"), "Desk Speakers");
        test.world.runUntilIdle();
        auto deliveries = log.deliveries();
        EXPECT_EQ(std::any_of(deliveries.begin(), deliveries.end(), [&](const Delivery& d) { return d.updated.contains(speakers); }),
            row.hearsRename);
    }
}

// The notifier has its own serial queue here, and runUntilIdle must also drain that one before the
// deliveries are read. Exactly one delivery is expected, holding both the device that gained the
// role and the one that lost it.
TEST(HDXDeviceManagerNotifier, NewDefaultReachesANotifierWatchingDefaults)
{
    DeviceTestWorld test;
    DeliveryLog log;
    test.manager->addDeviceNotifier(platform::dispatch::Queue::createSerial("notifier"), {"channelCount", "isDefault"}, log.block());
    auto usb = test.device(kUSBUID, false);
    auto speakers = test.device("Speakers", false);
    test.hal->setDefaultDevice(DefaultDevice::Output, test.id(kUSBUID));
    test.world.runUntilIdle();
    auto deliveries = log.deliveries();
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].updated, (HDXDeviceSet {usb, speakers}));
    EXPECT_TRUE(deliveries[0].connected.empty());
}

// Comparing remembered with current state would miss a role that was lost and regained within one
// pass. The pass therefore names devices with role changes in its fourth set, and that set alone
// must be enough.
TEST(HDXDeviceManagerNotifier, RoleLostAndRegainedInOnePassStillCounts)
{
    DeviceTestWorld test;
    auto speakers = test.device("Speakers", false);
    DeliveryLog watchingDefaults;
    DeliveryLog watchingChannels;
    HDXDeviceSet devices {speakers};
    // Both notifiers are given the speakers at construction, so their state is already on record
    // when the pass arrives.
    HDXDeviceManagerNotifier defaults(nullptr, {"isDefault"}, devices, watchingDefaults.block());
    HDXDeviceManagerNotifier channels(nullptr, {"channelCount"}, devices, watchingChannels.block());
    // Its state is what it was, but the pass says its role changed.
    defaults._notifyConnected({}, {}, {speakers}, {speakers});
    channels._notifyConnected({}, {}, {speakers}, {speakers});
    ASSERT_EQ(watchingDefaults.deliveries().size(), 1u);
    EXPECT_EQ(watchingDefaults.deliveries()[0].updated, devices);
    // The role set counts only for a notifier that watches isDefault; channelCount is unaffected
    // by it.
    EXPECT_TRUE(watchingChannels.deliveries().empty());
}

// The notifier starts with no devices, so the state it compares against later can only come from
// the pass that reported the connection.
TEST(HDXDeviceManagerNotifier, ADeviceConnectedInAPassIsWatchedFromThen)
{
    DeviceTestWorld test;
    auto speakers = test.device("Speakers", false);
    DeliveryLog log;
    HDXDeviceManagerNotifier channels(nullptr, {"channelCount"}, {}, log.block());
    channels._notifyConnected({speakers}, {}, {speakers}, {});
    ASSERT_EQ(log.deliveries().size(), 1u) << "a connection is always told";
    // A later pass that changed nothing watched: the state recorded at the connection holds.
    channels._notifyConnected({}, {}, {speakers}, {});
    // Still the one delivery from before: the device is in the updated set, but its channel count
    // matches the recorded one.
    EXPECT_EQ(log.deliveries().size(), 1u);
}

// The callable is the key of a registration. Adding the same one again changes nothing: the
// notifier keeps its first queue and its empty list, and the second queue and the "name" list are
// dropped.
TEST(HDXDeviceManagerNotifier, RegistrationIsByCallableIdentity)
{
    DeviceTestWorld test;
    DeliveryLog log;
    auto first = platform::dispatch::Queue::createSerial("first");
    test.manager->addDeviceNotifier(first, log.block());
    test.manager->addDeviceNotifier(platform::dispatch::Queue::createSerial("second"), {"name"}, log.block());
    size_t index = 0;
    // Finds the notifier and writes its position through the pointer. When there is none, the
    // result is null and the position becomes SIZE_MAX.
    auto notifier = test.manager->_notifierForBlock(log.block(), &index);
    ASSERT_TRUE(notifier);
    EXPECT_EQ(notifier->queue(), first);
    EXPECT_TRUE(notifier->watchingValues().empty());
    EXPECT_EQ(index, 0u);
    // Another callable with the same behaviour is another registration.
    DeliveryLog other;
    EXPECT_EQ(test.manager->_notifierForBlock(other.block()), nullptr);
    // Removing a callable that was never added must leave the existing registration alone.
    test.manager->removeDeviceNotifier(other.block());
    EXPECT_TRUE(test.manager->_notifierForBlock(log.block()));

    test.manager->removeDeviceNotifier(log.block());
    EXPECT_EQ(test.manager->_notifierForBlock(log.block(), &index), nullptr);
    EXPECT_EQ(index, SIZE_MAX);
    // A rename would reach an unfiltered notifier, so an empty log shows that the removal took
    // effect.
    test.hal->renameDevice(test.id("Speakers"), "Desk Speakers");
    test.world.runUntilIdle();
    EXPECT_TRUE(log.deliveries().empty());
}
