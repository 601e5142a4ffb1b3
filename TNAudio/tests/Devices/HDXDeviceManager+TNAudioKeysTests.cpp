// Tests of the engine's device-manager members reached by name: the tracked system devices and the placeholders.
#include "HDXDeviceManager+TNAudioKeys.h"

#include "HDXDevice+TNAudioPlaceholder.h"
#include "SystemDevicesTestWorld.h"

#include <gtest/gtest.h>

#include <string>

using platform::coreaudio::DefaultDevice;
using platform::observation::AnyValue;
using platform::observation::Observable;

// Each key is checked against the typed accessor for the same property, then written through
// setValueForKey. A true result from the write means only that the value was accepted. The device
// itself changes once the world has run its queues, so the old output is still read straight after
// the call.
TEST(DeviceManagerKeys, TheSystemDevicesReadObserveAndSwitchByName)
{
    TNAudioRegisterDeviceManagerKeys();
    SystemDevicesTestWorld test;
    // Tracking starts off so that choosing the tracking placeholder further down has a setting to
    // turn on. If it were on already, the later check of alertsTrackingSystem would prove nothing.
    setAlertsTrackingSystem(*test.manager, false);
    test.startTracking();
    const auto speakers = test.device("Speakers", false);
    const auto usb = test.device(devices_test::kUSBUID, false);
    EXPECT_EQ(test.manager->valueForKey("currentSystemOutput"), AnyValue(speakers));
    EXPECT_EQ(test.manager->valueForKey("currentSystemInput"), AnyValue(currentSystemInput(*test.manager)));
    EXPECT_EQ(test.manager->valueForKey("currentSystemEffects"), AnyValue(currentSystemEffects(*test.manager)));

    // Initial reports the speakers as the observation is made, and New adds the interface after
    // the switch, so exactly two values are expected.
    std::vector<AnyValue> seen;
    auto observation = test.manager->observe("currentSystemOutput", Observable::Initial | Observable::New,
        [&seen](const Observable::Change& change) { seen.push_back(change.newValue); });
    EXPECT_TRUE(test.manager->setValueForKey(AnyValue(usb), "currentSystemOutput"));
    EXPECT_EQ(currentSystemOutput(*test.manager), speakers) << "the switch runs later, on the device change queue";
    test.world.runUntilIdle();
    EXPECT_EQ(currentSystemOutput(*test.manager), usb);
    EXPECT_EQ(seen, (std::vector<AnyValue> {AnyValue(speakers), AnyValue(usb)})) << "observers get the devices themselves";

    EXPECT_TRUE(test.manager->setValueForKey(AnyValue(trackSystemEffectsDevice()), "currentSystemEffects"));
    EXPECT_TRUE(alertsTrackingSystem(*test.manager));
    EXPECT_EQ(test.manager->valueForKey("currentSystemEffects"), AnyValue(trackSystemEffectsDevice()));

    struct Refused {
        const char* what;
        AnyValue value;
    };
    // The two rows fail for different reasons: the first holds the right pointer type but no
    // device, the second holds a type that is no device pointer at all.
    const Refused refused[] = {
        {"no device", AnyValue(std::shared_ptr<HDXDevice>())},
        {"not a device", AnyValue(std::string("USB"))},
    };
    for (const Refused& row : refused) {
        SCOPED_TRACE(row.what);
        EXPECT_FALSE(test.manager->setValueForKey(row.value, "currentSystemOutput"));
        // Accepted writes take effect later, so the queues must run before the output is compared.
        // Without this step a switch queued by mistake would go unnoticed.
        test.world.runUntilIdle();
        EXPECT_EQ(currentSystemOutput(*test.manager), usb);
    }
}

TEST(DeviceManagerKeys, ThePlaceholdersReadByNameOnly)
{
    TNAudioRegisterDeviceManagerKeys();
    SystemDevicesTestWorld test;
    struct Row {
        const char* key;
        // The row stores the function, not its result, so the placeholder is fetched inside the
        // loop, after the keys are registered and the world exists.
        std::shared_ptr<HDXDevice> (*placeholder)();
    };
    const Row rows[] = {
        {"virtualDefaultOutput", virtualDefaultOutput},
        {"virtualDefaultInput", virtualDefaultInput},
        {"virtualEffectsDevice", virtualEffectsDevice},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(test.manager->valueForKey(row.key), AnyValue(row.placeholder()));
        // The value is an ordinary output device, a kind that currentSystemOutput accepts in the
        // test above, so the refusal must come from the key and not from the value.
        EXPECT_FALSE(test.manager->setValueForKey(AnyValue(test.device("Speakers", false)), row.key)) << "read-only";
    }
}
