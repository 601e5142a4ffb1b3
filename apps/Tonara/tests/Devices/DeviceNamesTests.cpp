// DeviceNamesTests: nicknames over the names the library computes, on both directions; the hidden rules of network
// receivers; the route processes told of a receiver's volume path.
#include "HDXDevice+TNDeviceNames.h"

#include <gtest/gtest.h>

#include "DeviceMutationCoordinator.h"
#include "HDXDevice+TNDeviceControl.h"
#include "HDXDevice.h"
#include "RLYManager.h"
#include "RLYServiceNames.h"
#include "TNPreferences.h"
#include "frmks/HDX/tests/Devices/DeviceTestWorld.h"
#include "platform/Notify/DistributedNotificationCenter.h"

using platform::foundation::Value;

namespace {

// The same text is written out again as the second device's uid in the JSON below, so the two must
// change together.
const char* kReceiverUID = "com.velmora.Relaydock::Kitchen";

// An interface with both directions, and a network receiver whose name carries the route process's decoration.
std::string namesWorld()
{
    // The raw string is closed after "Kitchen [" and reopened at "]" so that the name carries
    // whatever RLYProcessName() returns at run time. The receiver has an output only, and no
    // volume entry.
    return std::string(R"({
  "devices": [
    {"uid": "Duo", "name": "Duo Interface", "manufacturer": "Maker", "modelUID": "Duo:1", "transport": "usb ",
     "input": {"streams": [{"channels": 2}], "volume": 0.5},
     "output": {"streams": [{"channels": 2}], "volume": 0.5, "mute": false}},
    {"uid": "com.velmora.Relaydock::Kitchen", "name": "Kitchen [)") + RLYProcessName() + R"(]", "manufacturer": "Maker",
     "modelUID": "Kitchen:1", "transport": "virt", "output": {"streams": [{"channels": 2}]}}
  ],
  "defaults": {"input": "Duo", "output": "Duo", "soundEffects": "Duo"}
})";
}

class DeviceNamesTest : public ::testing::Test {
protected:
    DeviceNamesTest() { installDeviceSwizzles(); }

    devices_test::DeviceTestWorld devices{namesWorld()};
    // A reference into the member above, which must stay declared first: members are built in
    // declaration order. The constructor body, and with it the swizzles, runs once both are in
    // place.
    platform::testing::World& world = devices.world;
};

} // namespace

TEST_F(DeviceNamesTest, NicknameNamesBothDirectionsOverTheCachedNames)
{
    auto output = devices.device("Duo", false);
    auto input = devices.device("Duo", true);
    ASSERT_TRUE(output && input);
    // Read before a nickname exists, so the last check can tell that clearing restores this very
    // name.
    const std::string libraryName = output->displayName();
    EXPECT_FALSE(nickname(*output));

    setNickname(*output, "Studio");
    // The nickname was set through the output alone. Finding it on the input as well shows that it
    // belongs to the device and not to one direction.
    for (const auto& device : {output, input}) {
        SCOPED_TRACE(device->isInput() ? "input" : "output");
        EXPECT_EQ(nickname(*device), "Studio");
        EXPECT_EQ(device->displayName(), "Studio");
        EXPECT_EQ(device->displayNameWithSource(), "Studio");
        EXPECT_EQ(device->nameWithSource(), "Studio");
        EXPECT_EQ(device->overrideForKey(TNDeviceNicknameOverrideKey), Value("Studio"));
    }

    // Cleared through the input this time, so a write from either direction is seen to reach the
    // other.
    setNickname(*input, "");
    EXPECT_FALSE(nickname(*output)) << "the empty text clears it on both";
    EXPECT_FALSE(output->overrideForKey(TNDeviceNicknameOverrideKey));
    EXPECT_EQ(output->displayName(), libraryName) << "the cached name again";
}

TEST_F(DeviceNamesTest, ReceiverNamesLoseTheRouteProcessDecoration)
{
    auto receiver = devices.device(kReceiverUID, false);
    ASSERT_TRUE(receiver);
    EXPECT_EQ(receiver->displayName(), "Kitchen");
    EXPECT_EQ(receiver->displayNameWithSource(), "Kitchen");
    EXPECT_FALSE(HDXDevice::displayNameIncludesConnectionStateSymbolPrefix());
}

TEST_F(DeviceNamesTest, HiddenRulesOfReceiversAndOtherDevices)
{
    struct Row {
        const char* name;
        bool receiver;
        bool showingReceivers;
        bool hidden;
        // The override left after the setter ran; nullopt means that none is stored.
        std::optional<bool> stored;
        bool reads;
    };
    // The setter stores a value only where it differs from the default. A collapsed receiver is
    // hidden by default, so keeping it visible must store false. A shown receiver or another
    // device is visible by default, so unhiding it removes the override. Hiding stores true in
    // each of these cases.
    const Row rows[] = {
        {"receiver, collapsed, kept visible", true, false, false, false, false},
        {"receiver, collapsed, hidden", true, false, true, true, true},
        {"receiver, shown, unhidden", true, true, false, std::nullopt, false},
        {"receiver, shown, hidden", true, true, true, true, true},
        {"other device, unhidden", false, false, false, std::nullopt, false},
        {"other device, hidden", false, true, true, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(TNPreferences::shared()->setAirplayDevicesShowing(row.showingReceivers));
        auto device = row.receiver ? devices.device(kReceiverUID, false) : devices.device("Duo", false);
        // Each row starts from a stored true. Without it, the rows that expect no override would
        // pass even if the setter removed nothing.
        device->setOverride(Value(true), TNDeviceHiddenOverrideKey);
        setHiddenFromUI(*device, row.hidden);
        world.runUntilIdle();
        auto stored = device->overrideForKey(TNDeviceHiddenOverrideKey);
        EXPECT_EQ(stored ? stored->boolean() : std::nullopt, row.stored);
        EXPECT_EQ(hiddenFromUI(*device), row.reads);
    }

    auto receiver = devices.device(kReceiverUID, false);
    // The rows left an override of true on the receiver. It has to go before the default, which
    // follows the showing preference, can be read.
    receiver->setOverride(std::nullopt, TNDeviceHiddenOverrideKey);
    ASSERT_TRUE(TNPreferences::shared()->setAirplayDevicesShowing(false));
    EXPECT_TRUE(hiddenFromUI(*receiver)) << "collapsed receivers are hidden by default";
    ASSERT_TRUE(TNPreferences::shared()->setAirplayDevicesShowing(true));
    EXPECT_FALSE(hiddenFromUI(*receiver));

    auto output = devices.device("Duo", false);
    auto input = devices.device("Duo", true);
    setHiddenFromUI(*output, true);
    EXPECT_TRUE(hiddenFromUI(*input)) << "hiding one direction hides the other";

    // Each hidden receiver's virtual device is still being deleted, a pass every quarter of a second for up to
    // ten: let those teardowns end before the world goes, or the process ends with their tasks still waiting.
    world.advance(DeviceMutationCoordinator::deletionPatience + std::chrono::seconds(1));
}

TEST_F(DeviceNamesTest, ReceiverVolumePathOverrideTellsTheRouteProcesses)
{
    // A plain int is enough, because the observer's handler runs on the main queue, which this
    // test itself drives.
    int heard = 0;
    auto token = platform::notify::DistributedNotificationCenter::defaultCenter().addObserver(RLYConfigurationDidChange,
        std::nullopt, platform::dispatch::Queue::main(), [&](const auto&) { ++heard; });
    ASSERT_TRUE(token);
    auto receiver = devices.device(kReceiverUID, false);
    receiver->setOverride(Value(false), HDXDeviceHasVolumeKey);
    // The wait ends at the first delivery. The exact count after it catches a change that was
    // posted twice and had both posts delivered by then.
    world.runUntil([&] { return heard > 0; });
    EXPECT_EQ(heard, 1);
}
