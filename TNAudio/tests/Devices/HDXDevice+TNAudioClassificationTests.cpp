// Tests of the device kinds the engine treats apart.
#include "HDXDevice+TNAudioClassification.h"

#include "frmks/HDX/tests/Devices/DeviceTestWorld.h"
#include "HDXDevice+TNAudioOverrides.h"

#include "platform/CoreAudio/HALPropertyStore.h"

#include <gtest/gtest.h>

using devices_test::DeviceTestWorld;

namespace {

// The device description and the table below spell this UID out again inside their literals, so
// all of them have to change together.
const std::string kHeadphonesUSB = "AppleUSBAudioEngine:Apple Inc.:AirPods Max USB Audio:SERIAL1:1";

// Devices of every kind; those marked hidden the HAL hides.
const char* kKindsWorld = R"({
  "devices": [
    {"uid": "Speakers", "name": "Speakers", "output": {"streams": [{"channels": 2}]}},
    {"uid": "TNOutputGroup::Living", "name": "Group", "hidden": true, "transport": "virt", "output": {"streams": [{"channels": 2}]}},
    {"uid": "com.velmora.Relaydock:Kitchen", "name": "Kitchen", "hidden": true, "transport": "virt", "output": {"streams": [{"channels": 2}]}},
    {"uid": "HiddenThing", "name": "Hidden", "hidden": true, "output": {"streams": [{"channels": 2}]}},
    {"uid": "AppleUSBAudioEngine:Apple Inc.:AirPods Max USB Audio:SERIAL1:1", "name": "AirPods Max", "hidden": true,
     "manufacturer": "Apple Inc.", "transport": "usb ", "output": {"streams": [{"channels": 2}]}},
    {"uid": "BTHeadset", "name": "AirPods Max", "manufacturer": "Apple Inc.", "modelUID": "2016 4c", "transport": "blue",
     "output": {"streams": [{"channels": 2}]}, "input": {"streams": [{"channels": 1}]}},
    {"uid": "BGMDevice", "name": "Unsupported", "output": {"streams": [{"channels": 2}]}},
    {"uid": "BGMDeviceLater", "name": "Supported", "output": {"streams": [{"channels": 2}]}},
    {"uid": "KrispAudioDeviceMic", "name": "Noise filter", "transport": "virt", "input": {"streams": [{"channels": 1}]}},
    {"uid": "~:AMS2_StackedOutput:7", "name": "Stacked", "output": {"streams": [{"channels": 2}]}},
    {"uid": "Builder", "name": "Aggregate", "transport": "grup", "output": {"streams": [{"channels": 2}]}},
    {"uid": "HDXStereoMixdownDeviceExtra", "name": "Not the mix-down", "output": {"streams": [{"channels": 2}]}}
  ],
  "defaults": {"output": "Speakers", "soundEffects": "Speakers"}
})";

class Kinds : public ::testing::Test {
protected:
    // Finds a device of the test world, hidden or not. It first allows the UID and looks it up,
    // and only if that finds nothing asks the manager to adopt the device and looks again. A miss
    // is recorded as a failure with the UID and returned as null, so a caller that goes on has to
    // check.
    std::shared_ptr<HDXDevice> device(const std::string& uid, bool input = false)
    {
        world.manager->allowHiddenDevice(&uid);
        auto found = world.device(uid, input);
        if (!found && world.manager->adoptHiddenDevice(&uid))
            found = world.device(uid, input);
        EXPECT_NE(found, nullptr) << uid;
        return found;
    }

    DeviceTestWorld world {kKindsWorld};
};

} // namespace

TEST_F(Kinds, Table)
{
    // One line of expectations for a device and direction. The flags are positional in the rows
    // below, so a new one has to be added at the same place in each row.
    struct Row {
        const char* uid;
        bool input;
        bool excludedFromTap, passiveMetering, supported, unsupportedAggregate, group, mixDown;
    };
    // Several rows are near misses that pin down how a UID is matched: BGMDevice is unsupported
    // but BGMDeviceLater is not, and a UID that merely begins like the mix-down's is not the
    // mix-down. BTHeadset comes twice because only its input needs passive metering. Of the hidden
    // devices HiddenThing alone is excluded from tapping, while the group, the relay and the USB
    // headphones stay tappable.
    const Row rows[] = {
        {"Speakers", false, false, false, true, false, false, false},
        {"TNOutputGroup::Living", false, false, false, true, false, true, false},
        {"com.velmora.Relaydock:Kitchen", false, false, false, true, false, false, false},
        {"HiddenThing", false, true, false, true, false, false, false},
        {"AppleUSBAudioEngine:Apple Inc.:AirPods Max USB Audio:SERIAL1:1", false, false, false, true, false, false, false},
        {"BTHeadset", false, false, false, true, false, false, false},
        {"BTHeadset", true, false, true, true, false, false, false},
        {"BGMDevice", false, false, false, false, false, false, false},
        {"BGMDeviceLater", false, false, false, true, false, false, false},
        {"KrispAudioDeviceMic", true, false, true, true, false, false, false},
        {"~:AMS2_StackedOutput:7", false, false, false, true, true, false, false},
        {"Builder", false, false, false, true, true, false, false},
        {"HDXStereoMixdownDeviceExtra", false, false, false, true, false, false, false},
    };
    for (const Row& row : rows) {
        // Names the row in a failure message, with the direction, since BTHeadset would otherwise
        // be ambiguous.
        SCOPED_TRACE(std::string(row.uid) + (row.input ? " input" : " output"));
        auto subject = device(row.uid, row.input);
        // The failure is already recorded by device(). Skipping keeps the null pointer from being
        // dereferenced below and lets the remaining rows run.
        if (!subject)
            continue;
        EXPECT_EQ(isExludedFromTap(*subject), row.excludedFromTap);
        EXPECT_EQ(requiresPassiveMetering(*subject), row.passiveMetering);
        EXPECT_EQ(isSupportedDevice(*subject), row.supported);
        EXPECT_EQ(isUnsupportedAggregate(*subject), row.unsupportedAggregate);
        EXPECT_EQ(isDeviceGroup(*subject), row.group);
        EXPECT_EQ(isStereoMixDownDevice(*subject), row.mixDown);
        // Visibility is worked out from the device's state and not given as a column, so this
        // checks the rule for hidden and shown devices alike.
        EXPECT_EQ(isVisible(*subject), !subject->isHidden() && subject->isConnected());
    }
}

TEST_F(Kinds, AnIgnoredDeviceIsExcludedFromTappingWhateverItIs)
{
    // The table shows all four as tappable, three of them although they are hidden. The flag alone
    // is therefore what excludes them here.
    for (const char* uid : {"Speakers", "TNOutputGroup::Living", "com.velmora.Relaydock:Kitchen", kHeadphonesUSB.c_str()}) {
        SCOPED_TRACE(uid);
        auto subject = device(uid);
        setIsIgnored(*subject, true);
        EXPECT_TRUE(isExludedFromTap(*subject));
        // Clearing the flag has to bring back the former answer, so ignoring leaves no trace in
        // the classification.
        setIsIgnored(*subject, false);
        EXPECT_EQ(isExludedFromTap(*subject), false);
    }
}

TEST_F(Kinds, VisibilityFollowsHidingAndConnection)
{
    auto speakers = device("Speakers");
    EXPECT_TRUE(isVisible(*speakers));
    EXPECT_FALSE(isVisible(*device("HiddenThing")));
    // The test still holds the device object, so visibility can be asked after the hardware is
    // gone. The idle run lets the removal reach that object first.
    world.hal->removeDevice(world.id("Speakers"));
    world.world.runUntilIdle();
    EXPECT_FALSE(isVisible(*speakers));
}

TEST_F(Kinds, TheMixDownIsNoneWhileTheManagerDoesNotPublishIt)
{
    EXPECT_EQ(stereoMixDown(), nullptr);
}

TEST(StereoMixDown, IsTheManagersWhilePublishedAndHiddenYetTappable)
{
    // The policy is set before the world is built, so that it is already in force while the world
    // comes up.
    HDXAudioPolicies::policies()->setStereoMixdownDeviceEnabled(true);
    DeviceTestWorld world;
    auto mixDown = stereoMixDown();
    ASSERT_NE(mixDown, nullptr);
    EXPECT_TRUE(isStereoMixDownDevice(*mixDown));
    EXPECT_TRUE(mixDown->isHidden());
    // Being hidden excludes an ordinary device such as HiddenThing, but not the mix-down. The
    // ignored flag still wins over that exception, as the next lines show.
    EXPECT_FALSE(isExludedFromTap(*mixDown));
    setIsIgnored(*mixDown, true);
    EXPECT_TRUE(isExludedFromTap(*mixDown));
    setIsIgnored(*mixDown, false);
}

TEST_F(Kinds, CounterpartIsTheOtherDirectionOfTheSameHardware)
{
    auto output = device("BTHeadset");
    auto input = device("BTHeadset", true);
    // BTHeadset has both output and input streams, so the relation holds from either side.
    // Speakers has output only and gets null.
    EXPECT_EQ(counterpart(output), input);
    EXPECT_EQ(counterpart(input), output);
    EXPECT_EQ(counterpart(device("Speakers")), nullptr);
}

TEST_F(Kinds, TheBluetoothSideOfUSBHeadphonesIsFoundOnceAndShownOnlyWhileVisible)
{
    auto usb = device(kHeadphonesUSB);
    auto bluetooth = device("BTHeadset");
    // The link is stored on the Bluetooth side, which knows its USB device. The function under
    // test goes the other way, so it answers for the USB device and gives null when asked about
    // the Bluetooth one.
    ASSERT_EQ(bluetooth->airPodsMaxUSBDevice(), usb);
    EXPECT_EQ(airpodsMaxBTCounterpart(usb), bluetooth);
    EXPECT_EQ(airpodsMaxBTCounterpart(bluetooth), nullptr);
    EXPECT_EQ(airpodsMaxBTCounterpart(device("Speakers")), nullptr);

    // The partner gone: nothing, though the remembered pair stays and comes back with it.
    world.hal->removeDevice(world.id("BTHeadset"));
    world.world.runUntilIdle();
    EXPECT_EQ(airpodsMaxBTCounterpart(usb), nullptr);
    // The description is read again from the same text, so the headset returns with the same UID,
    // name and model as before.
    auto described = platform::coreaudio::AudioWorldReader::read(kKindsWorld);
    // Without this check a description that failed to parse would be used in the loop below.
    ASSERT_TRUE(described);
    for (const auto& description : described.value().devices) {
        if (description.uid == "BTHeadset")
            world.hal->addDevice(description);
    }
    world.world.runUntilIdle();
    // The comparison is by pointer: the returning headset has to be the same device object as
    // before the removal.
    EXPECT_EQ(airpodsMaxBTCounterpart(usb), bluetooth);
}

TEST_F(Kinds, TheUSBSideIsShownOnlyWhileTheHALShowsIt)
{
    auto usb = device(kHeadphonesUSB);
    auto bluetooth = device("BTHeadset");
    ASSERT_TRUE(usb->isHidden());
    // The link exists, yet both sides give null because the HAL hides the USB device. Asking the
    // USB device about itself makes no difference.
    EXPECT_EQ(airpodsMaxUSBIfVisible(bluetooth), nullptr);
    EXPECT_EQ(airpodsMaxUSBIfVisible(usb), nullptr);

    // Clears the hidden flag in the HAL. The device learns of it through the queues, hence the
    // idle run before it is asked again.
    world.hal->setProperty(world.id(kHeadphonesUSB), {kFourCC("hidn"), kAudioObjectPropertyScopeGlobal, 0},
        platform::coreaudio::HALPropertyStore::scalar(0));
    world.world.runUntilIdle();
    ASSERT_FALSE(usb->isHidden());
    EXPECT_EQ(airpodsMaxUSBIfVisible(bluetooth), usb);
    // Asked about the USB device itself, the function returns that same device once it is shown.
    EXPECT_EQ(airpodsMaxUSBIfVisible(usb), usb);
    EXPECT_EQ(airpodsMaxUSBIfVisible(device("Speakers")), nullptr);
}
