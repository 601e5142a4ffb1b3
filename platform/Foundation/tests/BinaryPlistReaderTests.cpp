// BinaryPlistReaderTests: hand-made binary property lists, valid and hostile.
#include "platform/Foundation/BinaryPlistReader.h"

#include "platform/Foundation/FoundationErrors.h"
#include "platform/Foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

using namespace platform::foundation;

namespace {

using Bytes = std::vector<uint8_t>;

// A binary property list of `objects` (each its marker and payload, with
// one-byte references), two-byte offsets, and `top` as its root.
Bytes bplist(const std::vector<Bytes>& objects, uint8_t top = 0)
{
    // The magic takes eight bytes, so the first object begins at offset 8. Offsets in the table
    // count from the start of the file, not from the first object.
    Bytes out = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    std::vector<size_t> offsets;
    for (const Bytes& object : objects) {
        // Noted before the object is appended, so it is the position of the object's marker byte.
        offsets.push_back(out.size());
        out.insert(out.end(), object.begin(), object.end());
    }
    size_t table = out.size();
    for (size_t offset : offsets) {
        // High byte first, as the format stores its numbers. Two bytes per entry keep a test
        // document usable as long as its objects end below offset 65536.
        out.push_back(static_cast<uint8_t>(offset >> 8));
        out.push_back(static_cast<uint8_t>(offset));
    }
    // The 32-byte trailer holds the offset size at 6, the reference size at 7, then three
    // big-endian 64-bit numbers: object count, top object and table position. Just their low bytes
    // are filled in, so a document made here holds at most 255 objects.
    Bytes trailer(32, 0);
    trailer[6] = 2;
    trailer[7] = 1;
    trailer[15] = static_cast<uint8_t>(objects.size());
    trailer[23] = top;
    trailer[30] = static_cast<uint8_t>(table >> 8);
    trailer[31] = static_cast<uint8_t>(table);
    out.insert(out.end(), trailer.begin(), trailer.end());
    return out;
}

} // namespace

TEST(BinaryPlistReader, ReadsWhatThePlatformWrites)
{
    struct Row {
        const char* name;
        std::vector<Bytes> objects;
        Value expected;
    };
    // A marker's high nibble gives the kind and its low nibble a size. For integers and reals the
    // size is a power of two: 0x13 is 2^3 = 8 bytes, 0x22 is 2^2 = 4. For strings, data and
    // containers it is a count, and 0xF means that an integer object with the count follows: 0x4F,
    // 0x10, 0x02 is data of two bytes. In 0x63 the count is in UTF-16 units, so the surrogate pair
    // D83D DE00 takes two of the three.
    const Row rows[] = {
        {"eight-byte integers are signed", {{0x13, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}}, int64_t(-2)},
        {"small integers are unsigned", {{0x11, 0xFF, 0xFE}}, int64_t(65534)},
        {"sixteen-byte integers within 64 bits", {{0x14, 0, 0, 0, 0, 0, 0, 0, 0, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
            INT64_MAX},
        {"sixteen-byte integers above INT64_MAX are unsigned",
            {{0x14, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0}}, uint64_t(1) << 63},
        {"sixteen-byte integers up to UINT64_MAX",
            {{0x14, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}, UINT64_MAX},
        {"sixteen-byte negative integers", {{0x14, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFD}},
            int64_t(-3)},
        {"four-byte reals", {{0x22, 0x3F, 0xC0, 0x00, 0x00}}, 1.5},
        {"UTF-16 strings", {{0x63, 0x00, 0xE9, 0xD8, 0x3D, 0xDE, 0x00}}, "\xC3\xA9\xF0\x9F\x98\x80"},
        {"ASCII strings", {{0x52, 'h', 'i'}}, "hi"},
        {"shared objects", {{0xA2, 1, 1}, {0x51, 'x'}}, Array {"x", "x"}},
        {"dictionaries", {{0xD1, 1, 2}, {0x51, 'k'}, {0x09}}, Dictionary {{"k", true}}},
        {"long counts", {{0x4F, 0x10, 0x02, 7, 8}}, Data({7, 8})},
        {"dates", {{0x33, 0xC0, 0x12, 0, 0, 0, 0, 0, 0}}, Date {-4.5}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto value = PropertyList::read(bplist(row.objects));
        ASSERT_TRUE(value) << value.error().message;
        EXPECT_EQ(*value, row.expected) << value->description();
        // Signedness is compared on its own because it is part of what the reader decides: 2^63 in
        // sixteen bytes must come back unsigned, while eight bytes of the same width are signed.
        // Reals have no such choice and are skipped.
        if (const Number* number = value->number(); number && !number->isFloatingPoint()) {
            EXPECT_EQ(number->isUnsigned(), row.expected.number()->isUnsigned());
        }
    }
}

TEST(BinaryPlistReader, KeepsRealsAtTheEdgesOfTheirRangeWithTheirSign)
{
    struct Row {
        const char* name;
        Bytes object;
        double expected;
    };
    // The bit patterns sit at the limits: 0x7FEF followed by all ones is the last finite double,
    // 0x7FF0 with a zero fraction is infinity, and a lone 1 in the last byte is the smallest
    // subnormal. Four-byte reals are expected to widen to a double with their sign intact.
    const Row rows[] = {
        {"the largest double", {0x23, 0x7F, 0xEF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 1.7976931348623157e308},
        {"its negative", {0x23, 0xFF, 0xEF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, -1.7976931348623157e308},
        {"infinity", {0x23, 0x7F, 0xF0, 0, 0, 0, 0, 0, 0}, HUGE_VAL},
        {"negative infinity", {0x23, 0xFF, 0xF0, 0, 0, 0, 0, 0, 0}, -HUGE_VAL},
        {"the smallest double", {0x23, 0, 0, 0, 0, 0, 0, 0, 1}, 4.9406564584124654e-324},
        {"its negative", {0x23, 0x80, 0, 0, 0, 0, 0, 0, 1}, -4.9406564584124654e-324},
        {"negative zero", {0x23, 0x80, 0, 0, 0, 0, 0, 0, 0}, -0.0},
        {"negative zero in four bytes", {0x22, 0x80, 0, 0, 0}, -0.0},
        {"infinity in four bytes", {0x22, 0xFF, 0x80, 0, 0}, -HUGE_VAL},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto value = PropertyList::read(bplist({row.object}));
        ASSERT_TRUE(value && value->number()) << (value ? value->description() : value.error().message);
        // Bits are compared instead of values, since -0.0 == 0.0 holds and a lost sign would go
        // unnoticed.
        EXPECT_EQ(std::bit_cast<uint64_t>(value->number()->doubleValue()), std::bit_cast<uint64_t>(row.expected));
    }
}

TEST(BinaryPlistReader, RefusesHostileInput)
{
    // An array holding one string, 48 bytes long: 8 of header, 4 of objects, 4 of offsets and 32
    // of trailer. Each damaged copy below changes one trailer byte, so nothing else can be the
    // cause of its refusal.
    Bytes valid = bplist({{0xA1, 1}, {0x51, 'x'}});
    Bytes badTable = valid;
    // The last byte is the low byte of the table position, which moves from 12 to 240.
    badTable[badTable.size() - 1] = 0xF0;  // offset table beyond the data
    Bytes badTop = valid;
    // Nine bytes from the end is trailer byte 23, the low byte of the top object's index. The
    // document has objects 0 and 1.
    badTop[badTop.size() - 9] = 5;  // top object beyond the objects
    Bytes badOffsetSize = valid;
    // Trailer byte 6, the offset size. Nine bytes would not fit a 64-bit offset.
    badOffsetSize[badOffsetSize.size() - 26] = 9;

    struct Row {
        const char* name;
        Bytes bytes;
    };
    // The sixteen-byte integers lie just outside what is kept: a high half of 1 over a low half of
    // 0 is 2^64, and all ones over 0x7FFF... is INT64_MIN - 1. The date holds 1e12 seconds. The
    // count that is no integer has the marker 0x22, a real, where 0x10 to 0x13 would be expected.
    const Row rows[] = {
        {"a key that is not a string", bplist({{0xD1, 1, 2}, {0xA0}, {0x09}})},
        {"an array that holds itself", bplist({{0xA1, 0}})},
        {"a cycle through two arrays", bplist({{0xA1, 1}, {0xA1, 0}})},
        {"a reference beyond the objects", bplist({{0xA1, 7}})},
        {"a string longer than the data", bplist({{0x5F, 0x10, 0xFF, 'a'}})},
        {"a count that is not an integer", bplist({{0x5F, 0x22, 'a'}})},
        {"an unpaired surrogate", bplist({{0x61, 0xD8, 0x3D}})},
        {"a NUL character", bplist({{0x52, 'a', 0}})},
        {"a set", bplist({{0xC0}})},
        {"a null object", bplist({{0x00}})},
        {"an integer beyond 64 bits", bplist({{0x14, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}})},
        {"an integer below INT64_MIN",
            bplist({{0x14, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}})},
        {"a date beyond the range kept", bplist({{0x33, 0x42, 0x6D, 0x1A, 0x94, 0xA2, 0, 0, 0}})},
        {"an offset table beyond the data", badTable},
        {"a top object beyond the objects", badTop},
        {"an offset size of 9", badOffsetSize},
        {"only a header", {'b', 'p', 'l', 'i', 's', 't', '0', '0'}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto value = PropertyList::read(row.bytes);
        ASSERT_FALSE(value);
        EXPECT_EQ(value.error().code, kPropertyListReadCorruptError);
    }
}

TEST(BinaryPlistReader, BoundsTheTreeThatSharedReferencesExpand)
{
    // Each array holds the next twice: 2^30 values once expanded.
    std::vector<Bytes> objects;
    // Object i refers to object i + 1 in both places, so there is no cycle and the nesting is just
    // 30 deep. The whole document is under 200 bytes, which means neither its size nor its depth
    // gives the expansion away.
    for (uint8_t i = 0; i < 30; ++i)
        objects.push_back({0xA2, static_cast<uint8_t>(i + 1), static_cast<uint8_t>(i + 1)});
    // Object 30, the `true` that both references of the last array reach.
    objects.push_back({0x09});
    auto value = BinaryPlistReader::read(bplist(objects));
    ASSERT_FALSE(value);
    // The text is checked so that a refusal for another reason, such as a bad reference, does not
    // pass for the bound on values.
    EXPECT_NE(value.error().message.find("values"), std::string::npos);
}
