// OutputGroupTesting: the small world the group tests share: speakers, a desk speaker, Bluetooth earbuds and a
// network receiver, with the application's device members installed, and a way to hold a group's update task.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "HDXDevice+TNAudioKeys.h"
#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXDevice+TNDeviceControl.h"
#include "HDXDevice.h"
#include "HDXDeviceManager+TNAudioKeys.h"
#include "QXModelObserver.h"
#include "RLYDeviceConnectionState.h"
#include "RLYDeviceList.h"
#include "TNOutputGroup.h"
#include "TNOutputGroupLinks.h"
#include "frmks/HDX/tests/Devices/DeviceTestWorld.h"
#include "platform/Concurrency/Sleep.h"
#include "platform/Concurrency/Task.h"
#include "platform/Defaults/testing/PrivateSettings.h"

// The group's update task as a test holds it: while held, requests only set the group's flags.
class TNOutputGroupTesting {
public:
    static void holdUpdateTask(TNOutputGroup& group)
    {
        // A task held before, or one that runs, is cancelled and so ends: a task dropped unended is never freed.
        releaseUpdateTask(group);
        group.m_updateRequest = platform::concurrency::runTask(&never);
    }
    static void releaseUpdateTask(TNOutputGroup& group)
    {
        if (group.m_updateRequest)
            group.m_updateRequest->cancel();
        group.m_updateRequest.reset();
    }
    // User-driven updates that applying a record started.
    static uint64_t restoreUpdates(const TNOutputGroup& group) { return group.m_restoreUpdates; }
    static void clearFlags(TNOutputGroup& group)
    {
        group.m_needsVADUpdate = false;
        group.m_devicesChanged = false;
    }

private:
    static platform::concurrency::Async<void> never() { co_await platform::concurrency::sleep(std::chrono::hours(24)); }
};

namespace groups_test {

using DevicePtr = std::shared_ptr<HDXDevice>;

inline const char* kGroupWorld = R"({
  "devices": [
    {"uid": "Speakers", "name": "Speakers", "manufacturer": "Maker", "modelUID": "Speakers:1", "transport": "bltn",
     "sampleRate": 48000, "output": {"streams": [{"channels": 2}], "latency": 480}},
    {"uid": "Desk", "name": "Desk", "manufacturer": "Maker", "modelUID": "Desk:1", "transport": "usb ",
     "output": {"streams": [{"channels": 2}], "latency": 960}},
    {"uid": "Pods", "name": "Pods", "manufacturer": "Maker", "modelUID": "Pods:1", "transport": "blue",
     "output": {"streams": [{"channels": 2}]}},
    {"uid": "com.velmora.Relaydock::Kitchen", "name": "Kitchen", "manufacturer": "Maker", "modelUID": "Kitchen:1",
     "transport": "airp", "output": {"streams": [{"channels": 2}]}}
  ],
  "defaults": {"output": "Speakers", "soundEffects": "Speakers"}
})";

inline constexpr const char* kKitchen = "com.velmora.Relaydock::Kitchen";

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

// Counts the commits of one model.
struct CommitCounter : QXModelObserver {
    void modelDidCommit(QXModelBase&) override { ++commits; }
    int commits = 0;
};

class OutputGroupTest : public ::testing::Test {
protected:
    ~OutputGroupTest() override
    {
        TNOutputGroupListLink::install({});
        world.runUntilIdle();
    }

    DevicePtr device(const char* uid) const
    {
        DevicePtr found = devices.device(uid, false);
        EXPECT_TRUE(found) << uid;
        return found;
    }
    // A new group, settled: its first update has run.
    std::shared_ptr<TNOutputGroup> settledGroup()
    {
        auto group = TNOutputGroup::make();
        world.runUntilIdle();
        return group;
    }

    const bool installed = installApplicationMembers();
    devices_test::DeviceTestWorld devices{kGroupWorld};
    platform::testing::World& world = devices.world;
};

} // namespace groups_test
