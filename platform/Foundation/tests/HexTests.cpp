// HexTests: both cases out, either case in, odd or foreign digits refused.
#include "platform/Foundation/Hex.h"

#include <gtest/gtest.h>

using namespace platform::foundation;

TEST(Hex, EncodesHighNibbleFirst)
{
    // 0x0A and 0x00 show that leading zeros are kept: each byte gives two digits.
    const std::vector<uint8_t> bytes = {0x0A, 0xFF, 0x00};
    EXPECT_EQ(Hex::encode(bytes), "0AFF00");
    EXPECT_EQ(Hex::encode(bytes, HexCase::Lower), "0aff00");
    EXPECT_EQ(Hex::encode({}), "");
}

TEST(Hex, DecodesEvenRunsOfDigitsOnly)
{
    EXPECT_EQ(Hex::decode("0aFf"), (std::vector<uint8_t> {0x0A, 0xFF}));
    // Empty text is a valid run of no digits and succeeds with no bytes.
    EXPECT_EQ(Hex::decode(""), std::vector<uint8_t> {});
    // "0x0A" has an even length, so it is refused for its x: a prefix is not skipped.
    for (const char* text : {"0", "0g", "0x0A", " 0A"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Hex::decode(text));
    }
}
