// NumberTests: the type a literal gets, its width, and its bytes in that type.
#include "platform/Foundation/Value.h"

#include <gtest/gtest.h>

using namespace platform::foundation;

// The C++ type of the literal picks the number type, so changing a literal's type in a row changes
// what the row tests.
TEST(Number, LiteralsKeepThePlatformNumberTypes)
{
    struct Row {
        const char* name;
        Value value;
        NumberType type;
        size_t size;
    };
    // Unsigned types take the next wider signed type, which holds their full range: 200 does not
    // fit a signed byte, whose maximum is 127, so a uint8_t becomes an SInt16 of two bytes. The
    // last two rows name their type outright and keep it whatever the argument's width.
    const Row rows[] = {
        {"int8", int8_t(-1), NumberType::SInt8, 1},
        {"int16", int16_t(-1), NumberType::SInt16, 2},
        {"int", 1, NumberType::SInt32, 4},
        {"int64", int64_t(1), NumberType::SInt64, 8},
        {"uint8 widens", uint8_t(200), NumberType::SInt16, 2},
        {"uint16 widens", uint16_t(60000), NumberType::SInt32, 4},
        {"uint32 widens", uint32_t(4000000000u), NumberType::SInt64, 8},
        {"float", 1.5f, NumberType::Float32, 4},
        {"double", 1.5, NumberType::Float64, 8},
        {"explicit long", Number(NumberType::Long, int64_t(7)), NumberType::Long, 8},
        {"explicit char", Number(NumberType::Char, int64_t(7)), NumberType::Char, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NE(row.value.number(), nullptr);
        EXPECT_EQ(row.value.number()->type(), row.type);
        EXPECT_EQ(row.value.number()->byteSize(), row.size);
    }
    EXPECT_EQ(Value(uint8_t(200)).number()->int64Value(), 200);
    // There is no wider signed type to move to here, so the value has to stay readable as
    // unsigned.
    EXPECT_EQ(Value(UINT64_MAX).number()->uint64Value(), UINT64_MAX);
}


TEST(Number, GivesItsBytesInTheirOwnType)
{
    // Cuts the returned buffer down to the bytes that belong to the number's own type.
    auto bytes = [](const Number& n) {
        auto all = n.littleEndianBytes();
        return std::vector<uint8_t>(all.begin(), all.begin() + static_cast<ptrdiff_t>(n.byteSize()));
    };
    EXPECT_EQ(bytes(Number::of(int32_t(1))), (std::vector<uint8_t> {1, 0, 0, 0}));
    // -2 is 0xFFFE in 16 bits, low byte first.
    EXPECT_EQ(bytes(Number::of(int16_t(-2))), (std::vector<uint8_t> {0xFE, 0xFF}));
    EXPECT_EQ(bytes(Number::of(1.0f)), (std::vector<uint8_t> {0, 0, 0x80, 0x3F}));
    EXPECT_EQ(bytes(Number::of(1.0)), (std::vector<uint8_t> {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
    // A value too large for its type keeps its low bits and is not clamped: 300 - 256 = 44.
    EXPECT_EQ(bytes(Number(NumberType::SInt8, int64_t(300))), (std::vector<uint8_t> {44}));

    // The first four bytes are 0x3FC00000, which is 1.5 as a 32-bit float. The fifth is surplus
    // and must not disturb the read.
    const uint8_t stored[] = {0x00, 0x00, 0xC0, 0x3F, 0xAA};
    auto read = Number::fromLittleEndian(NumberType::Float32, stored);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->doubleValue(), 1.5);
    // An SInt64 needs eight bytes and only five are there, so nothing is returned.
    EXPECT_FALSE(Number::fromLittleEndian(NumberType::SInt64, stored));
}
