// PriorityTestWorld: the audio world of the preferred-order tests: outputs, inputs, an interface with both sides, a
// network receiver and two output-group devices, with the ranks set per test and the groups the order reads.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "HDXDevice+TNAudioOverrides.h"
#include "HDXDevice.h"
#include "MWDebugCenter.h"
#include "PriorityDeviceOrder.h"
#include "SelectionTestWorld.h"
#include "SystemDevicePicks.h"
#include "TNPreferences.h"
#include "frmks/HDX/tests/Devices/DeviceTestWorld.h"
#include "platform/Foundation/Value.h"

namespace priority_test {

using DevicePtr = std::shared_ptr<HDXDevice>;
using Role = PriorityDeviceKey::Role;

// Tests look devices up by uid. Duo has both an input and an output, so its side has to be named
// as well. The defaults decide which devices a pass regards as already in use.
inline const char* kPriorityWorld = R"({
  "devices": [
    {"uid": "Speakers", "name": "Speakers", "manufacturer": "Maker", "modelUID": "Speakers:1", "transport": "bltn",
     "output": {"streams": [{"channels": 2}]}},
    {"uid": "Headphones", "name": "Headphones", "manufacturer": "Maker", "modelUID": "Headphones:1", "transport": "usb ",
     "output": {"streams": [{"channels": 2}]}},
    {"uid": "Interface", "name": "Interface", "manufacturer": "Maker", "modelUID": "Interface:1", "transport": "usb ",
     "output": {"streams": [{"channels": 2}]}},
    {"uid": "Mic", "name": "Microphone", "manufacturer": "Maker", "modelUID": "Mic:1", "transport": "bltn",
     "input": {"streams": [{"channels": 1}]}},
    {"uid": "Duo", "name": "Duo Interface", "manufacturer": "Maker", "modelUID": "Duo:1", "transport": "usb ",
     "input": {"streams": [{"channels": 2}]}, "output": {"streams": [{"channels": 2}]}},
    {"uid": "com.velmora.Relaydock::Kitchen", "name": "Kitchen", "manufacturer": "Maker", "modelUID": "Kitchen:1",
     "transport": "airp", "output": {"streams": [{"channels": 2}]}},
    {"uid": "TNOutputGroup::Desk", "name": "Desk", "manufacturer": "Maker", "modelUID": "Desk:1", "transport": "usb ",
     "output": {"streams": [{"channels": 2}]}},
    {"uid": "TNOutputGroup::Lost", "name": "Lost", "manufacturer": "Maker", "modelUID": "Lost:1", "transport": "usb ",
     "output": {"streams": [{"channels": 2}]}}
  ],
  "defaults": {"input": "Mic", "output": "Speakers", "soundEffects": "Speakers"}
})";

// Has to stay equal to the receiver's uid in the description above, since it is used for lookups
// there.
inline const char* kKitchen = "com.velmora.Relaydock::Kitchen";

// Whether debug lines are written is settled once per process: the debugger is active from the start.
inline const bool kDebuggerActive = [] {
    MWDebugCenter::sharedCenter()->setDebuggerState("Tonara", MWDebuggerState::Active);
    return true;
}();

inline std::vector<std::string> debugLines()
{
    // Without a debugger of that name there are no lines, and the caller gets an empty list rather
    // than a null to check.
    std::shared_ptr<MWLogDebugger> debugger = MWDebugCenter::sharedCenter()->debuggerNamed("Tonara");
    return debugger ? debugger->lines() : std::vector<std::string>();
}

// Counts lines and not occurrences: a line that holds the fragment twice adds 1. An empty fragment
// would match each line.
inline size_t debugLinesWith(const std::string& fragment)
{
    size_t count = 0;
    for (const std::string& line : debugLines())
        count += line.find(fragment) != std::string::npos;
    return count;
}

class PriorityTest : public ::testing::Test {
public:
    PriorityTest()
    {
        systemDevicePicks().clear();
        // Desk plays through the headphones; Lost has no record in the list.
        setPriorityOutputGroups({[this] {
            return std::vector<TNPriorityOutputGroups::Group> {{device("TNOutputGroup::Desk"), deskMembers}};
        }, nullptr});
        // The callback above reads this member each time it is called, so a test can empty or
        // change Desk's members later and the next reading shows it.
        deskMembers = {device("Headphones")};
    }
    // Picks, groups and the sorting switches outlive the fixture, so they are put back here. The
    // groups callback also holds `this` and has to be replaced before the object goes.
    ~PriorityTest() override
    {
        systemDevicePicks().clear();
        setPriorityOutputGroups({});
        for (auto* sorting : {&preferences().preferredOutputDeviceSorting, &preferences().preferredInputDeviceSorting,
                 &preferences().preferredSFXDeviceSorting})
            (void)sorting->set(false);
        world.runUntilIdle();
    }

    // A missing device is reported as a test failure but does not stop the test, and the null
    // pointer is still returned.
    DevicePtr device(const std::string& uid, bool input = false) const
    {
        DevicePtr found = devices.device(uid, input);
        EXPECT_TRUE(found) << uid;
        return found;
    }
    DevicePtr input(const std::string& uid) const { return device(uid, true); }
    static TNPreferences& preferences() { return *TNPreferences::shared(); }

    // A rank of the role, or, with none, no stored rank.
    static void rank(const DevicePtr& device, Role role, std::optional<platform::foundation::Value> stored)
    {
        // The key depends on the role, so one device can hold a different rank for each role.
        device->setOverride(std::move(stored), sortPriorityKey(role));
    }
    // A plain number such as 5 picks this overload, as converting it to double ranks ahead of
    // building the optional value.
    static void rank(const DevicePtr& device, Role role, double priority) { rank(device, role, platform::foundation::Value(priority)); }

    // A failed assertion leaves this helper but not the test that called it. Running the world
    // afterwards delivers the removal before the caller goes on.
    void unplug(const std::string& uid)
    {
        ASSERT_TRUE(devices.hal->removeDevice(devices.id(uid)));
        world.runUntilIdle();
    }
    // Reads the description again and adds the entry with this uid, so the device returns with the
    // properties it started with. A uid that is not in the description adds nothing.
    void plugIn(const std::string& uid)
    {
        auto description = platform::coreaudio::AudioWorldReader::read(kPriorityWorld);
        for (const auto& described : description.value().devices) {
            if (described.uid == uid)
                devices.hal->addDevice(described);
        }
        world.runUntilIdle();
    }

    // Members are initialised in the order they are declared: the application's members must be
    // installed before `devices` brings up its world, and `world` refers into `devices`, so it has
    // to follow it.
    const bool installed = selection_test::installApplicationMembers();
    devices_test::DeviceTestWorld devices{kPriorityWorld};
    platform::testing::World& world = devices.world;
    std::vector<DevicePtr> deskMembers;
};

} // namespace priority_test
