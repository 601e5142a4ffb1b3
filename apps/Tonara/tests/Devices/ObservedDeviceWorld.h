// ObservedDeviceWorld: the small audio world the observer and notice tests share: speakers, headphones, a microphone,
// a Bluetooth headset with both directions and wireless earbuds, with the application's device members installed.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "FocusedNotification.h"
#include "HDXDevice+TNAudioChanges.h"
#include "HDXDevice+TNAudioKeys.h"
#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXDevice+TNDeviceControl.h"
#include "HDXDevice+TNDeviceObservers.h"
#include "HDXDevice+TNDevicesWindow.h"
#include "HDXDevice.h"
#include "HDXDeviceManager+TNAudioKeys.h"
#include "HDXDevice+TNSystemDevice.h"
#include "MWErrorWindow.h"
#include "MWVoiceOver.h"
#include "RLYDeviceConnectionState.h"
#include "RLYDeviceList.h"
#include "TNPreferences.h"
#include "TNPreferredOrderAnswers.h"
#include "TNUserNotificationCenter.h"
#include "frmks/HDX/tests/Devices/DeviceTestWorld.h"
#include "platform/AppKit/Event.h"
#include "platform/Observation/NotificationCenter.h"

namespace observed_test {

using DevicePtr = std::shared_ptr<HDXDevice>;

inline const char* kObservedWorld = R"({
  "devices": [
    {"uid": "Speakers", "name": "Speakers", "manufacturer": "Maker", "modelUID": "Speakers:1", "transport": "bltn",
     "sampleRate": 48000, "sampleRates": [44100, 48000, 96000],
     "output": {"streams": [{"channels": 2}], "volume": 0.5, "mute": false}},
    {"uid": "Headphones", "name": "Headphones", "manufacturer": "Maker", "modelUID": "Headphones:1", "transport": "usb ",
     "output": {"streams": [{"channels": 2}], "volume": 0.5}},
    {"uid": "Mic", "name": "Microphone", "manufacturer": "Maker", "modelUID": "Mic:1", "transport": "bltn",
     "input": {"streams": [{"channels": 1}]}},
    {"uid": "Interface", "name": "Interface", "manufacturer": "Maker", "modelUID": "Interface:1", "transport": "usb ",
     "input": {"streams": [{"channels": 2}]}},
    {"uid": "Headset", "name": "Headset", "manufacturer": "Maker", "modelUID": "Headset:1", "transport": "blue",
     "input": {"streams": [{"channels": 1}]}, "output": {"streams": [{"channels": 2}]}},
    {"uid": "Pods", "name": "Pods", "manufacturer": "Apple Inc.", "modelUID": "2014 4c", "transport": "blue",
     "output": {"streams": [{"channels": 2}]}}
  ],
  "defaults": {"input": "Headset", "output": "Speakers", "soundEffects": "Speakers"}
})";

inline bool installApplicationMembers()
{
    RLYRegisterConnectionStateKeys();
    RLYRegisterDeviceKeys();
    TNAudioRegisterDeviceKeys();
    TNAudioRegisterStandInDeviceKeys();
    TNAudioRegisterDeviceManagerKeys();
    vlDoSwizzle();
    return true;
}

// What the notice center shows, newest first, as "id: title | message".
inline std::vector<std::string> shownNotices()
{
    std::vector<std::string> shown;
    for (const auto& container : TNUserNotificationCenter::shared()->notificationContainers.get()) {
        const auto& notice = container->notification();
        shown.push_back(std::string(rawValue(notice->id())) + ": " + notice->title() + " | " + notice->message());
    }
    return shown;
}

class ObservedDeviceTest : public ::testing::Test {
protected:
    ObservedDeviceTest()
    {
        // Suspensions left by earlier tests' own rate changes: a post uses each up.
        const std::set<TNNotificationID> suspended = TNUserNotificationCenter::shared()->suspendedNotifications();
        for (TNNotificationID id : suspended)
            TNUserNotificationCenter::shared()->post(TNUserNotification::create(id, "", "", "", 0));
        TNUserNotificationCenter::shared()->dismissAll();
        // Each opening with the focus request it found, so a test sees the order of an action's steps.
        setDevicesWindowOpener([this](const DevicePtr& device) {
            opened.push_back(device->deviceUID().value_or("?") + (focused().empty() ? "" : " after focusing " + focused()));
        });
        FocusedNotification::shared()->setRequest(std::nullopt);
        // No daemon here to bring virtual devices up: every device is ready at once.
        setSystemDeviceActivation([](DevicePtr) -> platform::concurrency::Async<void> { co_return; });
        world.runUntilIdle();
    }
    ~ObservedDeviceTest() override
    {
        platform::appkit::Pointer::release(0);
        MWSetVoiceOverActive(false);
        setDevicesWindowOpener(nullptr);
        setSystemDeviceActivation(nullptr);
        setPreferredOrderAnswers({});
        (void)TNPreferences::shared()->preferredInputDeviceSorting.set(false);
        TNUserNotificationCenter::shared()->dismissAll();
        world.advance(std::chrono::seconds(30));
        forgetInstalledObservers();
        MWErrorWindow::shared()->removeAllTokens();
        world.runUntilIdle();
    }

    DevicePtr device(const char* uid, bool input = false) const
    {
        DevicePtr found = devices.device(uid, input);
        EXPECT_TRUE(found) << uid;
        return found;
    }
    std::string focused() const
    {
        auto request = FocusedNotification::shared()->request();
        return request ? request->id : std::string();
    }
    // Removes the shown notices, which leave the list on the next turn.
    void dismissAll()
    {
        TNUserNotificationCenter::shared()->dismissAll();
        world.runUntilIdle();
    }
    // Runs the shown notice's action, as a click on it does.
    void activateShownNotice()
    {
        auto containers = TNUserNotificationCenter::shared()->notificationContainers.get();
        ASSERT_FALSE(containers.empty());
        const auto& action = containers.front()->notification()->primaryAction();
        ASSERT_TRUE(action);
        action();
    }

    const bool installed = installApplicationMembers();
    devices_test::DeviceTestWorld devices{kObservedWorld};
    platform::testing::World& world = devices.world;
    std::vector<std::string> opened;   // The UIDs the Audio Devices window was opened on, with the focus then.
};

} // namespace observed_test
