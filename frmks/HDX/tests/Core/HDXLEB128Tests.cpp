// HDXLEB128Tests: shortest forms both ways, the 10-byte bound and truncation.
#include "HDXLEB128.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using Bytes = std::vector<uint8_t>;

TEST(HDXLEB128, UnsignedValuesHaveTheirShortestForm)
{
    struct Row { const char* name; uint64_t value; Bytes bytes; };
    // Each byte holds seven bits, lowest group first, and its top bit says that another byte
    // follows. 300 is 2 * 128 + 44: the low group 0x2C gets the top bit and becomes 0xAC, then
    // 0x02 ends the number. The largest value fills nine groups with 63 bits and leaves one bit
    // for the tenth byte, 0x01.
    const Row rows[] = {
        {"zero", 0, {0x00}},
        {"largest single byte", 127, {0x7F}},
        {"first two-byte value", 128, {0x80, 0x01}},
        {"three bytes", 624485, {0xE5, 0x8E, 0x26}},
        {"string length 300", 300, {0xAC, 0x02}},
        {"largest value", std::numeric_limits<uint64_t>::max(),
            {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes written;
        HDXAppendULEB128(written, row.value);
        EXPECT_EQ(written, row.bytes);

        // The reader moves the start of this span past the bytes it takes, so an empty span
        // afterwards shows that the whole encoding was consumed.
        std::span<const uint8_t> input(row.bytes);
        auto read = HDXReadULEB128(input);
        ASSERT_TRUE(read.ok());
        EXPECT_EQ(*read, row.value);
        EXPECT_TRUE(input.empty());
    }
}

TEST(HDXLEB128, SignedValuesHaveTheirShortestForm)
{
    struct Row { const char* name; int64_t value; Bytes bytes; };
    // Bit 6 of the last byte is the sign. 64 is 0x40, which alone would read as -64, so it is
    // written as 0xC0 with a 0x00 byte after it. -65 has the low group 0x3F with bit 6 clear, so
    // it needs a closing 0x7F to stay negative.
    const Row rows[] = {
        {"zero", 0, {0x00}},
        {"minus one", -1, {0x7F}},
        {"63 keeps bit 6 clear", 63, {0x3F}},
        {"64 needs a second byte for its sign", 64, {0xC0, 0x00}},
        {"-64 fits one byte", -64, {0x40}},
        {"-65 needs a second byte", -65, {0xBF, 0x7F}},
        {"smallest value", std::numeric_limits<int64_t>::min(),
            {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x7F}},
        {"largest value", std::numeric_limits<int64_t>::max(),
            {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes written;
        HDXAppendSLEB128(written, row.value);
        EXPECT_EQ(written, row.bytes);

        std::span<const uint8_t> input(row.bytes);
        auto read = HDXReadSLEB128(input);
        ASSERT_TRUE(read.ok());
        EXPECT_EQ(*read, row.value);
        EXPECT_TRUE(input.empty());
    }
}

TEST(HDXLEB128, ReaderTakesOnlyItsOwnBytesAndAcceptsLongerForms)
{
    struct Row { const char* name; Bytes bytes; uint64_t unsignedValue; int64_t signedValue; size_t left; };
    // The same bytes go through both readers. 0xFF 0x7F gives two groups of seven ones: unsigned
    // that is 0x3FFF, while the signed reader extends the set bit 6 upwards and gets -1. Padded
    // forms are valid input although the writer tests above expect the shortest form.
    const Row rows[] = {
        {"trailing bytes stay", {0x05, 0xAA, 0xBB}, 5, 5, 2},
        {"padded zero in ten bytes", {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}, 0, 0, 0},
        {"padded one", {0x81, 0x00}, 1, 1, 0},
        {"sign from bit 6 of the last byte", {0xFF, 0x7F}, 0x3FFF, -1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::span<const uint8_t> unsignedInput(row.bytes);
        auto u = HDXReadULEB128(unsignedInput);
        ASSERT_TRUE(u.ok());
        EXPECT_EQ(*u, row.unsignedValue);
        EXPECT_EQ(unsignedInput.size(), row.left);

        // A second span over the same bytes is needed because the first has already been moved by
        // the unsigned read.
        std::span<const uint8_t> signedInput(row.bytes);
        auto s = HDXReadSLEB128(signedInput);
        ASSERT_TRUE(s.ok());
        EXPECT_EQ(*s, row.signedValue);
        EXPECT_EQ(signedInput.size(), row.left);
    }
}

TEST(HDXLEB128, MalformedInputFailsAndIsLeftUnread)
{
    struct Row { const char* name; Bytes bytes; const char* message; };
    // Nine continuation bytes could still be completed by a tenth, so the reason is truncation; a
    // tenth byte that continues is over the bound even when the input ends there. The parentheses
    // in Bytes(9, 0x80) make nine copies, where braces would make a list of two bytes.
    const Row rows[] = {
        {"no bytes", {}, "variable-length integer runs past the end of the input"},
        {"ends after a continuation", {0x80}, "variable-length integer runs past the end of the input"},
        {"ends after nine continuations", Bytes(9, 0x80), "variable-length integer runs past the end of the input"},
        {"continuation on the tenth byte", Bytes(10, 0x80), "variable-length integer longer than 10 bytes"},
        {"eleven bytes", {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00},
            "variable-length integer longer than 10 bytes"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::span<const uint8_t> unsignedInput(row.bytes);
        auto u = HDXReadULEB128(unsignedInput);
        ASSERT_FALSE(u.ok());
        EXPECT_EQ(u.error().domain, "HDXErrorDomain");
        EXPECT_EQ(u.error().code, -1);
        EXPECT_EQ(u.error().message, row.message);
        // On failure the span keeps its full size, so a caller still sees the input from the start
        // of the bad number.
        EXPECT_EQ(unsignedInput.size(), row.bytes.size());

        std::span<const uint8_t> signedInput(row.bytes);
        auto s = HDXReadSLEB128(signedInput);
        ASSERT_FALSE(s.ok());
        EXPECT_EQ(s.error().message, row.message);
        EXPECT_EQ(signedInput.size(), row.bytes.size());
    }
}

} // namespace
