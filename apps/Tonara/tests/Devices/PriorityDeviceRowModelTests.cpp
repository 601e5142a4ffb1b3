// PriorityDeviceRowModelTests: a row of the preferred device order says where it is and names its device while it lives.
#include "TNQXPriorityDeviceRowModel.h"

#include <gtest/gtest.h>

#include "frmks/HDX/tests/Devices/DeviceTestWorld.h"

// Sets one row to a table of positions and counts, then gives it a device and takes it away: a
// place comes back for 2 of 3, but not for a list of one or for a position below 1.
TEST(PriorityDeviceRowModel, APlaceInAListOfTwoOrMoreAndTheDevicesNameUntilItHasGone)
{
    devices_test::DeviceTestWorld devices{R"({
  "devices": [{"uid": "Duo", "name": "Duo Interface", "transport": "usb ", "output": {"streams": [{"channels": 2}]}}],
  "defaults": {"output": "Duo"}
})"};
    struct Row {
        int64_t position;
        int64_t count;
        std::optional<TNQXReorderPosition> expected;
    };
    const Row rows[] = {
        {2, 3, TNQXReorderPosition{2, 3}},
        {1, 1, std::nullopt},
        {0, 3, std::nullopt},
        {-1, 3, std::nullopt},
    };
    TNQXPriorityDeviceRowModel row;
    for (const Row& each : rows) {
        row.listPosition = each.position;
        row.listCount = each.count;
        EXPECT_EQ(row.reorderPosition(), each.expected) << each.position << " of " << each.count;
    }

    // The name is compared with the device's own displayName() rather than a literal, and then
    // checked not to be empty, so two empty strings cannot pass as a match.
    std::shared_ptr<HDXDevice> device = devices.device("Duo", false);
    ASSERT_TRUE(device);
    row.device = device;
    EXPECT_EQ(row.reorderName(), device->displayName());
    EXPECT_FALSE(row.reorderName().empty());
    // The local pointer still holds the device here, so the empty name comes from the row's own
    // pointer being reset.
    row.device.reset();
    EXPECT_EQ(row.reorderName(), "") << "a gone device leaves no name, though the row keeps its place";
}
