// PriorityDeviceOrderTesting: a device world for the preferred device order sheet's models: the remembered devices,
// the sheet's pane and the system picks set afresh for each test, and the VoiceOver announcements made.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <unicode/locid.h>

#include "HDXDevice+TNDeviceControl.h"
#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXDevice.h"
#include "HDXDeviceManager+TNAudioKeys.h"
#include "RLYDeviceConnectionState.h"
#include "RLYDeviceList.h"
#include "MWVoiceOver.h"
#include "SystemDefaultChanges.h"
#include "SystemDevicePicks.h"
#include "TNPreferences.h"
#include "frmks/HDX/tests/Devices/DeviceTestWorld.h"
#include "platform/AppKit/AccessibilityNotifications.h"

namespace priority_order_test {

using DevicePtr = std::shared_ptr<HDXDevice>;
using Pane = PriorityDeviceSheetPane;

// Supplies the order tests with a world of five stereo outputs and one mono microphone, and with a
// fixture to derive from. The fixture builds the world, registers the keys that device state is
// read by, and clears what outlives a single test: known devices, system picks, the chosen pane
// and posted notifications. Its helpers then find, remember and unplug devices by uid, and collect
// the announcements made.
inline const char* kOrderWorld = R"({
  "devices": [
    {"uid": "Speakers", "name": "Speakers", "transport": "bltn", "output": {"streams": [{"channels": 2}]}},
    {"uid": "Headphones", "name": "Headphones", "transport": "usb ", "output": {"streams": [{"channels": 2}]}},
    {"uid": "Studio", "name": "Studio", "transport": "usb ", "output": {"streams": [{"channels": 2}]}},
    {"uid": "Garage", "name": "Garage", "transport": "usb ", "output": {"streams": [{"channels": 2}]}},
    {"uid": "Attic", "name": "Attic", "transport": "usb ", "output": {"streams": [{"channels": 2}]}},
    {"uid": "Mic", "name": "Microphone", "transport": "bltn", "input": {"streams": [{"channels": 1}]}}
  ],
  "defaults": {"input": "Mic", "output": "Speakers", "soundEffects": "Speakers"}
})";

class PriorityOrderTest : public ::testing::Test {
public:
    PriorityOrderTest()
    {
        installDeviceSwizzles();
        // Reachability and connection state are read by key, as the application registers them.
        RLYRegisterConnectionStateKeys();
        RLYRegisterDeviceKeys();
        TNAudioRegisterStandInDeviceKeys();
        TNAudioRegisterDeviceManagerKeys();
        // A fixed US locale keeps sorting and number texts from depending on the machine that runs
        // the tests.
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale::getUS(), status);
        // Known devices and picks are kept outside the fixture, so those of an earlier test would
        // otherwise show up in this one.
        forgetKnownDevices();
        systemDevicePicks().clear();
        TNPreferences::shared()->setPriorityDeviceSheetPane(Pane::output);
        platform::appkit::AccessibilityNotifications::reset();
    }
    ~PriorityOrderTest() override
    {
        MWSetVoiceOverActive(false);
        forgetKnownDevices();
        systemDevicePicks().clear();
        // Runs last so that work queued by the clean-up finishes while the device world still
        // exists.
        world.runUntilIdle();
    }

    // Looks up the output side, so the microphone cannot be found this way. An unknown uid records
    // a failure and returns null.
    DevicePtr output(const std::string& uid) const
    {
        DevicePtr found = devices.device(uid, false);
        EXPECT_TRUE(found) << uid;
        return found;
    }
    void remember(const std::vector<std::string>& uids)
    {
        for (const std::string& uid : uids)
            updateKnownDevices({output(uid)}, {});
    }
    // Removes the device at the hardware layer, then lets the world settle so that the device
    // object has noticed before the test goes on. A failed ASSERT leaves this helper only, not the
    // calling test.
    void unplug(const std::string& uid)
    {
        ASSERT_TRUE(devices.hal->removeDevice(devices.id(uid)));
        world.runUntilIdle();
    }
    // Skips other posted notifications and keeps the texts in the order they were posted.
    static std::vector<std::string> announcements()
    {
        std::vector<std::string> texts;
        for (const auto& posted : platform::appkit::AccessibilityNotifications::posted()) {
            if (posted.name == platform::appkit::kAccessibilityAnnouncementRequestedNotification)
                texts.push_back(std::get<std::string>(posted.userInfo.at(platform::appkit::kAccessibilityAnnouncementKey)));
        }
        return texts;
    }

    devices_test::DeviceTestWorld devices {kOrderWorld};
    // A reference into the member above, which therefore has to be declared first.
    platform::testing::World& world = devices.world;
};

} // namespace priority_order_test
