// RLYNetworkDeviceTests: feature words, flags, source versions, routing kinds under each setting, picker names and names.
#include "RLYNetworkDevice.h"

#include <gtest/gtest.h>

#include "HDXDevice.h"
#include "RLYOverrideKeys.h"
#include "RLYServiceNames.h"
#include "RLYUserDefaults.h"
#include "RoutesTestWorld.h"

using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Builds the dictionary form in which a TXT record is stored as a device override, with keys and
// values both as text.
Value txtValue(const RLYTxtRecord& record)
{
    Dictionary dictionary;
    for (const auto& [key, value] : record)
        dictionary.set(Value(key), Value(value));
    return Value(std::move(dictionary));
}

} // namespace

// A features entry holds up to two hexadecimal words: the first fills the low 32 bits and the
// second the high 32. So "0x5A7FFFF7,0x300" reads as 0x3005A7FFFF7.
TEST(RLYNetworkDevice, FeatureWordsFlagsAndSourceVersionsParseAsReceiversWriteThem)
{
    struct Row {
        const char* name;
        RLYTxtRecord txt;
        uint64_t features;
    };
    // A word that can't be read counts as zero but keeps its place, so "zz,0x300" still fills the
    // high half. Empty pieces are dropped before places are given, so ",,0x3,,0x1" puts 3 in the
    // low half and 1 in the high half.
    const Row rows[] = {
        {"two words", {{"features", "0x5A7FFFF7,0x300"}}, 0x5A7FFFF7ULL | (0x300ULL << 32)},
        {"short key", {{"ft", "0x1"}}, 1},
        {"long key first", {{"features", "0x2"}, {"ft", "0x1"}}, 2},
        {"blanks and upper-case prefix", {{"features", " 0X1F ,0x1"}}, 0x1F | (1ULL << 32)},
        {"bad first word, good second", {{"features", "zz,0x300"}}, 0x300ULL << 32},
        {"bad second word", {{"features", "0x7,zz"}}, 7},
        {"empty pieces dropped", {{"features", ",,0x3,,0x1"}}, 3 | (1ULL << 32)},
        {"none", {}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(airPlayFeatures(row.txt), row.features);
    }
    EXPECT_EQ(airPlayStatusFlags({{"flags", "0X44"}}), 0x44u);
    EXPECT_EQ(airPlayStatusFlags({{"sf", "0x8"}}), 8u);
    EXPECT_EQ(airPlayStatusFlags({{"flags", " 0x4"}}), 0u);   // No trimming here.
    EXPECT_EQ(airPlayStatusFlags({}), 0u);

    // Parts are compared from the left, so 365.99.9 stays below 366.0.0 whatever follows the 365.
    // An unreadable later part does no harm, as in 366.x.1, but text with no leading number never
    // reaches the minimum.
    const std::pair<const char*, bool> versions[] = {
        {"366", true}, {"366.0.1", true}, {"367.1", true}, {"365.99.9", false}, {"", false}, {"abc", false}, {"366.x.1", true},
    };
    for (const auto& [version, atLeast] : versions) {
        SCOPED_TRACE(version);
        EXPECT_EQ(airPlaySourceVersion({{"srcvers", version}}, {366, 0, 0}), atLeast);
    }
    EXPECT_TRUE(airPlaySourceVersion({{"vs", "400"}, {"srcvers", "366"}}, {366, 0, 0}));
}

// Each row sets the service type, the TXT record and both settings, then checks the two answers
// together, as one change can move both.
TEST(RLYNetworkDevice, GroupedAndSystemOutputOnlyFollowTheLegacySettings)
{
    routes_test::RoutesTestWorld test;
    auto settings = RLYUserDefaults::initWithSuiteName(RLYUserDefaultsSuiteName);
    // 0x300 in the second word sets bits 40 and 41 of the joined features and leaves the low word
    // clear. The legacy rows below each depart from this record in flags, version or features.
    const RLYTxtRecord modern = {{"features", "0x0,0x300"}, {"srcvers", "366.0"}, {"flags", "0x4"}};
    struct Row {
        const char* name;
        std::optional<std::string> type;
        std::optional<RLYTxtRecord> txt;
        bool legacy;
        bool legacyGrouped;
        bool grouped;
        bool outputOnly;
    };
    // Both raop rows carry a gid, so the setting alone makes them differ. For _airplay._tcp.
    // without the legacy setting, the gid decides instead, and legacyGrouped has no say when the
    // record is missing.
    const Row rows[] = {
        {"raop follows the grouped setting (on)", "_raop._tcp.", RLYTxtRecord{{"gid", "G"}}, false, true, true, false},
        {"raop follows the grouped setting (off)", "_raop._tcp.", RLYTxtRecord{{"gid", "G"}}, true, false, false, true},
        {"no TXT record is never grouped", "_airplay._tcp.", std::nullopt, false, true, false, false},
        {"gid without the legacy setting", "_airplay._tcp.", RLYTxtRecord{{"gid", "G"}}, false, false, true, false},
        {"no gid without the legacy setting", "_airplay._tcp.", RLYTxtRecord{{"deviceid", "x"}}, false, false, false, false},
        {"legacy: bits, version and flag", std::nullopt, modern, true, false, true, false},
        {"legacy: flag bit 3 set", std::nullopt, RLYTxtRecord{{"features", "0x0,0x300"}, {"srcvers", "366"}, {"flags", "0x8"}}, true,
            false, false, true},
        {"legacy: old version", std::nullopt, RLYTxtRecord{{"features", "0x0,0x300"}, {"srcvers", "365"}}, true, false, false, true},
        {"legacy: feature bit 0 set", std::nullopt, RLYTxtRecord{{"features", "0x1"}}, true, false, false, false},
    };
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new UID for each row keeps the overrides of one row away from the next.
        auto device = RLYCreateDevice("Receiver", std::string(RLYDeviceUIDPrefix) + std::to_string(index++), false);
        ASSERT_TRUE(device);
        device->setOverride(row.type ? std::optional(Value(*row.type)) : std::nullopt, RLYServiceType);
        device->setOverride(row.txt ? std::optional(txtValue(*row.txt)) : std::nullopt, RLYTxtRecordKey);
        // The settings object is shared by the rows, so both values are written each time, even
        // when false.
        settings->setLegacyAirPlay(row.legacy);
        settings->setLegacyGroupedAirPlay(row.legacyGrouped);
        EXPECT_EQ(supportsGroupedAirPlay(*device, settings.get()), row.grouped);
        EXPECT_EQ(isSystemOutputOnlyAirPlay(*device, settings.get()), row.outputOnly);
    }
}

TEST(RLYNetworkDevice, OverrideReadersAcceptOnlyTheirTypeAndPickerNamesAddADifferentGroupName)
{
    routes_test::RoutesTestWorld test;
    auto device = RLYCreateDevice(RLYDecoratedDeviceName("Kitchen"), std::string(RLYDeviceUIDPrefix) + "AA", false);
    ASSERT_TRUE(device);
    EXPECT_TRUE(isRLYDevice(*device));
    // The decoration added by RLYDecoratedDeviceName comes off again, which gives back the plain
    // receiver name.
    EXPECT_EQ(strippingProcessName(device->name()), "Kitchen");
    // The marker goes wherever it stands, along with the blank before it, so two markers in one
    // name both vanish. Brackets around other text are part of the name and stay.
    EXPECT_EQ(strippingProcessName("A" + std::string(" [") + RLYProcessName() + "]B [" + RLYProcessName() + "]"), "AB");
    EXPECT_EQ(strippingProcessName("Kitchen [other]"), "Kitchen [other]");
    // With no RLYServiceName override set yet, the device's own name is returned as it is,
    // decoration included.
    EXPECT_EQ(rlyServiceName(*device), device->name());
    EXPECT_EQ(airplayLatency(*device), 0.0);
    // An override of the wrong type reads like a missing one, so text here still gives 0.0.
    device->setOverride(Value("two"), RLYDeviceLatency);
    EXPECT_EQ(airplayLatency(*device), 0.0);
    setAirplayLatency(*device, 2.0);
    EXPECT_EQ(airplayLatency(*device), 2.0);
    setRlyLastVolume(*device, 0.5);
    EXPECT_EQ(rlyLastVolume(*device), 0.5);
    // Passing nullopt removes the override itself, so the key is absent afterwards.
    setRlyLastVolume(*device, std::nullopt);
    EXPECT_FALSE(device->overrideForKey(RLYDeviceLastVolume));
    device->setOverride(Value(int64_t(3)), RLYDeviceIndex);
    EXPECT_EQ(rlyDeviceIndex(*device), 3);
    // Text that looks like a number is not converted.
    device->setOverride(Value("3"), RLYDeviceIndex);
    EXPECT_EQ(rlyDeviceIndex(*device), std::nullopt);
    device->setOverride(Value("x"), RLYTxtRecordKey);
    EXPECT_EQ(rlyTxtRecordOf(*device), std::nullopt);

    device->setOverride(Value("Kitchen"), RLYServiceName);
    struct Row {
        const char* gpn;
        std::vector<std::string> names;
    };
    // The group name is added after the service name only when it is not empty and differs, so a
    // receiver in a group of its own name is listed once.
    const Row rows[] = {{"Living Room", {"Kitchen", "Living Room"}}, {"Kitchen", {"Kitchen"}}, {"", {"Kitchen"}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.gpn);
        device->setOverride(txtValue({{"gpn", row.gpn}}), RLYTxtRecordKey);
        EXPECT_EQ(rlyPickerNames(*device), row.names);
    }
}
