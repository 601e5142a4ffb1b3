// Tests of the engine's device members reached by name.
#include "HDXDevice+TNAudioKeys.h"

#include "AggregateWorld.h"
#include "HDXDevice+TNAudioHardwareProperties.h"
#include "HDXDevice+TNAudioOverrides.h"

#include <gtest/gtest.h>

#include <algorithm>

using devices_test::DeviceTestWorld;
using platform::observation::AnyValue;
using platform::observation::Observable;


TEST(DeviceKeys, MembersReadAndWriteByName)
{
    // The names have to be registered before a device is asked by key. Both tests do it, so in a
    // run of the whole program registration must bear being repeated.
    TNAudioRegisterDeviceKeys();
    DeviceTestWorld world(devices_test::kAggregateWorld);
    auto a = world.device("A", false);
    auto aggregate = world.device("AB", false);

    EXPECT_EQ(a->valueForKey("isVisible"), AnyValue(true));
    // Ignored and captured are two views of one flag, each the opposite of the other: setting
    // ignored makes captured false, and setting captured makes ignored false again.
    EXPECT_TRUE(a->setValueForKey(AnyValue(true), "isIgnored"));
    EXPECT_TRUE(isIgnored(*a));
    EXPECT_EQ(a->valueForKey("isCaptured"), AnyValue(false));
    EXPECT_TRUE(a->setValueForKey(AnyValue(true), "isCaptured"));
    EXPECT_EQ(a->valueForKey("isIgnored"), AnyValue(false));
    EXPECT_FALSE(a->setValueForKey(AnyValue(std::string("yes")), "isIgnored")) << "a value of another type is refused";
    EXPECT_TRUE(a->setValueForKey(AnyValue(0.5), "syncOffset"));
    EXPECT_EQ(a->valueForKey("syncOffset"), AnyValue(0.5));
    EXPECT_FALSE(a->setValueForKey(AnyValue(true), "isVisible")) << "read-only";

    EXPECT_EQ(aggregate->valueForKey("preferredSubdevice"), AnyValue(a));
    // The wrapped value has to match in type as well as content, so a caller gets a vector of
    // shared device pointers, in order.
    EXPECT_EQ(aggregate->valueForKey("subdevices"), AnyValue(std::vector<std::shared_ptr<HDXDevice>> {a, world.device("B", false)}));
    EXPECT_EQ(aggregate->valueForKey("activeSubdevices"), AnyValue(activeSubdevices(aggregate)));
    EXPECT_EQ(a->valueForKey("isActiveNonExempt"), AnyValue(false));
    EXPECT_EQ(a->valueForKey("activeProcessesWithoutExempt"), AnyValue(HDXProcessSet {}));
    // An unknown name reads as an empty value, which differs from a known member that holds false
    // or an empty set.
    EXPECT_EQ(a->valueForKey("noSuchKey"), AnyValue());
}

TEST(DeviceKeys, AggregateViewsAreAnnouncedWithTheAggregateDescription)
{
    TNAudioRegisterDeviceKeys();
    DeviceTestWorld world(devices_test::kAggregateWorld);
    auto aggregate = world.device("AB", false);
    std::vector<std::string> seen;
    auto subdevices = aggregate->observe("subdevices", Observable::New, [&](const Observable::Change& change) { seen.push_back(change.key); });
    auto composition = aggregate->observe("aggregateComposition", Observable::New,
        [&](const Observable::Change& change) { seen.push_back(change.key); });

    // Changes the aggregate's description as a whole. Neither observed member is set directly, so
    // their announcements can only follow from that.
    devices_test::recompose(world, "Renamed", "B", "A");
    world.world.runUntilIdle();
    // The order of the two announcements is left open, hence the sort. The exact comparison still
    // requires that each came once.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string> {"aggregateComposition", "subdevices"}));
}
