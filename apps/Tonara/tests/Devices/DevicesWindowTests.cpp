// DevicesWindowTests: the pane a device opens on, remembered on both directions, and the opener the controller installs.
#include "HDXDevice+TNDevicesWindow.h"

#include <gtest/gtest.h>

#include <optional>

#include <string>
#include <vector>

#include "HDXDevice+TNDeviceControl.h"
#include "HDXDevice.h"
#include "frmks/HDX/tests/Devices/DeviceTestWorld.h"

using platform::foundation::Value;

namespace {

// One device with both an input and an output side under the same UID, which is what lets a test
// write on one direction and read on the other.
const char* kDuoWorld = R"({
  "devices": [
    {"uid": "Duo", "name": "Duo Interface", "manufacturer": "Maker", "modelUID": "Duo:1", "transport": "usb ",
     "input": {"streams": [{"channels": 2}]}, "output": {"streams": [{"channels": 2}]}}
  ],
  "defaults": {"input": "Duo", "output": "Duo", "soundEffects": "Duo"}
})";

// The world is a member, so it exists before the constructor body installs the swizzles and is
// still there while the destructor body runs. The world reference is bound to a part of the
// devices member and must stay declared after it.
class DevicesWindowTest : public ::testing::Test {
protected:
    DevicesWindowTest() { installDeviceSwizzles(); }
    ~DevicesWindowTest() override
    {
        // An opener set by a test may refer to that test's local variables, so it must not stay
        // installed after the test.
        setDevicesWindowOpener(nullptr);
        // Both directions are cleared so that no pane is carried into a later test, whose first
        // check expects none. The run that follows lets work caused by the clearing finish while
        // the world still exists.
        devices.device("Duo", false)->setOverride(std::nullopt, TNDeviceDetailPaneOverrideKey);
        devices.device("Duo", true)->setOverride(std::nullopt, TNDeviceDetailPaneOverrideKey);
        world.runUntilIdle();
    }

    devices_test::DeviceTestWorld devices{kDuoWorld};
    platform::testing::World& world = devices.world;
};

// Writes through the output side only and reads through both, so the input's answers show that the
// pane belongs to the device and not to one direction.
TEST_F(DevicesWindowTest, PaneRoundTripsAndReachesTheOtherDirection)
{
    auto output = devices.device("Duo", false);
    auto input = devices.device("Duo", true);
    ASSERT_TRUE(output && input);
    EXPECT_EQ(detailPane(*output), std::nullopt);
    for (TNDeviceDetailPane pane : {TNDeviceDetailPane::input, TNDeviceDetailPane::output, TNDeviceDetailPane::shortcuts,
             TNDeviceDetailPane::advanced}) {
        setDetailPane(*output, pane);
        EXPECT_EQ(detailPane(*output), pane) << rawValue(pane);
        EXPECT_EQ(detailPane(*input), pane) << rawValue(pane);
    }
    // The pane is kept as its raw text, here that of the last pane in the loop. Changing a raw
    // value would make stored panes unreadable.
    EXPECT_EQ(output->overrideForKey(TNDeviceDetailPaneOverrideKey), Value("advanced"));
    // Something the window does not know reads as none.
    output->setOverride(Value("elsewhere"), TNDeviceDetailPaneOverrideKey);
    EXPECT_EQ(detailPane(*output), std::nullopt);
    // A number is not taken as a position in the list of panes; only text is read.
    output->setOverride(Value(int64_t(2)), TNDeviceDetailPaneOverrideKey);
    EXPECT_EQ(detailPane(*output), std::nullopt);
}

// Has a device with input only, one with output only and one with both, so each way of choosing a
// pane by direction comes up.
const char* kSidesWorld = R"({
  "devices": [
    {"uid": "Duo", "name": "Duo Interface", "manufacturer": "Maker", "modelUID": "Duo:1", "transport": "usb ",
     "input": {"streams": [{"channels": 2}]}, "output": {"streams": [{"channels": 2}]}},
    {"uid": "Mic", "name": "Microphone", "transport": "usb ", "input": {"streams": [{"channels": 1}]}},
    {"uid": "Speakers", "name": "Speakers", "transport": "bltn", "output": {"streams": [{"channels": 2}]}}
  ],
  "defaults": {"input": "Mic", "output": "Speakers", "soundEffects": "Speakers"}
})";

// detailPaneToShow gives an answer in every case: the stored pane when its text is known,
// otherwise one that follows from the device's direction.
TEST(DevicesWindowPaneToShow, OnlyTheFourNamesInTheirCaseCountElseTheDirectionDecides)
{
    installDeviceSwizzles();
    devices_test::DeviceTestWorld devices{kSidesWorld};
    struct Case {
        const char* uid;
        bool input;
        TNDeviceDetailPane byDirection;
    };
    // The dual input opens with its output side.
    const Case cases[] = {{"Mic", true, TNDeviceDetailPane::input}, {"Speakers", false, TNDeviceDetailPane::output},
        {"Duo", true, TNDeviceDetailPane::output}, {"Duo", false, TNDeviceDetailPane::output}};
    // Near misses on purpose: wrong case, a leading space, empty text and a number, besides
    // nothing stored. Matching is exact, so for the microphone "Input" falls back to the input
    // pane by direction and not by its text.
    const std::optional<Value> unknown[] = {std::nullopt, Value("Input"), Value("OUTPUT"), Value("Shortcuts"), Value(int64_t(3)),
        Value(""), Value(" advanced")};
    for (const Case& c : cases) {
        auto device = devices.device(c.uid, c.input);
        ASSERT_TRUE(device) << c.uid;
        for (const auto& stored : unknown) {
            SCOPED_TRACE(testing::Message() << c.uid << (c.input ? " in " : " out ") << (stored ? stored->description() : "none"));
            device->setOverride(stored, TNDeviceDetailPaneOverrideKey);
            EXPECT_EQ(detailPaneToShow(*device), c.byDirection);
        }
        // Advanced is no case's pane by direction, so getting it back proves that a known stored
        // name goes before the direction.
        device->setOverride(Value("advanced"), TNDeviceDetailPaneOverrideKey);
        EXPECT_EQ(detailPaneToShow(*device), TNDeviceDetailPane::advanced);
        // The duo interface comes up twice, once for each direction, so its pane is removed before
        // the next case.
        device->setOverride(std::nullopt, TNDeviceDetailPaneOverrideKey);
    }
    devices.world.runUntilIdle();
}

TEST_F(DevicesWindowTest, OpensThroughTheInstalledOpenerOnly)
{
    auto output = devices.device("Duo", false);
    showDevicesWindowWithFocusing(output);   // Nothing installed: nothing happens.
    std::vector<std::shared_ptr<HDXDevice>> opened;
    setDevicesWindowOpener([&](const std::shared_ptr<HDXDevice>& device) { opened.push_back(device); });
    showDevicesWindowWithFocusing(output);
    // Exactly one entry is expected: the call made before the opener was installed is neither
    // recorded nor kept for later.
    EXPECT_EQ(opened, std::vector<std::shared_ptr<HDXDevice>>{output});
}

} // namespace
