// UUIDTests: upper-case text, parsing of either case, and randomness that differs.
#include "platform/Foundation/UUID.h"

#include <gtest/gtest.h>

using namespace platform::foundation;

TEST(UUID, WritesUpperCaseAndParsesEitherCase)
{
    auto parsed = UUID::fromString("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->uuidString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    // The first two hex digits, "e6", make the first byte.
    EXPECT_EQ(parsed->bytes()[0], 0xE6);
    // Text written out must parse back to an equal UUID.
    EXPECT_EQ(UUID::fromString(parsed->uuidString()), parsed);
    EXPECT_EQ(UUID().uuidString(), "00000000-0000-0000-0000-000000000000");
}

TEST(UUID, RefusesMalformedText)
{
    // In order: empty, without hyphens, one digit short, a letter that is not hex, and one digit
    // too many, so a valid beginning is not enough.
    const char* rows[] = {"", "E621E1F8C36C495A93FC0C247A3E6E5F", "E621E1F8-C36C-495A-93FC-0C247A3E6E5", "G621E1F8-C36C-495A-93FC-0C247A3E6E5F",
        "E621E1F8-C36C-495A-93FC-0C247A3E6E5F0"};
    for (const char* text : rows) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(UUID::fromString(text));
    }
}

TEST(UUID, RandomUUIDsAreVersionFourAndDistinct)
{
    UUID a = UUID::random(), b = UUID::random();
    EXPECT_NE(a, b);
    // Eight digits, a hyphen, four digits and a hyphen put the version digit at index 14, the
    // first of the third group.
    EXPECT_EQ(a.uuidString()[14], '4');
}
