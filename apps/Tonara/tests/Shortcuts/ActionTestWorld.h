// ActionTestWorld: the audio world the action tests run on, and the helpers that run an action to its end or to its
// failure on the virtual clock.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "DeviceAppEntity.h"
#include "DeviceList.h"
#include "ShortcutsTestWorld.h"
#include "TNFailureReporting.h"
#include "platform/Concurrency/Task.h"

namespace shortcuts_test {

// Speakers and a studio interface offering different rates, a microphone without volume or mute, a headset with
// both sides controllable, an output without volume, and a hidden output.
inline const char* kActionsWorld = R"({
  "devices": [
    {"uid": "Speakers", "name": "Speakers", "manufacturer": "Maker", "transport": "bltn", "sampleRate": 48000,
     "sampleRates": [44100, 48000], "output": {"streams": [{"channels": 2}], "volume": 0.5, "mute": false}},
    {"uid": "Studio", "name": "Studio", "manufacturer": "Maker", "transport": "usb ", "sampleRate": 48000,
     "sampleRates": [48000, 96000], "output": {"streams": [{"channels": 2}], "volume": 0.2, "mute": false}},
    {"uid": "Mic", "name": "Microphone", "manufacturer": "Maker", "transport": "bltn", "input": {"streams": [{"channels": 1}]}},
    {"uid": "Headset", "name": "Headset", "manufacturer": "Maker", "transport": "usb ",
     "input": {"streams": [{"channels": 1}], "volume": 0.5, "mute": false}, "output": {"streams": [{"channels": 2}], "volume": 0.5, "mute": false}},
    {"uid": "Plain", "name": "Plain Box", "manufacturer": "Maker", "transport": "usb ", "output": {"streams": [{"channels": 2}]}},
    {"uid": "Secret", "name": "Secret", "manufacturer": "Maker", "transport": "usb ", "hidden": true,
     "output": {"streams": [{"channels": 2}], "volume": 0.5}}
  ],
  "defaults": {"input": "Mic", "output": "Speakers", "soundEffects": "Speakers"}
})";

// The shared device lists outlive a test's world: they learn this one's devices.
inline void refreshSharedDeviceLists(platform::testing::World& world)
{
    for (const auto& list : {DeviceList::systemInput(), DeviceList::systemOutput(), DeviceList::applications(), DeviceList::systemEffects()})
        list->updateDevices();
    world.runUntilIdle();
}

class ActionTest : public ShortcutsTest {
protected:
    ActionTest() : ShortcutsTest(kActionsWorld)
    {
        world.runUntilIdle();
        refreshSharedDeviceLists(world);
    }

    std::vector<DeviceAppEntity> chosen(std::initializer_list<const char*> uids)
    {
        std::vector<DeviceAppEntity> entities;
        for (const char* uid : uids)
            entities.emplace_back(*device(uid));
        return entities;
    }
    // Runs `task` to its end, moving the virtual clock as far as its waits need (10 s at most).
    template<typename Task>
    auto settled(Task task)
    {
        EXPECT_TRUE(world.advanceUntil([&] { return task.isFinished(); }, std::chrono::seconds(10)));
        return task.result();
    }
    template<typename Intent>
    auto performed(Intent intent)
    {
        return settled(platform::concurrency::runTask([](Intent asked) { return asked.perform(); }, intent));
    }
    // The error Shortcuts would show, or none when the action succeeded.
    template<typename Intent>
    std::optional<platform::Error> failure(Intent intent)
    {
        auto task = platform::concurrency::runTask([](Intent asked) { return asked.perform(); }, intent);
        EXPECT_TRUE(world.advanceUntil([&] { return task.isFinished(); }, std::chrono::seconds(10)));
        return failureOf(task);
    }
    template<typename Task>
    static std::optional<platform::Error> failureOf(const Task& task)
    {
        try {
            (void)task.result();
        } catch (...) {
            return errorOf(std::current_exception());
        }
        return std::nullopt;
    }
};

} // namespace shortcuts_test
