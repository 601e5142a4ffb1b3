// EngineTestWorld: a simulated audio system with two outputs on the virtual clock, the device manager started on it.
#pragma once

#include "HDXAudioPolicies.h"
#include "HDXDeviceManager.h"

#include "platform/CoreAudio/AudioWorldReader.h"
#include "platform/CoreAudio/HAL.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Dispatch/testing/World.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace engine_test {

// Speakers (the default output, 48 kHz), headphones (44.1 kHz, also able to
// run at 48 kHz), a monitor that runs only at 44.1 kHz, and a microphone.
inline const char* kWorld = R"({
  "devices": [
    {"uid": "Speakers", "name": "Speakers", "manufacturer": "Maker", "modelUID": "Speakers:1", "transport": "bltn",
     "sampleRate": 48000, "sampleRates": [44100, 48000],
     "output": {"streams": [{"channels": 2}]}},
    {"uid": "Headphones", "name": "Headphones", "manufacturer": "Maker", "modelUID": "Headphones:1", "transport": "usb ",
     "sampleRate": 44100, "sampleRates": [44100, 48000],
     "output": {"streams": [{"channels": 2}]}},
    {"uid": "Monitor", "name": "Monitor", "manufacturer": "Maker", "modelUID": "Monitor:1", "transport": "hdmi",
     "sampleRate": 44100, "sampleRates": [44100],
     "output": {"streams": [{"channels": 2}]}},
    {"uid": "Mic", "name": "Microphone", "manufacturer": "Maker", "modelUID": "Mic:1", "transport": "bltn",
     "canBeSoundEffects": false, "input": {"streams": [{"channels": 1}]}}
  ],
  "defaults": {"input": "Mic", "output": "Speakers", "soundEffects": "Speakers"}
})";

// The HAL installed as current, settings in a scratch directory and the
// shared device manager started; taken down in reverse order.
class EngineTestWorld {
public:
    explicit EngineTestWorld(const std::string& text = kWorld)
    {
        auto description = platform::coreaudio::AudioWorldReader::read(text);
        if (!description) {
            ADD_FAILURE() << description.error().message;
            return;
        }
        auto made = platform::coreaudio::HAL::create(description.value());
        if (!made) {
            ADD_FAILURE() << made.error().message;
            return;
        }
        hal = made.value();
        platform::coreaudio::HAL::setCurrent(hal);
        manager = HDXDeviceManager::sharedDeviceManager();
        world.runUntilIdle();
    }
    ~EngineTestWorld()
    {
        world.runUntilIdle();
        HDXDeviceManager::resetSharedDeviceManager();
        world.runUntilIdle();
        platform::coreaudio::HAL::setCurrent(nullptr);
    }
    EngineTestWorld(const EngineTestWorld&) = delete;
    EngineTestWorld& operator=(const EngineTestWorld&) = delete;

    AudioObjectID id(const std::string& uid) const { return hal->deviceForUID(uid); }
    std::shared_ptr<HDXDevice> device(const std::string& uid, bool input = false) const
    {
        return manager->deviceWithDeviceUID(&uid, input);
    }
    void makeDefaultOutput(const std::string& uid)
    {
        hal->setDefaultDevice(platform::coreaudio::DefaultDevice::Output, id(uid));
        world.runUntilIdle();
    }

    platform::defaults::testing::ScratchDirectory settings;
    platform::testing::World world;
    std::shared_ptr<platform::coreaudio::HAL> hal;
    std::shared_ptr<HDXDeviceManager> manager;
};

} // namespace engine_test
