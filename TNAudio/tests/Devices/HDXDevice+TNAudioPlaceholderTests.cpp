// Tests of the placeholder devices: what each is, what it resolves to as the system devices and the alerts setting change, and the stand-in devices.
#include "HDXDevice+TNAudioPlaceholder.h"

#include "HDXDeviceManager+TNAudioDeviceSets.h"
#include "SystemDevicesTestWorld.h"

#include <gtest/gtest.h>

namespace {

using Device = std::shared_ptr<HDXDevice>;

// One row describes one accessor. It holds the function and not the device it returns, so the
// table creates no placeholder while static data is set up, and the test can call the accessor
// twice to compare what it gets.
struct PlaceholderRow {
    const char* member;
    Device (*get)();
    const char* name;
    const char* uid;
    bool input;
};

// The two dummy rows share the name "No Device Available", so a name is not enough to identify a
// placeholder. The UID and the direction are what tell those two apart.
const PlaceholderRow kPlaceholders[] = {
    {"noRedirectDevice", noRedirectDevice, "No Redirect", "Tonara:VirtualSystemDevice-noRedirect", false},
    {"trackSystemEffectsDevice", trackSystemEffectsDevice, "Track System Output", "Tonara:VirtualSystemDevice-trackSystem", false},
    {"virtualEffectsDevice", virtualEffectsDevice, "Effects Output", "Tonara:VirtualSystemDevice-virtualEffectsOutput", false},
    {"virtualDefaultOutput", virtualDefaultOutput, "Default Output", "Tonara:VirtualSystemDevice-virtualDefaultOutput", false},
    {"virtualDefaultInput", virtualDefaultInput, "Default Input", "Tonara:VirtualSystemDevice-virtualDefaultInput", true},
    {"dummySystemOutput", dummySystemOutput, "No Device Available", "Tonara:VirtualSystemDevice-dummyOutput", false},
    {"dummySystemInput", dummySystemInput, "No Device Available", "Tonara:VirtualSystemDevice-dummyInput", true},
};

} // namespace

TEST(PlaceholderDevices, EachIsOneMarkedOfflineDeviceWithItsNameUIDAndDirection)
{
    SystemDevicesTestWorld test;
    for (const auto& row : kPlaceholders) {
        SCOPED_TRACE(row.member);
        Device device = row.get();
        ASSERT_TRUE(device);
        // Device is a shared pointer, so this compares object identity and not equal contents.
        // Code that compares a device with a placeholder by pointer depends on it.
        EXPECT_EQ(row.get(), device) << "the same object at every read";
        EXPECT_EQ(device->name(), row.name);
        EXPECT_EQ(device->deviceUID(), std::optional<std::string>(row.uid));
        EXPECT_EQ(device->isInput(), row.input);
        EXPECT_TRUE(isDummyDevice(*device));
        EXPECT_FALSE(device->isConnected());
        EXPECT_EQ(device->deviceID(), 0u);
        // Tapping and metering part ways here: the source of a placeholder is null, while its
        // meter device is the placeholder itself. Callers must expect null from the first.
        EXPECT_EQ(preferredSourceDevice(device), nullptr) << "a placeholder is never tapped";
        EXPECT_EQ(preferredMeterDevice(device), device);
        EXPECT_FALSE(isActive(device));
    }
    // The table loop compares a placeholder with itself alone. Since these two carry the same
    // name, this line makes sure that they are not one shared object.
    EXPECT_NE(dummySystemOutput(), dummySystemInput());
    EXPECT_FALSE(isDummyDevice(*test.device("Speakers", false)));
    EXPECT_EQ(std::string(TNVirtualSystemDeviceUIDPrefix), "Tonara:VirtualSystemDevice-");
}

TEST(PlaceholderDevices, RolesResolveToTheCurrentSystemDevicesAndFollowTheAlertsSetting)
{
    SystemDevicesTestWorld test;
    // The effects default is moved to the USB device so that it differs from the output default.
    // With both on the speakers, the rows with the alerts setting on and off would expect the same
    // device and prove nothing.
    test.hal->setDefaultDevice(platform::coreaudio::DefaultDevice::SoundEffects, test.id(devices_test::kUSBUID));
    test.world.runUntilIdle();
    test.startTracking();
    const Device speakers = test.device("Speakers", false);
    const Device usb = test.device(devices_test::kUSBUID, false);
    const Device mic = test.device("Mic", true);
    struct Row {
        bool alertsTrackSystem;
        Device placeholder;
        Device resolvesTo;
    };
    // With alerts not following the output, the effects placeholders give the effects default,
    // here usb. With alerts following it, the same two give speakers. The no-redirect placeholder
    // gives the output default either way, and the dummies resolve to themselves because no system
    // role stands behind them.
    const Row rows[] = {
        {false, noRedirectDevice(), speakers},
        {false, virtualDefaultOutput(), speakers},
        {false, virtualDefaultInput(), mic},
        {false, virtualEffectsDevice(), usb},
        {false, trackSystemEffectsDevice(), usb},
        {false, dummySystemOutput(), dummySystemOutput()},
        {false, dummySystemInput(), dummySystemInput()},
        {true, virtualEffectsDevice(), speakers},
        {true, trackSystemEffectsDevice(), speakers},
        {true, noRedirectDevice(), speakers},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.placeholder->name() + (row.alertsTrackSystem ? ", alerts following the output" : ""));
        // All rows share one manager and the setting stays as the last row left it, so it is
        // written before every check. The resolution is read straight afterwards, without running
        // the world, so the change has to count at once.
        setAlertsTrackingSystem(*test.manager, row.alertsTrackSystem);
        EXPECT_EQ(resolved(row.placeholder), row.resolvesTo);
    }
    EXPECT_EQ(resolved(nullptr), nullptr);
}

TEST(PlaceholderDevices, TheOutputsPlaceholdersIncludeTheEffectsOnesOnlyWhileAlertsFollowTheOutput)
{
    SystemDevicesTestWorld test;
    using Kind = TNAudioSystemDeviceType;
    // The setting is written out even for the off case, so the test doesn't depend on what a new
    // world starts with.
    setAlertsTrackingSystem(*test.manager, false);
    // Vectors are compared, so the order is part of the expectation: the default placeholder comes
    // before the no-redirect one.
    EXPECT_EQ(placeholderDevices(Kind::output), (std::vector<Device>{virtualDefaultOutput(), noRedirectDevice()}));
    EXPECT_EQ(placeholderDevices(Kind::input), (std::vector<Device>{virtualDefaultInput()}));
    EXPECT_EQ(placeholderDevices(Kind::effects), (std::vector<Device>{virtualEffectsDevice(), trackSystemEffectsDevice()}));
    setAlertsTrackingSystem(*test.manager, true);
    // The two effects placeholders go after the output ones and keep the order they have in their
    // own list. Turning the setting on therefore lengthens the list from two to four without
    // moving the first entries.
    EXPECT_EQ(placeholderDevices(Kind::output),
        (std::vector<Device>{virtualDefaultOutput(), noRedirectDevice(), virtualEffectsDevice(), trackSystemEffectsDevice()}));
}

TEST(PlaceholderDevices, ARealDeviceStandsForItself)
{
    SystemDevicesTestWorld test;
    const Device speakers = test.device("Speakers", false);
    EXPECT_EQ(resolved(speakers), speakers);
    EXPECT_EQ(preferredSourceDevice(speakers), speakers);
    EXPECT_EQ(preferredMeterDevice(speakers), speakers);
    EXPECT_FALSE(isActive(speakers)) << "no process plays on it";
}

namespace {

// The same UID is written out again in the JSON below. Both must change together, or the lookup in
// the test finds no device.
const char* kHeadphonesUSB = "AppleUSBAudioEngine:Apple Inc.:AirPods Max USB Audio:SERIAL1:1";

// Headphones that connect by Bluetooth and by USB at once, both sides shown.
const char* kHeadphonesWorld = R"({
  "devices": [
    {"uid": "Speakers", "name": "Speakers", "output": {"streams": [{"channels": 2}]}},
    {"uid": "AppleUSBAudioEngine:Apple Inc.:AirPods Max USB Audio:SERIAL1:1", "name": "AirPods Max USB",
     "manufacturer": "Apple Inc.", "transport": "usb ", "output": {"streams": [{"channels": 2}]}},
    {"uid": "BTHeadset", "name": "AirPods Max", "manufacturer": "Apple Inc.", "modelUID": "2016 4c", "transport": "blue",
     "output": {"streams": [{"channels": 2}]}, "input": {"streams": [{"channels": 1}]}}
  ],
  "defaults": {"output": "Speakers", "soundEffects": "Speakers"}
})";

} // namespace

TEST(PlaceholderDevices, TheUSBSideOfHeadphonesStandsForTheBluetoothSideAndIsWhatIsTappedMeteredAndSwitchedTo)
{
    SystemDevicesTestWorld test(kHeadphonesWorld);
    test.startTracking();
    const Device usb = test.device(kHeadphonesUSB, false);
    const Device bluetooth = test.device("BTHeadset", false);
    ASSERT_TRUE(usb && bluetooth);
    // Everything below rests on this link between the two sides. If the pairing is not made, the
    // test stops here and not at a later, less telling mismatch.
    ASSERT_EQ(bluetooth->airPodsMaxUSBDevice(), usb);

    // The two directions are opposite on purpose: identity goes from USB to Bluetooth, while sound
    // is taken from and metered on USB. Resolving the Bluetooth side again changes nothing.
    EXPECT_EQ(resolved(usb), bluetooth);
    EXPECT_EQ(resolved(bluetooth), bluetooth);
    EXPECT_EQ(preferredSourceDevice(bluetooth), usb);
    EXPECT_EQ(preferredMeterDevice(bluetooth), usb);
    // Three outputs are connected, but usb resolves to bluetooth and the set drops the duplicate,
    // which leaves two.
    EXPECT_EQ(connectedOutputDevicesResolved(*test.manager), (HDXDeviceSet{test.device("Speakers", false), bluetooth}))
        << "both sides connected, the pair counts once, as its Bluetooth side";

    // The caller passes the Bluetooth side, yet the system default has to become the USB side. The
    // default is read back from the HAL once the queued work has run, so the check covers the real
    // switch and not just the request.
    setCurrentSystemOutput(*test.manager, bluetooth);
    test.world.runUntilIdle();
    EXPECT_EQ(test.hal->defaultDevice(platform::coreaudio::DefaultDevice::Output), test.id(kHeadphonesUSB));
}

TEST(PlaceholderDevices, TheMembersAreReachedByNameAndResolvedIsAnnouncedWithItsNewDevice)
{
    using platform::observation::Observable;
    SystemDevicesTestWorld test;
    // The keys have to be registered before the lookups by string below can reach these members.
    TNAudioRegisterStandInDeviceKeys();
    test.startTracking();
    const Device speakers = test.device("Speakers", false);
    const Device usb = test.device(devices_test::kUSBUID, false);
    struct Row {
        Device device;
        const char* key;
        platform::observation::AnyValue value;
    };
    // The expected values carry their type: a device for the members that return one, a bool for
    // the predicates. The placeholder row for the meter expects the placeholder itself, matching
    // the direct call in the first test.
    const Row rows[] = {
        {virtualDefaultOutput(), "resolved", speakers},
        {noRedirectDevice(), "isDummyDevice", true},
        {speakers, "isDummyDevice", false},
        {speakers, "preferredSourceDevice", speakers},
        {noRedirectDevice(), "preferredMeterDevice", noRedirectDevice()},
        {speakers, "isActive", false},
        {speakers, "isValid", true},
        {virtualDefaultInput(), "isOutput", false},
        {speakers, "isWFVAD", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.device->name() + " " + row.key);
        EXPECT_EQ(row.device->valueForKey(row.key), row.value);
    }

    std::vector<Device> announced;
    auto observation = virtualDefaultOutput()->observe("resolved", Observable::New, [&](const Observable::Change& change) {
        // The typed read gives null when the value is not a device, so such a change is left out
        // of the list and would show up as a missing entry.
        if (const Device* device = change.newValue.get<Device>())
            announced.push_back(*device);
    });
    test.hal->setDefaultDevice(platform::coreaudio::DefaultDevice::Output, test.id(devices_test::kUSBUID));
    test.world.runUntilIdle();
    // Exactly one entry is expected. The speakers, which were the value when observing began, are
    // not delivered, and moving the default announces the new device once.
    EXPECT_EQ(announced, std::vector<Device>{usb});
}
