// Tests of the engine's device members reached by name.
#include "HDXDevice+TNAudioKeys.h"

#include "frmks/HDX/tests/Devices/DeviceTestWorld.h"
#include "HDXDevice+TNAudioHardwareProperties.h"
#include "HDXDevice+TNAudioOverrides.h"

#include "platform/CoreAudio/HALPropertyStore.h"
#include "platform/Foundation/JSON.h"

#include <gtest/gtest.h>

using devices_test::DeviceTestWorld;
using platform::observation::AnyValue;
using platform::observation::Observable;

namespace {

const char* kAggregateWorld = R"({
  "devices": [
    {"uid": "A", "name": "A", "output": {"streams": [{"channels": 2}]}},
    {"uid": "B", "name": "B", "output": {"streams": [{"channels": 2}]}},
    {"uid": "AB", "name": "AB", "transport": "grup", "output": {"streams": [{"channels": 4}]},
     "aggregate": {"subDevices": ["A", "B"], "main": "A", "composition": {"subdevices": [
        {"uid": "A", "channels-in": 0, "channels-out": 2}, {"uid": "B", "channels-in": 0, "channels-out": 2}]}}}
  ],
  "defaults": {"output": "A", "soundEffects": "A"}
})";

} // namespace

TEST(DeviceKeys, MembersReadAndWriteByName)
{
    TNAudioRegisterDeviceKeys();
    DeviceTestWorld world(kAggregateWorld);
    auto a = world.device("A", false);
    auto aggregate = world.device("AB", false);

    EXPECT_EQ(a->valueForKey("isVisible"), AnyValue(true));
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
    EXPECT_EQ(aggregate->valueForKey("subdevices"), AnyValue(std::vector<std::shared_ptr<HDXDevice>> {a, world.device("B", false)}));
    EXPECT_EQ(aggregate->valueForKey("activeSubdevices"), AnyValue(activeSubdevices(aggregate)));
    EXPECT_EQ(a->valueForKey("isActiveNonExempt"), AnyValue(false));
    EXPECT_EQ(a->valueForKey("activeProcessesWithoutExempt"), AnyValue(HDXProcessSet {}));
    EXPECT_EQ(a->valueForKey("noSuchKey"), AnyValue());
}

TEST(DeviceKeys, AggregateViewsAreAnnouncedWithTheAggregateDescription)
{
    TNAudioRegisterDeviceKeys();
    DeviceTestWorld world(kAggregateWorld);
    auto aggregate = world.device("AB", false);
    std::vector<std::string> seen;
    auto subdevices = aggregate->observe("subdevices", Observable::New, [&](const Observable::Change& change) { seen.push_back(change.key); });
    auto composition = aggregate->observe("aggregateComposition", Observable::New,
        [&](const Observable::Change& change) { seen.push_back(change.key); });

    auto changed = platform::foundation::JSON::read(R"({"name": "Renamed", "subdevices": [
        {"uid": "B", "channels-in": 0, "channels-out": 2}, {"uid": "A", "channels-in": 0, "channels-out": 2}]})");
    ASSERT_TRUE(changed);
    world.hal->setProperty(world.id("AB"), {kFourCC("acom"), kAudioObjectPropertyScopeGlobal, 0},
        platform::coreaudio::HALPropertyStore::object(changed.value(), true));
    world.world.runUntilIdle();
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string> {"aggregateComposition", "subdevices"}));
}
