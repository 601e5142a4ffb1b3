// VLAUComponentUIDTests: parsing uids into descriptions and formatting them back.
#include "VLAUComponentUID.h"

#include <gtest/gtest.h>

// Checks the conversion between a dotted uid and a component description in both directions. The
// uid's order is type, manufacturer, subtype, while the description holds the subtype before the
// manufacturer, so "aufx.appl.raac" must come out as aufx, raac, appl. Characters are counted
// after conversion to Mac OS Roman, not as UTF-8 bytes: é takes two bytes in the uid but becomes
// the single byte 0x8E in the code.
TEST(VLAUComponentUID, ParsesThreeFourCharacterPartsInTypeManufacturerSubtypeOrder)
{
    struct Row {
        const char* name;
        const char* uid;
        bool parses;
        AudioComponentDescription description;
    };
    const Row rows[] = {
        {"a platform unit", "aufx.appl.raac", true, {kFourCC("aufx"), kFourCC("raac"), kFourCC("appl"), 0, 0}},
        {"digits and case", "augn.TnTs.1to2", true, {kFourCC("augn"), kFourCC("1to2"), kFourCC("TnTs"), 0, 0}},
        {"Mac OS Roman letters", "aufx.\xC3\xA9t\xC3\xA9!.r\xE2\x80\xA0" "ac", true,
            {kFourCC("aufx"), 0x72A06163u, 0x8E748E21u, 0, 0}},
        {"two parts", "aufx.appl", false, {}},
        {"four parts", "aufx.appl.raac.more", false, {}},
        {"a three-character part", "aufx.app.raac", false, {}},
        {"a five-character part", "aufx.applx.raac", false, {}},
        {"outside Mac OS Roman", "aufx.appl.r\xE4\xB8\xAD" "ac", false, {}},
        {"not UTF-8", "aufx.appl.r\xFF" "ac", false, {}},
        {"empty", "", false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Marker values: a failed parse must leave all five as they are, and a successful one must
        // replace them, with zeros in the last two fields.
        AudioComponentDescription parsed {1, 2, 3, 4, 5};
        EXPECT_EQ(VLAUComponentDescriptionFromUID(row.uid, &parsed), row.parses);
        if (row.parses) {
            EXPECT_EQ(parsed, row.description);
            EXPECT_EQ(VLAUUIDFromComponentDescription(parsed), row.uid);
        } else {
            EXPECT_EQ(parsed, (AudioComponentDescription {1, 2, 3, 4, 5}));
        }
    }
}

TEST(VLAUComponentUID, ACodeWithAZeroByteFormatsShortAndDoesNotParseBack)
{
    // The code is 'a', 'b' and two zero bytes. Formatting gives only "ab", too short for a part of
    // a uid, so the result cannot be parsed again.
    AudioComponentDescription description {kFourCC("aufx"), 0x61620000u, kFourCC("appl"), 0, 0};
    std::string uid = VLAUUIDFromComponentDescription(description);
    EXPECT_EQ(uid, "aufx.appl.ab");
    EXPECT_FALSE(VLAUComponentDescriptionFromUID(uid, nullptr));
}
