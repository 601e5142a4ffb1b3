// HDXStoreArchiverTests: the archive's byte layouts both ways, and refusal of malformed input.
#include "HDXStoreArchiver.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace platform::foundation;
using Bytes = std::vector<uint8_t>;

// Element by element: g++ 12 warns falsely about inserting ranges here.
Bytes operator+(Bytes a, const Bytes& b)
{
    // The left operand is a copy, so growing it leaves the caller's bytes alone; reserving the
    // final size first avoids reallocating in the loop.
    a.reserve(a.size() + b.size());
    for (uint8_t byte : b)
        a.push_back(byte);
    return a;
}

// Puts the eight magic bytes in front, so the rows below spell out only what follows them.
Bytes archive(const Bytes& payload)
{
    return Bytes{'b', 's', 't', 'o', 'r', 'e', '0', '0'} + payload;
}

// Copies exactly the string's size, so no terminating zero gets into the expected bytes.
Bytes bytesOf(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// Equal, and of the same kinds and number types all the way down.
void expectIdentical(const Value& actual, const Value& expected)
{
    EXPECT_TRUE(actual.isIdenticalTo(expected)) << actual.description() << " vs " << expected.description();
}

// Without a third argument the user info is a null value, which the error layouts below end with
// as the tag 0x06.
Value error(std::string domain, int64_t code, Value userInfo = Value())
{
    return Value(ErrorValue(std::move(domain), code, std::move(userInfo)));
}

TEST(HDXStoreArchiver, LayoutsOfEveryKindBothWays)
{
    // 128 is the first length whose count no longer fits seven bits, so the row expects the
    // two-byte count 0x80 0x01.
    const std::string long128(128, 'z');
    struct Row { const char* name; Value value; Bytes payload; };
    // Each value starts with a tag byte. In the first row 04 01 is a dictionary with one pair, 09
    // 01 'a' its string key of one byte, and 02 01 the boolean true. A number has its type, its
    // size and then its bytes, lowest first: int32 5 is 07 03 04 05 00 00 00. An error holds its
    // domain, its code as a signed variable-length integer and its user info. Dictionary pairs
    // keep their given order: "b" stays ahead of "a" in the nested row.
    const Row rows[] = {
        {"dictionary with one boolean", Dictionary{{"a", true}}, {0x04, 0x01, 0x09, 0x01, 'a', 0x02, 0x01}},
        {"empty array", Array{}, {0x01, 0x00}},
        {"empty string", "", {0x09, 0x00}},
        {"false", false, {0x02, 0x00}},
        {"null", Value(), {0x06}},
        {"data", Data{0x01, 0xFF}, {0x03, 0x02, 0x01, 0xFF}},
        {"set of one string", Set{"x"}, {0x08, 0x01, 0x09, 0x01, 'x'}},
        {"url", *URL::fromString("http://a/b"), {0x0A, 0x0A, 'h', 't', 't', 'p', ':', '/', '/', 'a', '/', 'b'}},
        {"string of 128 bytes", long128, Bytes{0x09, 0x80, 0x01} + bytesOf(long128)},
        {"UTF-8 string counts bytes", "\xC3\xA9", {0x09, 0x02, 0xC3, 0xA9}},
        {"int32", int32_t(5), {0x07, 0x03, 0x04, 0x05, 0x00, 0x00, 0x00}},
        {"int8", int8_t(-1), {0x07, 0x01, 0x01, 0xFF}},
        {"int16", int16_t(0x1234), {0x07, 0x02, 0x02, 0x34, 0x12}},
        {"int64", int64_t(-2), {0x07, 0x04, 0x08, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"float", 1.0f, {0x07, 0x05, 0x04, 0x00, 0x00, 0x80, 0x3F}},
        {"double", 1.5, {0x07, 0x06, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x3F}},
        {"char type", Number(NumberType::Char, int64_t(65)), {0x07, 0x07, 0x01, 0x41}},
        {"integer type", Number(NumberType::NSInteger, int64_t(300)),
            {0x07, 0x0F, 0x08, 0x2C, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"error code -1 without user info", error("D", -1), {0x05, 0x01, 'D', 0x7F, 0x06}},
        {"error code 63", error("D", 63), {0x05, 0x01, 'D', 0x3F, 0x06}},
        {"error code 64", error("D", 64), {0x05, 0x01, 'D', 0xC0, 0x00, 0x06}},
        {"error code -65", error("D", -65), {0x05, 0x01, 'D', 0xBF, 0x7F, 0x06}},
        {"error with user info", error("D", 2, Dictionary{{"k", "v"}}),
            {0x05, 0x01, 'D', 0x02, 0x04, 0x01, 0x09, 0x01, 'k', 0x09, 0x01, 'v'}},
        {"nested containers in order", Array{Array{int32_t(1)}, Dictionary{{"b", Value()}, {"a", "s"}}},
            {0x01, 0x02, 0x01, 0x01, 0x07, 0x03, 0x04, 0x01, 0x00, 0x00, 0x00, 0x04, 0x02, 0x09, 0x01, 'b', 0x06,
                0x09, 0x01, 'a', 0x09, 0x01, 's'}},
        {"number keys", Dictionary{{int32_t(7), "seven"}},
            Bytes{0x04, 0x01, 0x07, 0x03, 0x04, 0x07, 0x00, 0x00, 0x00, 0x09, 0x05} + bytesOf("seven")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto written = HDXStoreArchiver::archivedDataWithObject(row.value);
        ASSERT_TRUE(written.ok()) << written.error().message;
        // The whole archive is compared, magic included, so an extra byte at either end would fail
        // too.
        EXPECT_EQ(Bytes(written->begin(), written->end()), archive(row.payload));

        // The reader gets the row's bytes, not the writer's output, so a mistake made alike on
        // both sides cannot cancel out.
        auto read = HDXStoreArchiver::unarchiveObject(archive(row.payload));
        ASSERT_TRUE(read.ok()) << read.error().message;
        expectIdentical(*read, row.value);
    }
}

TEST(HDXStoreArchiver, ReaderToleratesWhatTheWriterNeverWrites)
{
    struct Row { const char* name; Bytes payload; Value value; };
    // In the size byte row the type is int32 but the size says 8: the value 5 comes from the first
    // four bytes, and the reader then skips all eight, past the 0xEE bytes, to find the null tag
    // 0x06. Moving by the type's own width would land on 0xEE. The count 0x81 0x00 is a padded
    // form of 1, and the repeated key first holds null and ends up with true.
    const Row rows[] = {
        {"boolean payload 5 is true", {0x02, 0x05}, true},
        {"bytes after the value are ignored", {0x09, 0x01, 'x', 0xFF, 0x00, 0x13}, "x"},
        {"a number moves on by its size byte", {0x01, 0x02, 0x07, 0x03, 0x08, 0x05, 0, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE, 0x06},
            Array{int32_t(5), Value()}},
        {"a longer count form", {0x01, 0x81, 0x00, 0x06}, Array{Value()}},
        {"a repeated key takes the last object", {0x04, 0x02, 0x09, 0x01, 'k', 0x06, 0x09, 0x01, 'k', 0x02, 0x01},
            Dictionary{{"k", true}}},
        {"a repeated set member is kept once", {0x08, 0x02, 0x09, 0x01, 'm', 0x09, 0x01, 'm'}, Set{"m"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto read = HDXStoreArchiver::unarchiveObject(archive(row.payload));
        ASSERT_TRUE(read.ok()) << read.error().message;
        expectIdentical(*read, row.value);
    }
}

TEST(HDXStoreArchiver, MalformedInputFailsWithAReason)
{
    // One array more than the bound: each holds the next, the innermost is empty.
    Bytes tooDeep;
    // Each round adds an array tag and a count of one, so the loop yields as many open arrays as
    // the bound allows; the empty array after it is the one too many.
    for (size_t depth = 0; depth < HDXStoreArchiver::kMaxNestingDepth; ++depth)
        tooDeep = tooDeep + Bytes{0x01, 0x01};
    tooDeep = tooDeep + Bytes{0x01, 0x00};
    struct Row { const char* name; Bytes bytes; const char* reason; };
    // A value takes at least one byte, so a count larger than the bytes left can be refused by
    // itself: five elements with two bytes left, or two pairs, at least four bytes, with three
    // left. The undersized number has six spare bytes behind it, so its size of 2 against the
    // needed 8 is the reason, not the end of input. C3 28 lacks a continuation byte, and ED A0 80
    // would encode the surrogate U+D800, which UTF-8 forbids.
    const Row rows[] = {
        {"empty input", {}, "magic"},
        {"seven bytes of the magic", Bytes(HDXStoreArchiver::kMagic, HDXStoreArchiver::kMagic + 7), "magic"},
        {"another magic", bytesOf("bstore01") + Bytes{0x06}, "magic"},
        {"magic without a value", archive({}), "ends before a tag byte"},
        {"tag 0", archive({0x00}), "undecodable type 0"},
        {"tag 11", archive({0x0B}), "undecodable type 11"},
        {"tag 255", archive({0xFF}), "undecodable type 255"},
        {"boolean without its byte", archive({0x02}), "ends before a boolean's byte"},
        {"array count beyond the input", archive({0x01, 0x05, 0x06, 0x06}), "array count 5 is larger"},
        {"huge array count", archive({0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}),
            "array count 18446744073709551615 is larger"},
        {"set count beyond the input", archive({0x08, 0x02, 0x06}), "set count 2 is larger"},
        {"dictionary pairs beyond the input", archive({0x04, 0x02, 0x06, 0x06, 0x06}), "dictionary count 2 is larger"},
        {"count of eleven bytes", archive({0x01, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}),
            "longer than 10 bytes"},
        {"count cut short", archive({0x09, 0x80}), "runs past the end"},
        {"string longer than the input", archive({0x09, 0x05, 'a', 'b'}), "string length 5 is larger"},
        {"data longer than the input", archive({0x03, 0x03, 0x01}), "data length 3 is larger"},
        {"string not UTF-8", archive({0x09, 0x02, 0xC3, 0x28}), "not valid UTF-8"},
        {"surrogate in a string", archive({0x09, 0x03, 0xED, 0xA0, 0x80}), "not valid UTF-8"},
        {"url not accepted", archive({0x0A, 0x03, 'a', ' ', 'b'}), "not a valid URL"},
        {"empty url", archive({0x0A, 0x00}), "not a valid URL"},
        {"number without its type", archive({0x07}), "ends before a number's type"},
        {"number without its size", archive({0x07, 0x03}), "ends before a number's size"},
        {"number type 0", archive({0x07, 0x00, 0x01, 0x00}), "number type 0 is not known"},
        {"number type 17", archive({0x07, 0x11, 0x01, 0x00}), "number type 17 is not known"},
        {"number larger than the input", archive({0x07, 0x04, 0x08, 0x01, 0x02}), "number of 8 bytes"},
        {"number smaller than its type", archive({0x07, 0x04, 0x02, 0x01, 0x02, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06}),
            "fewer than its 8"},
        {"error domain cut short", archive({0x05, 0x04, 'D'}), "error domain length 4 is larger"},
        {"error without a code", archive({0x05, 0x01, 'D'}), "error code"},
        {"error code of eleven bytes", archive(Bytes{0x05, 0x01, 'D'} + Bytes(10, 0xFF) + Bytes{0x00, 0x06}),
            "error code: variable-length integer longer than 10 bytes"},
        {"error without user info", archive({0x05, 0x01, 'D', 0x01}), "ends before a tag byte"},
        {"error user info of another kind", archive({0x05, 0x01, 'D', 0x01, 0x09, 0x00}), "neither a dictionary"},
        {"failed element deep inside", archive({0x04, 0x01, 0x09, 0x01, 'k', 0x01, 0x01, 0x0C}), "undecodable type 12"},
        {"failed key", archive({0x04, 0x01, 0x09, 0x05, 'k', 0x06}), "string length 5 is larger"},
        {"nesting deeper than the bound", archive(tooDeep), "nesting deeper than 512 levels"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto read = HDXStoreArchiver::unarchiveObject(row.bytes);
        // If a malformed row decodes after all, the failure output shows the value that came out.
        ASSERT_FALSE(read.ok()) << read->description();
        EXPECT_EQ(read.error().domain, "HDXErrorDomain");
        EXPECT_EQ(read.error().code, -1);
        // Only a fragment of the message is looked for, so each fragment has to tell its cause
        // apart from the others; a row that failed for another reason would be caught here.
        EXPECT_NE(read.error().message.find(row.reason), std::string::npos) << read.error().message;
        // The second entry point reports the same failure as an empty optional, without the
        // reason.
        EXPECT_FALSE(HDXStoreArchiver::unarchiveObjectWithData(row.bytes).has_value());
    }
}

TEST(HDXStoreArchiver, NestingUpToTheBoundRoundTrips)
{
    // The innermost empty array is already one level, which is why the loop starts at 1 and ends
    // with exactly the permitted depth.
    Value nested = Array{};
    for (size_t depth = 1; depth < HDXStoreArchiver::kMaxNestingDepth; ++depth)
        nested = Array{nested};
    auto written = HDXStoreArchiver::archivedDataWithObject(nested);
    ASSERT_TRUE(written.ok());
    auto read = HDXStoreArchiver::unarchiveObject(written->bytes());
    ASSERT_TRUE(read.ok()) << read.error().message;
    EXPECT_EQ(*read, nested);

    // One level more is refused by the writer as well, so nothing is written
    // that the reader would refuse.
    auto tooDeep = HDXStoreArchiver::archivedDataWithObject(Array{nested});
    // Wrapping the accepted value once more goes one level over the bound, so this fails for its
    // depth alone.
    ASSERT_FALSE(tooDeep.ok());
    EXPECT_NE(tooDeep.error().message.find("nesting"), std::string::npos);
}

TEST(HDXStoreArchiver, WriterRefusesKindsTheFormatCannotHold)
{
    struct Row { const char* name; Value value; const char* kind; };
    // Most rows hide the refused kind inside a container or an error, so the check has to reach
    // nested values. In the array row the string "x" comes before the date, so a writer that
    // appended as it went would leave bytes behind when it met the date.
    const Row rows[] = {
        {"date", Date{1.0}, "date"},
        {"ordered set", OrderedSet{"a"}, "ordered set"},
        {"date inside an array", Array{"x", Date{0}}, "date"},
        {"ordered set as a dictionary value", Dictionary{{"k", OrderedSet{}}}, "ordered set"},
        {"date inside an error's user info", error("D", 1, Dictionary{{"when", Date{2}}}), "date"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A writer object is used here instead of the static call, because its buffer has to be
        // inspected after the failure.
        HDXStoreArchiver writer;
        auto written = writer.encodeObject(row.value);
        ASSERT_FALSE(written.ok());
        EXPECT_EQ(written.error().message, std::string("store archive cannot hold a ") + row.kind);
        // Nothing half-written: the buffer still holds only the magic.
        EXPECT_EQ(writer.buffer(), archive({}));
    }
}

TEST(HDXStoreArchiver, IsStoreArchiveLooksOnlyAtTheMagic)
{
    EXPECT_TRUE(HDXStoreArchiver::isStoreArchive(archive({})));
    EXPECT_TRUE(HDXStoreArchiver::isStoreArchive(archive({0x06})));
    // One byte short of the full magic must be refused, not matched as a prefix.
    EXPECT_FALSE(HDXStoreArchiver::isStoreArchive(Bytes(HDXStoreArchiver::kMagic, HDXStoreArchiver::kMagic + 7)));
    // This text is as long as the magic and ends in the same "00", so only comparing the content
    // can tell them apart.
    EXPECT_FALSE(HDXStoreArchiver::isStoreArchive(bytesOf("bplist00")));
    // Eight bytes of magic are a store archive that still decodes to nothing.
    EXPECT_FALSE(HDXStoreArchiver::unarchiveObjectWithData(archive({})).has_value());
}

TEST(HDXStoreArchiver, ReaderReadsConsecutiveValues)
{
    const Bytes bytes = {0x09, 0x01, 'a', 0x02, 0x01, 0x06};
    // No magic in front: decodeObject starts directly at a tag byte, unlike unarchiveObject, which
    // requires the magic.
    HDXStoreArchiver reader(bytes);
    // Each call continues where the one before stopped, so the order of these two statements
    // decides which value is which.
    auto first = reader.decodeObject();
    auto second = reader.decodeObject();
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_EQ(*first, Value("a"));
    EXPECT_EQ(*second, Value(true));
    // The string took three bytes and the boolean two, so of the six bytes only the null tag is
    // left unread.
    EXPECT_EQ(reader.remaining(), 1u);
}

} // namespace
