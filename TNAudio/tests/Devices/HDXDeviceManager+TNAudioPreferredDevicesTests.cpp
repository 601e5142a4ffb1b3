// Tests of the preferred-device lists: the system's order from its settings file below the system root, the head, and the caches.
#include "HDXDeviceManager+TNAudioPreferredDevices.h"

#include "SystemDevicesTestWorld.h"
#include "TNAudioSystemSettingsOrder.h"

#include <gtest/gtest.h>


using platform::coreaudio::DefaultDevice;

namespace {

using Device = std::shared_ptr<HDXDevice>;

} // namespace

// The current device of each kind goes first, followed by the file's UIDs in order, keeping those
// that are connected and not yet in the list. For the output, the file's Speakers, Gone,
// Headphones, USB, Speakers with Headphones current gives Headphones, Speakers, USB.
TEST(PreferredDevices, EachListIsItsCurrentDeviceThenTheSystemsOrderOfConnectedDevices)
{
    SystemDevicesTestWorld test;
    setAlertsTrackingSystem(*test.manager, false);
    // Headphones becomes the default before tracking starts and is not the first output in the
    // file. A list that merely copied the file's order would therefore begin with Speakers and
    // fail.
    test.plugInOutput("Headphones");
    test.hal->setDefaultDevice(DefaultDevice::Output, test.id("Headphones"));
    test.world.runUntilIdle();
    test.startTracking();
    // The file is written before any list is read, because a list once built is kept and would not
    // pick up entries added afterwards.
    test.writeSettings({
        {"output", {"Speakers", "Gone", "Headphones", devices_test::kUSBUID, "Speakers"}},
        {"input", {devices_test::kUSBUID, "Speakers"}},
        {"system output", {devices_test::kUSBUID}},
    });
    const Device headphones = test.device("Headphones", false);
    const Device speakers = test.device("Speakers", false);
    const Device usbOutput = test.device(devices_test::kUSBUID, false);
    // The interface has one UID but a separate device object for each direction, so the input list
    // has to look the UID up as an input to match this one.
    const Device usbInput = test.device(devices_test::kUSBUID, true);
    const Device mic = test.device("Mic", true);

    EXPECT_EQ(preferredOutputDevices(*test.manager), (std::vector<Device>{headphones, speakers, usbOutput}))
        << "the current output once, a UID listed twice at its first place, an unknown one left out";
    EXPECT_EQ(preferredInputDevices(*test.manager), (std::vector<Device>{mic, usbInput})) << "looked up as inputs";
    // With alert tracking off, the alert device itself heads this list, here the speakers, and the
    // file adds the interface.
    EXPECT_EQ(preferredSystemDevices(*test.manager), (std::vector<Device>{speakers, usbOutput}));
}

// No settings are written here, so each list can only come from the current device. The alert list
// shows the limit of that rule: when its current device is a placeholder, which is not connected,
// nothing is left.
TEST(PreferredDevices, WithoutASettingsFileAListHoldsItsCurrentDevice)
{
    SystemDevicesTestWorld test;
    setAlertsTrackingSystem(*test.manager, false);
    test.startTracking();
    EXPECT_EQ(preferredOutputDevices(*test.manager), (std::vector<Device>{test.device("Speakers", false)}));
    EXPECT_EQ(preferredInputDevices(*test.manager), (std::vector<Device>{test.device("Mic", true)}));
    setAlertsTrackingSystem(*test.manager, true);
    // The reset makes the next read build its list under the new alert setting, not from anything
    // kept while tracking was off.
    resetSystemsPreferredDevicesCaches(*test.manager);
    EXPECT_TRUE(preferredSystemDevices(*test.manager).empty()) << "the Track System Output placeholder is never connected";
}

// A kept list is still filtered against the connected devices at each read, but new devices wait
// for a reset. The list goes from speakers and interface to speakers alone when the interface
// leaves, although Headphones is by then connected and named in the file.
TEST(PreferredDevices, AKeptListLosesDevicesThatDisconnectAndGainsNoneUntilReset)
{
    SystemDevicesTestWorld test;
    test.startTracking();
    // Headphones is listed before it is plugged in, so the first read leaves it out. Its later
    // absence or presence tells a kept list from a rebuilt one.
    test.writeSettings({{"output", {"Headphones", devices_test::kUSBUID}}});
    const Device speakers = test.device("Speakers", false);
    const Device usbOutput = test.device(devices_test::kUSBUID, false);
    ASSERT_EQ(preferredOutputDevices(*test.manager), (std::vector<Device>{speakers, usbOutput}));

    test.plugInOutput("Headphones");
    test.hal->removeDevice(test.id(devices_test::kUSBUID));
    test.world.runUntilIdle();
    EXPECT_EQ(preferredOutputDevices(*test.manager), (std::vector<Device>{speakers}));

    // After the reset the file is applied again to what is connected now: Headphones joins behind
    // the speakers, and the interface stays out because it was removed.
    resetSystemsPreferredDevicesCaches(*test.manager);
    EXPECT_EQ(preferredOutputDevices(*test.manager), (std::vector<Device>{speakers, test.device("Headphones", false)}));
}

// The parser is called directly on bytes, without a manager or a file on disk. Input that is
// malformed or has the wrong shape is expected to give an empty list, not an error.
TEST(PreferredDevices, TheSettingsFilesOrderSkipsWhatItCannotRead)
{
    struct Row {
        const char* name;
        std::string file;
        std::vector<std::string> uids;
    };
    const std::string head = R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0">)";
    // The last row mixes bad and good items in one array: a bare string, a dictionary whose uid is
    // a number, and one whose uid is the text b. Only b comes back, so one bad item must not
    // discard those after it.
    const Row rows[] = {
        {"no property list", "not a plist", {}},
        {"no dictionary", head + "<array/></plist>", {}},
        {"no preferred devices", head + "<dict><key>other</key><true/></dict></plist>", {}},
        {"an entry that is no array", head + "<dict><key>preferred devices</key><dict><key>output</key><string>a</string></dict></dict></plist>", {}},
        {"items without a text uid", head + "<dict><key>preferred devices</key><dict><key>output</key><array><string>a</string>"
            "<dict><key>uid</key><integer>3</integer></dict><dict><key>uid</key><string>b</string></dict></array></dict></dict></plist>", {"b"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The span does not own its bytes. It points into the row's string, which stays alive and
        // unchanged for the whole loop.
        auto bytes = std::span(reinterpret_cast<const uint8_t*>(row.file.data()), row.file.size());
        EXPECT_EQ(TNAudioPreferredDeviceUIDs(bytes, "output"), row.uids);
    }
}
