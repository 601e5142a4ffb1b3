// DeviceListTests: the devices a menu shows, filtered step by step; a rebuild that hands a remembered Bluetooth
// placeholder over to its connected device; rebuilds that change nothing telling nobody; the filter cache by event.
#include "DeviceList.h"

#include <gtest/gtest.h>

#include "HDXDevice+TNDeviceControl.h"
#include "HDXDevice+TNDeviceNames.h"
#include "HDXDevice.h"
#include "RLYDeviceConnectionState.h"
#include "TNBluetooth.h"
#include "frmks/HDX/tests/Devices/DeviceTestWorld.h"
#include "platform/AppKit/UserDefaultsChangeNotice.h"
#include "platform/Defaults/StandardDefaults.h"
#include "platform/IOBluetooth/IOBluetoothDevice.h"
#include "platform/Observation/NotificationCenter.h"

using platform::iobluetooth::IOBluetoothDevice;

namespace {

// A paired headset's two audio devices, speakers, a microphone and a quiet output.
const char* kListWorld = R"({
  "devices": [
    {"uid": "AA-BB-CC-DD-EE-FF:output", "name": "Headset", "manufacturer": "Maker", "modelUID": "Headset:1", "transport": "blue",
     "output": {"streams": [{"channels": 2}]}},
    {"uid": "AA-BB-CC-DD-EE-FF:input", "name": "Headset", "manufacturer": "Maker", "modelUID": "Headset:1", "transport": "blue",
     "input": {"streams": [{"channels": 1}]}},
    {"uid": "Speakers", "name": "Speakers", "manufacturer": "Maker", "modelUID": "Speakers:1", "transport": "bltn",
     "output": {"streams": [{"channels": 2}]}},
    {"uid": "Mic", "name": "Microphone", "manufacturer": "Maker", "modelUID": "Mic:1", "transport": "bltn",
     "input": {"streams": [{"channels": 1}]}},
    {"uid": "Quiet", "name": "Quiet", "manufacturer": "Maker", "modelUID": "Quiet:1", "transport": "usb ",
     "output": {"streams": [{"channels": 2}]}}
  ],
  "defaults": {"input": "Mic", "output": "Speakers", "soundEffects": "Speakers"}
})";

// Input devices get " in" after their name, since both directions of the headset are called
// "Headset" and would look alike in a failed comparison.
std::vector<std::string> namesOf(const std::vector<std::shared_ptr<HDXDevice>>& devices)
{
    std::vector<std::string> names;
    for (const std::shared_ptr<HDXDevice>& device : devices)
        names.push_back(device->name() + (device->isInput() ? " in" : ""));
    return names;
}

class DeviceListTest : public ::testing::Test {
protected:
    DeviceListTest() { TNBluetooth::setPermissionSource([] { return true; }); }
    ~DeviceListTest() override
    {
        // The remembered devices and the permission source belong to the process and not to this
        // fixture, so they are put back before the world is drained and destroyed.
        TNBluetooth::shared()->setBluetoothDevices({});
        TNBluetooth::setPermissionSource(nullptr);
        world.runUntilIdle();
    }

    // The library's own device identity, whatever an earlier test of the process installed: with the application's,
    // a placeholder of a connected headset is that headset already.
    const bool libraryMembers = (restoreDeviceSwizzlesForTesting(), true);
    // Members are initialised in the order they are declared: the library's members are back
    // first, then the world is built, and the devices below are fetched from it.
    devices_test::DeviceTestWorld devices{kListWorld};
    platform::testing::World& world = devices.world;
    // Held from the start, so the tests can compare by pointer even after the hardware has been
    // removed.
    std::shared_ptr<HDXDevice> headset = devices.device("AA-BB-CC-DD-EE-FF:output", false);
    std::shared_ptr<HDXDevice> headsetInput = devices.device("AA-BB-CC-DD-EE-FF:input", true);
    std::shared_ptr<HDXDevice> speakers = devices.device("Speakers", false);
    std::shared_ptr<HDXDevice> quiet = devices.device("Quiet", false);
};

} // namespace

TEST_F(DeviceListTest, ShowsTheDevicesTheStepsLeaveInDisplayOrder)
{
    // Two settings prepare the rows: the quiet output is hidden, and the headset's input is marked
    // as used for output only.
    setHiddenFromUI(*quiet, true);
    setOutputOnly(*headsetInput, true);
    world.runUntilIdle();
    // The purpose's filter drops Bluetooth devices, but counts only in the row that switches
    // filtering on.
    DeviceList outputs(false, {}, [](const HDXDevice& device) { return !device.isBluetooth(); });
    DeviceList inputs(true);
    // The rows share the two lists, so a result cached for one combination of arguments must not
    // answer for another. An included device is added behind the sorted ones: by name "Microphone"
    // would stand between "Headset" and "Speakers", yet it comes last, and its being an input does
    // not keep it out.
    const struct {
        const char* name;
        DeviceList& list;
        bool showHidden;
        bool filtering;
        DeviceList::DeviceSet including;
        DeviceList::DeviceSet hiding;
        std::vector<std::string> shown;
    } rows[] = {
        {"hidden devices left out", outputs, false, false, {}, {}, {"Headset", "Speakers"}},
        {"hidden devices shown", outputs, true, false, {}, {}, {"Headset", "Quiet", "Speakers"}},
        {"the purpose's filter", outputs, true, true, {}, {}, {"Quiet", "Speakers"}},
        {"hiding", outputs, false, false, {}, {speakers}, {"Headset"}},
        {"including a device of the other side", outputs, false, false, {devices.device("Mic", true)}, {}, {"Headset", "Speakers", "Microphone in"}},
        {"a Bluetooth input set to output only", inputs, false, false, {}, {}, {"Microphone in"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(namesOf(row.list.displayDevices(false, row.showHidden, row.filtering, row.including, row.hiding)), row.shown);
    }
    // Adding one to the smaller side avoids subtracting from an unsigned size, which would wrap if
    // the menu list were empty.
    EXPECT_EQ(inputs.devicesForMenu().size() + 1, inputs.devices().size()) << "the menu leaves the output-only headset out";
}

TEST_F(DeviceListTest, ARebuildHandsARememberedPlaceholderOverToItsConnectedDevice)
{
    // The address is in lower case here and in upper case in the uids of the world; the handover
    // has to match them all the same.
    const IOBluetoothDevice paired({"aa-bb-cc-dd-ee-ff", "Headset", true, 0, 0, 0, 0, 0, false});
    std::shared_ptr<HDXDevice> outputPlaceholder = disconnectedPlaceholder(paired, false);
    std::shared_ptr<HDXDevice> inputPlaceholder = disconnectedPlaceholder(paired, true);
    ASSERT_TRUE(outputPlaceholder && inputPlaceholder);
    // Both placeholders start as connecting, so the checks after the rebuild can tell which of
    // them was touched.
    setConnecting(*outputPlaceholder, true);
    setConnecting(*inputPlaceholder, true);
    const std::shared_ptr<TNBluetooth>& bluetooth = TNBluetooth::shared();
    bluetooth->setBluetoothDevices({outputPlaceholder, inputPlaceholder});

    DeviceList inputs(true);
    inputs.updateDevices();
    // The real input takes the second place, where its placeholder stood. The output's placeholder
    // stays although its device is connected too, because this list holds inputs.
    EXPECT_EQ(bluetooth->bluetoothDevices(), (std::vector<std::shared_ptr<HDXDevice>>{outputPlaceholder, headsetInput}))
        << "only the placeholder of the list's direction is handed over";
    EXPECT_FALSE(connecting(*inputPlaceholder));
    EXPECT_TRUE(connecting(*outputPlaceholder));
    const std::vector<std::shared_ptr<HDXDevice>> listed = inputs.devices();
    // The real input is now both remembered and connected, and must still be listed once.
    EXPECT_EQ(std::count(listed.begin(), listed.end(), headsetInput), 1);

    // The real device not connected: the placeholder stays.
    ASSERT_TRUE(devices.hal->removeDriverDevice("AA-BB-CC-DD-EE-FF:output"));
    world.runUntilIdle();
    // This list is created after the removal, so it has no real output to hand the placeholder
    // over to.
    DeviceList outputs(false);
    outputs.updateDevices();
    EXPECT_EQ(bluetooth->bluetoothDevices().front(), outputPlaceholder);
    EXPECT_TRUE(connecting(*outputPlaceholder));
}

TEST_F(DeviceListTest, RebuildsTellOnlyOfChangesAndTheFilterCacheGoesOnlyWithTheConnectedDevices)
{
    // The counters are captured by reference and declared before what captures them, so they
    // outlive the list and the observation.
    int filtered = 0;
    // The filter accepts everything and counts its calls; an answer from the cache shows as a
    // count that stands still.
    DeviceList outputs(false, {}, [&](const HDXDevice&) { ++filtered; return true; });
    int announced = 0;
    auto observation = outputs.observe("devices", platform::observation::Observable::New, [&](const auto&) { ++announced; });
    int tracked = 0;
    // Reading the devices in the first closure is what registers the tracking; the second closure
    // runs when that value changes.
    platform::observation::withObservationTracking([&] { outputs.devices(); }, [&] { ++tracked; });

    outputs.updateDevices();
    EXPECT_EQ(announced, 0) << "an equal list tells nobody";
    EXPECT_EQ(tracked, 0);

    // Filtering has to be on, or the counting filter would not be asked; hidden devices are shown
    // so that none drops out on that account.
    auto show = [&] { return outputs.displayDevices(false, true, true, {}, {}).size(); };
    EXPECT_EQ(show(), 3u);
    // One call for each of the three outputs: headset, speakers and quiet.
    EXPECT_EQ(filtered, 3);
    show();
    EXPECT_EQ(filtered, 3) << "results are cached";

    platform::observation::NotificationCenter::defaultCenter().post(platform::appkit::kUserDefaultsDidChangeNotification,
        platform::defaults::standardUserDefaults());
    world.runUntilIdle();
    show();
    EXPECT_EQ(filtered, 3) << "a defaults change keeps the cache";

    ASSERT_TRUE(devices.hal->removeDriverDevice("Quiet"));
    world.runUntilIdle();
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(tracked, 1);
    EXPECT_EQ(show(), 2u);
    // The two outputs left are asked again, 3 + 2 = 5. Had the cache survived, the count would
    // still be 3.
    EXPECT_EQ(filtered, 5) << "a change of the connected devices empties the cache";
}

TEST_F(DeviceListTest, TheSharedListsKnowTheirSystemDevices)
{
    EXPECT_EQ(DeviceList::systemOutput()->currentSystemDevice(), speakers);
    EXPECT_EQ(DeviceList::systemInput()->currentSystemDevice(), devices.device("Mic", true));
    EXPECT_EQ(DeviceList::systemEffects()->currentSystemDevice(), speakers);
    // The list for applications stands for no single system device, and neither does a list made
    // directly, as the last check shows.
    EXPECT_EQ(DeviceList::applications()->currentSystemDevice(), nullptr);
    EXPECT_TRUE(DeviceList::systemInput()->inputList());
    EXPECT_EQ(DeviceList(false).currentSystemDevice(), nullptr);
}
