// TNDeviceBatteryLevelsTests: the rounding rule at its edges and for stray bytes, the case table, the read-out's parts
// and the spoken summary for single, combined, close and far earbuds and the case, equality by the read-out, and the
// reading of a device over the simulated Bluetooth table: none unless connected and visible.
#include "TNDeviceBatteryLevels.h"

#include "DeviceMenuTestWorld.h"

using device_menu_test::DeviceMenuTest;
using Part = TNDeviceBatteryLevels::Part;

TEST(TNDeviceBatteryLevels, ReadingsRoundToTensHalvesUpAndAreHeldToFull)
{
    // Each pair is a raw reading and the step it must come out as. Neighbours straddle a half: 4
    // falls to 0 while 5 rises to 10, and 84 falls to 80 while 85 rises to 90. The raw side is a
    // signed 64-bit number, so the table can also hold -3, which is held to 0.
    const std::pair<int64_t, int64_t> cases[] = {
        {0, 0}, {4, 0}, {5, 10}, {84, 80}, {85, 90}, {94, 90}, {95, 100}, {100, 100},
        // A byte above 100 is no charge above full.
        {101, 100}, {255, 100}, {-3, 0},
    };
    // The rows share one assertion, so the raw value is printed to tell which one failed.
    for (auto [raw, rounded] : cases)
        EXPECT_EQ(TNDeviceBatteryLevels::rounded(raw), rounded) << raw;
}

TEST(TNDeviceBatteryLevels, TheCaseSymbolFollowsTheProduct)
{
    // The lookup is many to one: 0x200E, 0x2014, 0x2024 and 0x2027 give the same symbol.
    const std::pair<uint32_t, const char*> cases[] = {
        {0x2002, "airpods.chargingcase.fill"}, {0x200F, "airpods.chargingcase.fill"},
        {0x2013, "airpods.gen3.chargingcase.wireless.fill"},
        {0x200E, "airpodspro.chargingcase.wireless.fill"}, {0x2014, "airpodspro.chargingcase.wireless.fill"},
        {0x2024, "airpodspro.chargingcase.wireless.fill"}, {0x2027, "airpodspro.chargingcase.wireless.fill"},
        {0x2007, "beats.studiobuds.chargingcase.fill"}, {0x2009, "beats.studiobuds.chargingcase.fill"},
        {0x200B, "beats.powerbeatspro.chargingcase.fill"},
    };
    for (auto [product, symbol] : cases)
        EXPECT_EQ(TNDeviceBatteryLevels::caseSymbolNameForProduct(product), std::optional<std::string>(symbol)) << product;
    // A product outside the table, 0 included, gets no symbol rather than a general one.
    EXPECT_EQ(TNDeviceBatteryLevels::caseSymbolNameForProduct(0x200A), std::nullopt);
    EXPECT_EQ(TNDeviceBatteryLevels::caseSymbolNameForProduct(0), std::nullopt);
}

TEST(TNDeviceBatteryLevels, TheReadOutAndItsSummaryChooseTheSameLevels)
{
    const std::string kCase = "airpodspro.chargingcase.wireless.fill";
    struct Case {
        const char* what;
        TNDeviceBatteryLevels levels;
        std::vector<Part> parts;
        std::string summary;
    };
    // The numbers are the single and combined readings, then left, right and case; 0 stands for a
    // reading that was not answered. Two sides less than 20 apart merge into the lower: 90 and 71
    // read as 71, while 80 and 60 stay apart with their letters. Values given here are not
    // rounded, which is why 71 survives.
    const Case cases[] = {
        {"close earbuds: the lower, then the case", {0, 0, 80, 70, 40, kCase},
            {Part::battery(70), Part::symbol(kCase), Part::battery(40)}, "70%  Case 40%"},
        {"earbuds 30 apart: each with its letter", {0, 0, 80, 50, 0, kCase},
            {Part::text("L"), Part::battery(80), Part::text("R"), Part::battery(50)}, "L 80%  R 50%"},
        {"19 apart still count as one", {0, 0, 90, 71, 0, std::nullopt}, {Part::battery(71)}, "71%"},
        {"one side missing", {0, 0, 0, 60, 0, std::nullopt}, {Part::text("R"), Part::battery(60)}, "R 60%"},
        {"single against combined: the larger", {30, 90, 80, 20, 0, std::nullopt}, {Part::battery(90)}, "90%"},
        {"a case without its symbol is spoken, not drawn", {0, 0, 80, 60, 40, std::nullopt},
            {Part::text("L"), Part::battery(80), Part::text("R"), Part::battery(60)}, "L 80%  R 60%  Case 40%"},
        {"nothing answered", {0, 0, 0, 0, 0, kCase}, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both outputs must pick the same earbud levels. They differ in the case: without a symbol
        // it drops out of the parts but stays in the summary.
        EXPECT_EQ(c.levels.parts(), c.parts);
        EXPECT_EQ(c.levels.summary(), c.summary);
    }
}

TEST(TNDeviceBatteryLevels, AreEqualWhenTheirReadOutsAre)
{
    // The first two swap their sides: 80/70 and 70/80 are 10 apart and merge to 70. The third is
    // 30 apart and keeps both sides, so it reads differently.
    const TNDeviceBatteryLevels a(0, 0, 80, 70, 0, std::nullopt), b(0, 0, 70, 80, 0, std::nullopt), c(0, 0, 80, 50, 0, std::nullopt);
    EXPECT_TRUE(a.isEqual(b)) << "both read 70";
    EXPECT_TRUE(a.isEqualToObject(b));
    // Equal objects must hash alike, so the hash cannot depend on which side holds the 80.
    EXPECT_EQ(a.objectHash(), b.objectHash());
    EXPECT_FALSE(a.isEqual(c));
}

TEST_F(DeviceMenuTest, AConnectedVisibleEarbudsReadingComesFromItsBluetoothDevice)
{
    // The raw bytes pass through the rounding on the way in: 84 becomes 80, 255 becomes 100 and 3
    // becomes 0.
    device_menu_test::pairEarbuds({.left = 84, .right = 255, .caseLevel = 3});
    auto levels = TNDeviceBatteryLevels::currentFor(*device(device_menu_test::kEarbudsUID));
    ASSERT_TRUE(levels);
    EXPECT_EQ(levels->single(), 0) << "not answered";
    EXPECT_EQ(levels->left(), 80);
    EXPECT_EQ(levels->right(), 100) << "a stray byte is held to full";
    EXPECT_EQ(levels->caseLevel(), 0) << "under the first step counts as absent";
    EXPECT_EQ(levels->caseSymbolName(), std::optional<std::string>("airpodspro.chargingcase.wireless.fill"));
    // 80 and 100 are 20 apart, so each side keeps its letter. The case level came out as 0 and is
    // left out, although its symbol is known.
    EXPECT_EQ(levels->summary(), "L 80%  R 100%");

    EXPECT_FALSE(TNDeviceBatteryLevels::currentFor(*device("BuiltIn"))) << "no Bluetooth device";
    TNBluetooth::setPermissionSource([] { return false; });
    EXPECT_FALSE(TNDeviceBatteryLevels::currentFor(*device(device_menu_test::kEarbudsUID))) << "no permission, no key";
    // Permission has to be back before the next checks, or they would find no levels for this
    // reason instead of their own.
    TNBluetooth::setPermissionSource([] { return true; });

    platform::iobluetooth::IOBluetoothDevice::Record off;
    off.address = device_menu_test::kEarbudsAddress;
    off.connected = false;
    platform::iobluetooth::IOBluetoothDevice::setPairedDevices({off});
    EXPECT_FALSE(TNDeviceBatteryLevels::currentFor(*device(device_menu_test::kEarbudsUID))) << "not connected";
    platform::iobluetooth::IOBluetoothDevice::setPairedDevices({});
    EXPECT_FALSE(TNDeviceBatteryLevels::currentFor(*device(device_menu_test::kEarbudsUID))) << "not paired";
}
