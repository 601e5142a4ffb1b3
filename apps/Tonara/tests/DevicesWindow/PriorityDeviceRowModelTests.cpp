// PriorityDeviceRowModelTests: a row of the preferred device order: its place, the name spoken while its device
// lives, its role marks, and the texts of its row (title, help, forget button).
#include "TNQXPriorityDeviceRowModel.h"

#include <gtest/gtest.h>

#include "PriorityDeviceOrderTesting.h"
#include "RLYDeviceConnectionState.h"

using namespace priority_order_test;

namespace {

// Checks a single row by itself, with no list model around it. A row is made empty and given a
// device and pane through syncFrom, or made with its device at once; the tests set position and
// count by hand, which is otherwise up to a list. Texts and marks are then read straight back,
// with no wait in between.
class PriorityDeviceRowModel : public PriorityOrderTest { };

TEST_F(PriorityDeviceRowModel, APlaceInAListOfTwoOrMoreAndTheDevicesNameUntilItHasGone)
{
    struct Row {
        int64_t position;
        int64_t count;
        std::optional<TNQXReorderPosition> expected;
    };
    // A place needs a position of at least 1 and a list of at least two rows; anything else gives
    // no value, not a place of zero.
    const Row rows[] = {
        {2, 3, TNQXReorderPosition{2, 3}},
        {1, 1, std::nullopt},
        {0, 3, std::nullopt},
        {-1, 3, std::nullopt},
    };
    // One row serves the whole table, so a case without a place must also clear the place left by
    // the case before it.
    auto row = TNQXPriorityDeviceRowModel::create();
    for (const Row& each : rows) {
        row->setListPosition(each.position);
        row->setListCount(each.count);
        EXPECT_EQ(row->reorderPosition(), each.expected) << each.position << " of " << each.count;
    }

    std::shared_ptr<HDXDevice> device = devices.device("Studio", false);
    ASSERT_TRUE(device);
    row->syncFrom(device, Pane::output);
    EXPECT_EQ(row->reorderName(), device->displayName());
    EXPECT_FALSE(row->reorderName().empty());
    EXPECT_EQ(row->deviceID(), device->reference().string());
    device.reset();
    // Syncing with null has to empty both the name and the identifier, and not keep those of the
    // last device.
    row->syncFrom(nullptr, Pane::output);
    EXPECT_EQ(row->reorderName(), "") << "a gone device leaves no name, though the row keeps its place";
    EXPECT_EQ(row->deviceID(), "");
}

TEST_F(PriorityDeviceRowModel, TitleAndHelpCarryThePositionWords)
{
    struct Row {
        int64_t position;
        int64_t count;
        const char* title;
        const char* help;
    };
    // Title and help have different limits. In a list of one the title still says "position 1 of
    // 1", but the help is empty because there is nowhere to move. Position 0 means not placed and
    // silences both.
    const Row rows[] = {
        {1, 1, "Studio, position 1 of 1", ""},
        {1, 2, "Studio, position 1 of 2", "Position 1 of 2. To move, press Option-Up Arrow or Option-Down Arrow."},
        {3, 12, "Studio, position 3 of 12", "Position 3 of 12. To move, press Option-Up Arrow or Option-Down Arrow."},
        {0, 4, "Studio", ""},
        {0, 0, "Studio", ""},
    };
    auto row = TNQXPriorityDeviceRowModel::createWithDevice(output("Studio"));
    for (const Row& each : rows) {
        SCOPED_TRACE(each.title);
        row->setListPosition(each.position);
        row->setListCount(each.count);
        EXPECT_EQ(row->title(), each.title);
        EXPECT_EQ(row->help(), each.help);
    }
}

TEST_F(PriorityDeviceRowModel, AConnectingDeviceSaysSo)
{
    const DevicePtr studio = output("Studio");
    auto row = TNQXPriorityDeviceRowModel::createWithDevice(studio);
    row->setListPosition(2);
    row->setListCount(3);
    EXPECT_FALSE(row->deviceConnecting());
    // The row was made before this change and is not synced after it, so it must read the
    // connection state from the device when asked.
    setConnecting(*studio, true);
    ASSERT_EQ(connectionState(*studio), RLYDeviceConnectionState::connecting);
    EXPECT_TRUE(row->deviceConnecting());
    // The state is spoken between the name and the place.
    EXPECT_EQ(row->title(), "Studio, Connecting, position 2 of 3");
    setConnecting(*studio, false);
}

TEST_F(PriorityDeviceRowModel, ForgetOnlyForAnUnreachableDeviceThatStillExists)
{
    // This pointer keeps the device object alive after it is unplugged, which is the case under
    // test: gone from the hardware but still existing.
    const DevicePtr attic = output("Attic");
    auto row = TNQXPriorityDeviceRowModel::createWithDevice(attic);
    EXPECT_FALSE(row->forgetVisible()) << "reachable";
    EXPECT_EQ(row->forgetToolTip(), "Forget \u201cAttic\u201d");
    unplug("Attic");
    EXPECT_TRUE(row->forgetVisible()) << "disconnected, not reachable";

    // A row without a device has nothing to forget, and its tool tip keeps the quotes with no name
    // between them.
    auto gone = TNQXPriorityDeviceRowModel::create();
    EXPECT_FALSE(gone->forgetVisible()) << "no device";
    EXPECT_EQ(gone->forgetToolTip(), "Forget \u201c\u201d");
}

TEST_F(PriorityDeviceRowModel, TheRoleMarkOfTheDefaultDeviceFollowsThePane)
{
    struct Row {
        Pane pane;
        const char* uid;
        bool speaker, microphone, effects;
    };
    // Speakers is the default for both output and sound effects, so the pane alone decides which
    // mark it shows. Studio is the default for neither and shows no mark.
    const Row rows[] = {
        {Pane::output, "Speakers", true, false, false},
        {Pane::soundEffects, "Speakers", false, false, true},
        {Pane::output, "Studio", false, false, false},
        {Pane::soundEffects, "Studio", false, false, false},
    };
    for (const Row& each : rows) {
        SCOPED_TRACE(each.uid + std::string(" in pane ") + std::to_string(int(each.pane)));
        auto row = TNQXPriorityDeviceRowModel::create();
        row->syncFrom(output(each.uid), each.pane);
        EXPECT_EQ(row->speakerIconVisible(), each.speaker);
        EXPECT_EQ(row->microphoneIconVisible(), each.microphone);
        EXPECT_EQ(row->effectsIconVisible(), each.effects);
        // The icon does not depend on being a default: Studio has one too.
        EXPECT_TRUE(row->iconImage().has_value());
    }
    auto row = TNQXPriorityDeviceRowModel::create();
    // The microphone is fetched directly, as an input, because the output helper looks at the
    // other side.
    row->syncFrom(devices.device("Mic", true), Pane::input);
    EXPECT_TRUE(row->microphoneIconVisible());
    EXPECT_FALSE(row->speakerIconVisible());
}

} // namespace
