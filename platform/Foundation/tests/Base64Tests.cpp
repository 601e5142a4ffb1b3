// Base64Tests: both alphabets, with and without padding, and the strict decoder's refusals.
#include "platform/Foundation/Base64.h"

#include <gtest/gtest.h>

using namespace platform::foundation;

namespace {

std::vector<uint8_t> bytes(std::string_view text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

} // namespace

TEST(Base64, EncodesAndDecodesTheStandardVectors)
{
    struct Row {
        const char* plain;
        const char* padded;
        const char* unpadded;
    };
    const Row rows[] = {
        {"", "", ""},
        {"f", "Zg==", "Zg"},
        {"fo", "Zm8=", "Zm8"},
        {"foo", "Zm9v", "Zm9v"},
        {"foob", "Zm9vYg==", "Zm9vYg"},
        {"fooba", "Zm9vYmE=", "Zm9vYmE"},
        {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.plain);
        EXPECT_EQ(Base64::encode(bytes(row.plain)), row.padded);
        EXPECT_EQ(Base64::encode(bytes(row.plain), Base64Alphabet::Standard, Base64Padding::Unpadded), row.unpadded);
        EXPECT_EQ(Base64::decode(row.padded), bytes(row.plain));
        EXPECT_EQ(Base64::decode(row.unpadded), bytes(row.plain));
    }
}

TEST(Base64, KeepsTheAlphabetsApart)
{
    const std::vector<uint8_t> data = {0xFB, 0xFF, 0xBF};
    EXPECT_EQ(Base64::encode(data), "+/+/");
    EXPECT_EQ(Base64::encode(data, Base64Alphabet::URLSafe, Base64Padding::Unpadded), "-_-_");
    EXPECT_EQ(Base64::decode("-_-_", Base64Alphabet::URLSafe), data);
    EXPECT_FALSE(Base64::decode("-_-_"));
    EXPECT_FALSE(Base64::decode("+/+/", Base64Alphabet::URLSafe));
}

TEST(Base64, RefusesLooseText)
{
    const char* rows[] = {
        "Zg=",       // incomplete padding
        "Zg===",     // too much padding
        "Z",         // a lone character cannot hold a byte
        "Zm9v\n",    // white space
        "Zm 9v",     // white space inside
        "Zg==Zg==",  // padding before the end
        "Zh==",      // bits set beyond the last byte
        "Zm9=",      // likewise, with two bytes
        "Zm9v*",     // outside the alphabet
        "=",
    };
    for (const char* text : rows) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Base64::decode(text));
    }
}
