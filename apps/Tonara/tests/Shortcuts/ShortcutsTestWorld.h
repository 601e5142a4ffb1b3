// ShortcutsTestWorld: the audio world the Shortcuts tests share: speakers, a microphone, a dock with both sides
// whose UID holds "-output" inside it, and a USB headset whose input has an output counterpart.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "HDXDevice+TNAudioKeys.h"
#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXDevice+TNDeviceControl.h"
#include "HDXDevice.h"
#include "HDXDeviceManager+TNAudioKeys.h"
#include "RLYDeviceConnectionState.h"
#include "RLYDeviceList.h"
#include "frmks/HDX/tests/Devices/DeviceTestWorld.h"
#include "platform/Concurrency/Task.h"
#include "platform/Foundation/Bundle.h"

namespace shortcuts_test {

using DevicePtr = std::shared_ptr<HDXDevice>;

inline const char* kShortcutsWorld = R"({
  "devices": [
    {"uid": "Speakers", "name": "Speakers", "manufacturer": "Maker", "modelUID": "Speakers:1", "transport": "bltn",
     "sampleRate": 48000, "sampleRates": [44100, 48000], "output": {"streams": [{"channels": 2}], "volume": 0.5, "mute": false}},
    {"uid": "Mic", "name": "Microphone", "manufacturer": "Maker", "modelUID": "Mic:1", "transport": "bltn",
     "input": {"streams": [{"channels": 1}]}},
    {"uid": "Dock-output-Bridge", "name": "Dock", "manufacturer": "Dockery", "modelUID": "Dock:1", "transport": "usb ",
     "input": {"streams": [{"channels": 2}]}, "output": {"streams": [{"channels": 2}]}},
    {"uid": "Headset", "name": "Headset", "manufacturer": "Maker", "modelUID": "Headset:1", "transport": "usb ",
     "input": {"streams": [{"channels": 1}]}, "output": {"streams": [{"channels": 2}]}}
  ],
  "defaults": {"input": "Mic", "output": "Speakers", "soundEffects": "Speakers"}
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

class ShortcutsTest : public ::testing::Test {
protected:
    // The application's images (the no-redirect placeholders' among them) come from the staged bundle.
    // `worldText`: another audio world than the shared one.
    explicit ShortcutsTest(const char* worldText = kShortcutsWorld) : devices(worldText)
    {
        platform::foundation::Bundle::setMainBundlePath(std::filesystem::path(TONARA_APP_BUNDLE_DIR));
    }
    ~ShortcutsTest() override { platform::foundation::Bundle::setMainBundlePath(std::nullopt); }

    DevicePtr device(const char* uid, bool input = false) const
    {
        DevicePtr found = devices.device(uid, input);
        EXPECT_TRUE(found) << uid;
        return found;
    }

    // Runs `task` to its end on the virtual clock and gives its value.
    template<typename Task>
    auto finished(Task task)
    {
        world.runUntil([&] { return task.isFinished(); });
        return task.result();
    }

    const bool installed = installApplicationMembers();
    devices_test::DeviceTestWorld devices{kShortcutsWorld};
    platform::testing::World& world = devices.world;
};

} // namespace shortcuts_test
