// DeviceTestWorld: a simulated audio system on the virtual clock, with the shared device manager started on it.
#pragma once

#include "HDXAudioPolicies.h"
#include "HDXDeviceManager.h"
#include "platform/CoreAudio/AudioWorldReader.h"
#include "platform/CoreAudio/HAL.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Dispatch/testing/World.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace devices_test {

// Three devices: built-in speakers (output), a microphone (input) and a USB
// interface with both sides whose UID has a generic form (its registry entry
// carries the serial number).
inline const char* kWorld = R"({
  "devices": [
    {"uid": "Speakers", "name": "Speakers", "manufacturer": "Maker", "modelUID": "Speakers:1", "transport": "bltn",
     "output": {"streams": [{"channels": 2}], "latency": 480, "volume": 0.5, "mute": false, "pan": 0.5,
                "sources": [{"id": 1, "name": "Internal"}], "source": 1}},
    {"uid": "Mic", "name": "Microphone", "manufacturer": "Maker", "modelUID": "Mic:1", "transport": "bltn", "canBeSoundEffects": false,
     "input": {"streams": [{"channels": 1}], "volume": 0.75}},
    {"uid": "AppleUSBAudioEngine:Focal Audio:Duo Interface:14200000:1,2", "name": "Duo Interface", "manufacturer": "Focal Audio",
     "modelUID": "Duo Interface:1235:8211", "transport": "usb ",
     "input": {"streams": [{"channels": 2}]},
     "output": {"streams": [{"channels": 4}], "volume": 1.0, "mute": false}}
  ],
  "registry": [
    {"name": "usb-host-duo", "class": "IOUSBHostDevice", "properties": {"USB Serial Number": "14200000", "locationID": 337641472}},
    {"name": "usb-device-duo", "class": "AppleUSBDevice", "parent": "usb-host-duo", "properties": {"locationID": 337641472}},
    {"name": "usb-engine-duo", "class": "AppleUSBAudioEngine", "parent": "usb-device-duo",
     "properties": {"IOAudioEngineGlobalUniqueID": "AppleUSBAudioEngine:Focal Audio:Duo Interface:14200000:1,2"}}
  ],
  "defaults": {"input": "Mic", "output": "Speakers", "soundEffects": "Speakers"}
})";

inline const char* kUSBUID = "AppleUSBAudioEngine:Focal Audio:Duo Interface:14200000:1,2";

// One pass as a notifier saw it.
struct Delivery {
    HDXDeviceSet connected;
    HDXDeviceSet disconnected;
    HDXDeviceSet updated;
};

// Records every delivery of one registration.
struct DeliveryLog {
    std::vector<Delivery> deliveries() const
    {
        std::lock_guard lock(mutex);
        return list;
    }
    HDXDeviceNotifierBlockRef block()
    {
        return callable;
    }

    mutable std::mutex mutex;
    std::vector<Delivery> list;   // Guarded by mutex.
    HDXDeviceNotifierBlockRef callable = std::make_shared<const HDXDeviceNotifierBlock>(
        [this](const HDXDeviceSet& connected, const HDXDeviceSet& disconnected, const HDXDeviceSet& updated) {
            std::lock_guard lock(mutex);
            list.push_back({connected, disconnected, updated});
        });
};

// Device objects keep their overrides in a settings suite: tests keep theirs
// in a directory of their own, never in the user's.
using ScratchSettings = platform::defaults::testing::ScratchDirectory;

// The world, the HAL installed as current and the manager started on it;
// everything is taken down in the reverse order.
class DeviceTestWorld {
public:
    explicit DeviceTestWorld(const std::string& text = kWorld, bool startManager = true)
    {
        auto description = platform::coreaudio::AudioWorldReader::read(text);
        if (!description)
            ADD_FAILURE() << description.error().message;
        auto made = platform::coreaudio::HAL::create(description.value());
        if (!made)
            ADD_FAILURE() << made.error().message;
        hal = made.value();
        platform::coreaudio::HAL::setCurrent(hal);
        if (startManager)
            start();
    }
    ~DeviceTestWorld()
    {
        world.runUntilIdle();
        HDXDeviceManager::resetSharedDeviceManager();
        world.runUntilIdle();
        HDXAudioPolicies::policies()->setStereoMixdownDeviceEnabled(false);
        platform::coreaudio::HAL::setCurrent(nullptr);
    }

    void start()
    {
        manager = HDXDeviceManager::sharedDeviceManager();
        world.runUntilIdle();
    }

    AudioObjectID id(const std::string& uid) const { return hal->deviceForUID(uid); }
    std::shared_ptr<HDXDevice> device(const std::string& uid, bool input) const
    {
        return manager->deviceWithDeviceUID(&uid, input);
    }

    ScratchSettings settings;
    platform::testing::World world;
    std::shared_ptr<platform::coreaudio::HAL> hal;
    std::shared_ptr<HDXDeviceManager> manager;
};

// The description of one device of kWorld, for plugging it in again.
inline platform::coreaudio::DeviceDescription describedDevice(const std::string& uid)
{
    auto description = platform::coreaudio::AudioWorldReader::read(kWorld);
    for (const auto& device : description.value().devices) {
        if (device.uid == uid)
            return device;
    }
    ADD_FAILURE() << "no device " << uid;
    return {};
}

} // namespace devices_test
