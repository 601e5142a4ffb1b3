// LV2CodesTests: the codes and name parts an LV2 URI gives, pinned so that stored settings keep finding their plug-ins.
#include "platform/AudioToolbox/LV2Codes.h"

#include <gtest/gtest.h>

#include <cctype>

using namespace platform::audiotoolbox;

TEST(LV2Codes, AuthorityOfEachKindOfURI)
{
    struct Row { const char* uri; const char* authority; };
    // With "//" the authority runs from there to the next slash and keeps its port. A urn gives
    // the part after "urn:" up to the next colon, and text without a scheme is returned whole.
    const Row rows[] = {
        {"http://drobilla.net/plugins/mda/Delay", "drobilla.net"},
        {"https://example.org:8080/x?y", "example.org:8080"},
        {"http://plugin.org.uk/swh-plugins/amp", "plugin.org.uk"},
        {"urn:vendor:plugin:1", "vendor"},
        {"plain", "plain"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.uri);
        EXPECT_EQ(lv2::uriAuthority(row.uri), row.authority);
    }
}

// These values are stored in users' settings: a change of the hash or the
// alphabet would orphan every stored value of every LV2 unit.
TEST(LV2Codes, CodesArePinned)
{
    EXPECT_EQ(lv2::fnv1a64(""), 0xcbf29ce484222325ull);
    EXPECT_EQ(lv2::fnv1a64("a"), 0xaf63dc4c8601ec8cull);
    struct Row { uint64_t hash; const char* code; };
    // The lowest base-62 digit comes first: 61 is the last letter of the alphabet, "9", and 62
    // carries into the second place as "ABAA". Only four digits are kept, so 62 to the fourth
    // wraps round to "AAAA".
    const Row rows[] = {
        {0, "AAAA"},
        {1, "BAAA"},
        {61, "9AAA"},
        {62, "ABAA"},
        {62ull * 62 * 62 * 62, "AAAA"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(fourCharacterText(lv2::base62Code(row.hash)), row.code);
    }
}

TEST(LV2Codes, ReservedCodesAreSaltedAway)
{
    OSType plain = lv2::derivedCode("http://example.org/a", nullptr);
    // Reserving just the plain code forces one retry, which hashes the URI with "#1" appended.
    OSType salted = lv2::derivedCode("http://example.org/a", [&](OSType code) { return code == plain; });
    EXPECT_NE(salted, plain);
    EXPECT_EQ(salted, lv2::base62Code(lv2::fnv1a64("http://example.org/a#1")));
    for (OSType code : {plain, salted}) {
        for (char c : fourCharacterText(code))
            EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)));
    }
}

TEST(LV2Codes, NamePartsAndVersions)
{
    // The colon is replaced because ": " separates maker and name in a component's full name.
    EXPECT_EQ(lv2::componentNamePart("  Vendor: Sub  "), "Vendor- Sub");
    EXPECT_EQ(lv2::componentNamePart("\tName\n"), "Name");
    struct Row { int minor, micro; UInt32 packed; };
    // The minor version fills the upper 16 bits and the micro version the lower, held between 0
    // and 0xFFFF: {2, 70000} gives 0x2FFFF, and a minor of -1 counts as 0.
    const Row rows[] = {{0, 0, 0}, {1, 2, 0x10002}, {2, 70000, 0x2FFFF}, {-1, 5, 5}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.packed);
        EXPECT_EQ(lv2::packedVersion(row.minor, row.micro), row.packed);
    }
    // Unclipped, 70000 (0x11170) would spill into the upper half and put 1.70000 above 2.0.
    EXPECT_LT(lv2::packedVersion(1, 70000), lv2::packedVersion(2, 0));
}
