// RoutesTestWorld: the device manager over an empty audio system, with settings of the test's own.
#pragma once

#include <gtest/gtest.h>

#include "HDXDeviceManager.h"
#include "platform/CoreAudio/AudioWorldReader.h"
#include "platform/CoreAudio/HAL.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Dispatch/testing/World.h"

namespace routes_test {

// Replaces the process-wide HAL and device manager for the length of one test. The HAL is set
// before the shared manager is first asked for, and the destructor takes them down in reverse.
class RoutesTestWorld {
public:
    RoutesTestWorld()
    {
        auto description = platform::coreaudio::AudioWorldReader::read(R"({"devices": []})");
        platform::coreaudio::HAL::setCurrent(platform::coreaudio::HAL::create(description.value()).value());
        HDXDeviceManager::sharedDeviceManager();
        world.runUntilIdle();
    }
    ~RoutesTestWorld()
    {
        // Pending work finishes while the manager still exists, and work left by its reset
        // finishes before the HAL goes.
        world.runUntilIdle();
        HDXDeviceManager::resetSharedDeviceManager();
        world.runUntilIdle();
        platform::coreaudio::HAL::setCurrent(nullptr);
    }

    platform::defaults::testing::ScratchDirectory settings;
    platform::testing::World world;
};

} // namespace routes_test
