// RLYDeviceIdentityTests: device UIDs from TXT records and MAC texts, MAC normalisation, TXT integers, pieces.
#include "RLYDeviceIdentity.h"

#include <gtest/gtest.h>

// Runs tables of literal inputs through the functions that build device UIDs, normalise MAC texts,
// cut strings and read TXT integers. In each table the odd inputs (empty, too short, out of range)
// stand beside the ordinary ones.
TEST(RLYDeviceIdentity, DeviceUIDFollowsGroupKeysThenDeviceIDThenMAC)
{
    struct Row {
        const char* name;
        RLYTxtRecord txt;
        const char* mac;
        const char* uid;
    };
    // A key counts by being present, not by its text: with empty gid and tsid the UID is the bare
    // prefix, and the MAC "M" is not used.
    const Row rows[] = {
        {"gid with tsid takes tsid", {{"gid", "G"}, {"tsid", "T"}, {"psgid", "P"}, {"deviceid", "aa:bb"}}, "M", "T"},
        {"gid with psgid only takes psgid", {{"gid", "G"}, {"psgid", "P"}, {"deviceid", "aa:bb"}}, "M", "P"},
        {"gid alone falls to deviceid", {{"gid", "G"}, {"deviceid", "aabbccddeeff"}}, "M", "AA:BB:CC:DD:EE:FF"},
        {"tsid without gid is ignored", {{"tsid", "T"}, {"deviceid", "aa:bb:cc:dd:ee:ff"}}, "M", "AA:BB:CC:DD:EE:FF"},
        {"psgid without gid is ignored", {{"psgid", "P"}}, "11:22", "11:22"},
        {"nothing falls to the MAC given", {}, "11:22:33:44:55:66", "11:22:33:44:55:66"},
        {"empty tsid still counts", {{"gid", ""}, {"tsid", ""}}, "M", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(RLYDeviceUID(row.txt, row.mac), std::string(RLYDeviceUIDPrefix) + row.uid);
    }
}

TEST(RLYDeviceIdentity, MacTextsAreUpperCasedAndPairedWhenTheyHaveNoColon)
{
    // Only a text without a colon is cut into pairs, so "abc" becomes "AB:C" while "a:b" keeps its
    // single digits.
    const std::pair<const char*, const char*> rows[] = {
        {"aabbccddeeff", "AA:BB:CC:DD:EE:FF"},
        {"aa:bb:cc:dd:ee:ff", "AA:BB:CC:DD:EE:FF"},
        {"a:b", "A:B"},
        {"abc", "AB:C"},
        {"a", "A"},
        {"", ""},
    };
    for (const auto& [input, expected] : rows) {
        SCOPED_TRACE(input);
        EXPECT_EQ(RLYCompatibleMacAddressString(input), expected);
    }
}

TEST(RLYDeviceIdentity, ChunkedCutsFromTheStart)
{
    EXPECT_EQ(chunked("AABBCCDDEEFF", 2), (std::vector<std::string>{"AA", "BB", "CC", "DD", "EE", "FF"}));
    EXPECT_EQ(chunked("ABC", 2), (std::vector<std::string>{"AB", "C"}));
    EXPECT_TRUE(chunked("", 2).empty());
}

TEST(RLYDeviceIdentity, TxtIntegersAreASignAndDigitsWithin64Bits)
{
    struct Row {
        const char* text;
        std::optional<int64_t> value;
    };
    // INT64_MIN has a magnitude one above INT64_MAX, so 9223372036854775808 is accepted with a
    // minus sign and refused without it.
    const Row rows[] = {
        {"1", 1},
        {"+1", 1},
        {"-7", -7},
        {"0", 0},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {" 1", std::nullopt},
        {"1a", std::nullopt},
        {"1 ", std::nullopt},
        {"0x1", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        // An empty optional equals only another empty one, so a refused text cannot pass for a
        // parsed 0.
        EXPECT_EQ(RLYParseTxtInteger(row.text), row.value);
    }
}
