// Tests of the device sets and predicates: which connected devices each set holds, and the kinds of device.
#include "HDXDeviceManager+TNAudioDeviceSets.h"

#include "HDXDevice+TNAudioClassification.h"
#include "SystemDevicesTestWorld.h"

#include <gtest/gtest.h>

namespace {

// Speakers and an interface with both sides, with: a hidden output, the
// stereo mix-down device (not hidden), a stacked output named so, an output whose
// stream cannot be mixed and a virtual device of the maker's product. Who
// holds a device exclusively is shown with the process list's tests.
const char* kWorld = R"({
  "devices": [
    {"uid": "Speakers", "name": "Speakers", "output": {"streams": [{"channels": 2}]}},
    {"uid": "Duo", "name": "Duo Interface", "input": {"streams": [{"channels": 2}]}, "output": {"streams": [{"channels": 4}]}},
    {"uid": "Hidden", "name": "Hidden", "hidden": true, "output": {"streams": [{"channels": 2}]}},
    {"uid": "HDXStereoMixdownDevice", "name": "Mixdown", "transport": "virt", "output": {"streams": [{"channels": 2}]}},
    {"uid": "~:AMS2_StackedOutput:7", "name": "Stacked", "output": {"streams": [{"channels": 2}]}},
    {"uid": "com.velmora.Wirefold:Loopback", "name": "Wirefold", "transport": "virt", "output": {"streams": [{"channels": 2}]}},
    {"uid": "Encoded", "name": "Encoded", "output": {"streams": [{"channels": 2, "nonMixable": true}]}}
  ],
  "defaults": {"input": "Duo", "output": "Speakers", "soundEffects": "Speakers"}
})";

} // namespace

TEST(DeviceSets, EachSetHoldsTheValidConnectedDevicesThatAnswerItsQuestion)
{
    SystemDevicesTestWorld test(kWorld);
    const std::string hidden = "Hidden";
    test.manager->allowHiddenDevice(&hidden);
    test.world.runUntilIdle();

    struct Row {
        const char* uid;
        bool input;
        bool valid, output, inputs, hogged, unmixable, stacked, wirefold;
    };
    const Row rows[] = {
        {"Speakers", false, true, true, false, false, false, false, false},
        {"Duo", false, true, true, false, false, false, false, false},
        {"Duo", true, true, false, true, false, false, false, false},
        {"Hidden", false, false, false, false, false, false, false, false},
        {"HDXStereoMixdownDevice", false, false, false, false, false, false, false, false},
        {"~:AMS2_StackedOutput:7", false, true, true, false, false, false, true, false},
        {"com.velmora.Wirefold:Loopback", false, true, true, false, false, false, false, true},
        {"Encoded", false, true, true, false, false, true, false, false},
    };
    const auto valid = validConnectedDevices(*test.manager);
    const auto outputs = connectedOutputDevices(*test.manager);
    const auto inputs = connectedInputDevices(*test.manager);
    const auto hogged = hoggedDevices(*test.manager);
    const auto unmixable = unmixableDevices(*test.manager);
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.uid) + (row.input ? " (input)" : ""));
        auto device = test.device(row.uid, row.input);
        if (!device) {
            ADD_FAILURE() << "not connected";
            continue;
        }
        EXPECT_EQ(isValid(*device), row.valid);
        EXPECT_EQ(isOutput(*device), !row.input);
        EXPECT_EQ(isStacked(*device), row.stacked);
        EXPECT_EQ(isWFVAD(*device), row.wirefold);
        EXPECT_EQ(valid.count(device), row.valid ? 1u : 0u);
        EXPECT_EQ(outputs.count(device), row.output ? 1u : 0u);
        EXPECT_EQ(inputs.count(device), row.inputs ? 1u : 0u);
        EXPECT_EQ(hogged.count(device), row.hogged ? 1u : 0u);
        EXPECT_EQ(unmixable.count(device), row.unmixable ? 1u : 0u);
    }
    EXPECT_EQ(valid.size(), 6u) << "both sides of the interface, each its own object";
    EXPECT_EQ(connectedOutputDevicesResolved(*test.manager), outputs) << "real outputs resolve to themselves";
}
