// Tests of display-name numbering: devices of one side and name are numbered by identifier, and renumbered after an unplug.
#include "DeviceTestWorld.h"

#include <gtest/gtest.h>

using devices_test::DeviceTestWorld;

namespace {

const char* kSameNames = R"({
  "devices": [
    {"uid": "Desk-A", "name": "Desk", "transport": "usb ", "output": {"streams": [{"channels": 2}],
     "sources": [{"id": 1, "name": "Line"}], "source": 1}},
    {"uid": "Desk-B", "name": "Desk", "transport": "usb ", "output": {"streams": [{"channels": 2}],
     "sources": [{"id": 1, "name": "Phones"}], "source": 1}},
    {"uid": "Desk-C", "name": "Desk", "transport": "usb ", "output": {"streams": [{"channels": 2}],
     "sources": [{"id": 1, "name": "Line"}], "source": 1}},
    {"uid": "Desk-Mic", "name": "Desk", "transport": "usb ", "input": {"streams": [{"channels": 1}]}}
  ],
  "defaults": {"output": "Desk-A", "input": "Desk-Mic"}
})";

TEST(HDXDeviceDisplayNames, DevicesOfOneNameAreNumberedInIdentifierOrderAndRenumberedAfterAnUnplug)
{
    DeviceTestWorld world(kSameNames);
    auto a = world.device("Desk-A", false);
    auto b = world.device("Desk-B", false);
    auto c = world.device("Desk-C", false);
    auto mic = world.device("Desk-Mic", true);
    ASSERT_TRUE(a && b && c && mic);
    ASSERT_LT(a->deviceID(), b->deviceID());
    ASSERT_LT(b->deviceID(), c->deviceID());

    struct Expected {
        std::shared_ptr<HDXDevice> device;
        const char* displayName;
        const char* withSource;
    };
    auto check = [](const std::vector<Expected>& rows) {
        for (const Expected& row : rows) {
            SCOPED_TRACE(row.displayName);
            EXPECT_EQ(row.device->displayName(), row.displayName);
            EXPECT_EQ(row.device->displayNameWithSource(), row.withSource);
        }
    };
    // The microphone shares the name on the other side only: it is not numbered.
    // Names with sources: two read "Desk: Line", one "Desk: Phones".
    check({{a, "Desk 1", "Desk: Line 1"}, {b, "Desk 2", "Desk: Phones"}, {c, "Desk 3", "Desk: Line 2"}, {mic, "Desk", "Desk"}});

    world.hal->removeDevice(world.id("Desk-A"));
    world.world.runUntilIdle();
    check({{a, "Desk", "Desk: Line"}, {b, "Desk 1", "Desk: Phones"}, {c, "Desk 2", "Desk: Line"}, {mic, "Desk", "Desk"}});
}

} // namespace
