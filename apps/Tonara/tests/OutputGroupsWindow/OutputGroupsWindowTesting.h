// OutputGroupsWindowTesting: the world the Output Groups window's tests share: wired outputs with names that order by
// number and letter case, Bluetooth earbuds and a network receiver, the group list emptied before and after, and a
// way to plug devices in and out.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DeviceList.h"
#include "MWVoiceOver.h"
#include "ModifierFlagMonitor.h"
#include "TNOutputGroupList.h"
#include "apps/Tonara/tests/OutputGroups/OutputGroupTesting.h"
#include "platform/CoreAudio/AudioWorldReader.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Foundation/Bundle.h"

namespace groups_window_test {

using DevicePtr = std::shared_ptr<HDXDevice>;
using GroupPtr = std::shared_ptr<TNOutputGroup>;

inline const char* kWindowWorld = R"({
  "devices": [
    {"uid": "Speaker10", "name": "Speaker 10", "manufacturer": "Maker", "modelUID": "S10:1", "transport": "usb ",
     "output": {"streams": [{"channels": 2}]}},
    {"uid": "Speaker9", "name": "Speaker 9", "manufacturer": "Maker", "modelUID": "S9:1", "transport": "usb ",
     "output": {"streams": [{"channels": 2}]}},
    {"uid": "Desk", "name": "Desk", "manufacturer": "Maker", "modelUID": "Desk:1", "transport": "usb ",
     "output": {"streams": [{"channels": 2}]}},
    {"uid": "Attic", "name": "Attic", "manufacturer": "Maker", "modelUID": "Attic:1", "transport": "usb ",
     "output": {"streams": [{"channels": 2}]}},
    {"uid": "Pods", "name": "Pods", "manufacturer": "Maker", "modelUID": "Pods:1", "transport": "blue",
     "output": {"streams": [{"channels": 2}]}},
    {"uid": "com.velmora.Relaydock::Kitchen", "name": "Kitchen", "manufacturer": "Maker", "modelUID": "Kitchen:1",
     "transport": "airp", "output": {"streams": [{"channels": 2}]}}
  ],
  "defaults": {"output": "Desk", "soundEffects": "Desk"}
})";

inline const char* kArrivingWorld = R"({
  "devices": [
    {"uid": "Bench", "name": "Bench", "manufacturer": "Maker", "modelUID": "Bench:1", "transport": "usb ",
     "output": {"streams": [{"channels": 2}]}},
    {"uid": "Zone", "name": "Zone", "manufacturer": "Maker", "modelUID": "Zone:1", "transport": "usb ",
     "output": {"streams": [{"channels": 2}]}}
  ]
})";

class OutputGroupsWindowTest : public ::testing::Test {
protected:
    OutputGroupsWindowTest()
    {
        // The icon browser reads its symbol lists from the application's bundle.
        platform::foundation::Bundle::setMainBundlePath(std::filesystem::path(TONARA_APP_BUNDLE_DIR));
        list->reset();
        TNOutputGroupList::installGroupLink();
        // The shared list may still hold the devices of an earlier test's world.
        DeviceList::systemOutput()->invalidateFilterCache();
        DeviceList::systemOutput()->updateDevices();
        ModifierFlagMonitor::shared().modifiersPressed.set(0);
        MWSetVoiceOverActive(false);
    }
    ~OutputGroupsWindowTest() override
    {
        ModifierFlagMonitor::shared().modifiersPressed.set(0);
        MWSetVoiceOverActive(false);
        list->reset();
        TNOutputGroupListLink::install({});
        world.runUntilIdle();
    }

    DevicePtr device(const char* uid) const
    {
        DevicePtr found = devices.device(uid, false);
        EXPECT_TRUE(found) << uid;
        return found;
    }
    GroupPtr groupWith(const char* name, std::vector<DevicePtr> members)
    {
        GroupPtr group = list->createGroup(name);
        group->setDevices(std::move(members));
        world.runUntilIdle();
        return group;
    }
    void plugIn(const std::string& uid)
    {
        auto description = platform::coreaudio::AudioWorldReader::read(kArrivingWorld);
        for (const auto& described : description.value().devices) {
            if (described.uid == uid)
                devices.hal->addDevice(described);
        }
        world.runUntilIdle();
    }
    void unplug(const std::string& uid)
    {
        ASSERT_TRUE(devices.hal->removeDevice(devices.id(uid)));
        world.runUntilIdle();
    }

    // The window's split view keeps its sidebar width in the standard defaults.
    platform::defaults::testing::ScratchDirectory scratchDefaults;
    const bool installed = groups_test::installApplicationMembers();
    devices_test::DeviceTestWorld devices{kWindowWorld};
    platform::testing::World& world = devices.world;
    const std::shared_ptr<TNOutputGroupList>& list = TNOutputGroupList::shared();
};

} // namespace groups_window_test
