// AggregateWorld: two outputs and their aggregate, and a new composition for it as the HAL would report one.
#pragma once

#include "frmks/HDX/tests/Devices/DeviceTestWorld.h"

#include "platform/CoreAudio/HALPropertyStore.h"
#include "platform/Foundation/JSON.h"

#include <gtest/gtest.h>

#include <string>

namespace devices_test {

// A and B (the default output), and "AB", their aggregate, with A its main sub-device.
inline const char* kAggregateWorld = R"({
  "devices": [
    {"uid": "A", "name": "A", "output": {"streams": [{"channels": 2}]}},
    {"uid": "B", "name": "B", "output": {"streams": [{"channels": 2}]}},
    {"uid": "AB", "name": "AB", "transport": "grup", "output": {"streams": [{"channels": 4}]},
     "aggregate": {"subDevices": ["A", "B"], "main": "A", "composition": {"subdevices": [
        {"uid": "A", "channels-in": 0, "channels-out": 2}, {"uid": "B", "channels-in": 0, "channels-out": 2}]}}}
  ],
  "defaults": {"output": "A", "soundEffects": "A"}
})";

// Gives "AB" a composition named `name` with its sub-devices in the order `first`, `second`.
inline void recompose(DeviceTestWorld& world, const std::string& name, const std::string& first, const std::string& second)
{
    auto composition = platform::foundation::JSON::read(R"({"name": ")" + name + R"(", "subdevices": [{"uid": ")" + first
        + R"(", "channels-in": 0, "channels-out": 2}, {"uid": ")" + second + R"(", "channels-in": 0, "channels-out": 2}]})");
    ASSERT_TRUE(composition);
    world.hal->setProperty(world.id("AB"), {kFourCC("acom"), kAudioObjectPropertyScopeGlobal, 0},
        platform::coreaudio::HALPropertyStore::object(composition.value(), true));
}

} // namespace devices_test
