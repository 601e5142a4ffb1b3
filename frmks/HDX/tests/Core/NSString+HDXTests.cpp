// NSString+HDXTests: four-character codes, channel ranges, hexadecimal bytes, process labels and versions.
#include "NSString+HDX.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <unistd.h>

namespace {

// The parameter is a reference to exactly five characters, four plus the terminator, so a literal
// of another length does not compile. The first character lands in the highest byte: "outp"
// becomes 0x6F757470. Going through uint8_t first keeps a character above 0x7F from spreading its
// sign into the other bytes.
constexpr uint32_t fourCC(const char (&text)[5])
{
    return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) | (uint32_t(uint8_t(text[2])) << 8)
        | uint32_t(uint8_t(text[3]));
}

TEST(NSStringHDX, FourCharCodeShowsPrintableCodesAsTextOthersAsHex)
{
    struct Row { const char* name; uint32_t code; const char* text; };
    // One unprintable byte is enough to turn the whole code into hexadecimal: 0x6F750A70 holds
    // three letters and a line feed, yet none of them shows as text. Hexadecimal codes keep their
    // leading zeros, so 1 becomes "00000001".
    const Row rows[] = {
        {"letters", fourCC("outp"), "outp"},
        {"space and symbols are printable", fourCC("glo "), "glo "},
        {"leading bang", fourCC("!siz"), "!siz"},
        {"zero", 0, "00000000"},
        {"one", 1, "00000001"},
        {"a control byte in the middle", 0x6F750A70, "6F750A70"},
        {"a byte above ASCII", 0xE96C6563, "E96C6563"},
        {"all ones", 0xFFFFFFFF, "FFFFFFFF"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(initWithFourCharCode(row.code), row.text);
    }
}

TEST(NSStringHDX, Uint32FromFourCharCodeReadsTextOrHex)
{
    struct Row { const char* name; const char* text; uint32_t code; };
    // The length in characters picks the reading: four are packed as text, eight are read as
    // hexadecimal, and other lengths give 0. The "0x" prefix counts towards the eight, so
    // "0x00abcd" is accepted. Since 0 also stands for unreadable text, a caller cannot tell that
    // from a code of zero.
    const Row rows[] = {
        {"four letters", "outp", fourCC("outp")},
        {"eight hexadecimal digits", "6F757470", fourCC("outp")},
        {"lower-case hex", "6f757470", fourCC("outp")},
        {"eight characters that are not hex", "zzzzzzzz", 0},
        {"hex stops at the first non-digit", "12zzzzzz", 0x12},
        {"0x prefix is skipped", "0x00abcd", 0xABCD},
        {"three characters", "out", 0},
        {"five characters", "outpu", 0},
        {"empty", "", 0},
        // "é" is two bytes but one character: five bytes, four characters.
        {"counted in characters, low 8 bits each", "\xC3\xA9tat", 0xE9746174},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(hdx_uint32FromFourCharCode(row.text), row.code);
    }
}

TEST(NSStringHDX, PropertyAddressRendersSelectorScopeAndElement)
{
    struct Address { uint32_t mSelector; uint32_t mScope; uint32_t mElement; };
    const Address volume{fourCC("volm"), fourCC("outp"), 2};
    const Address unprintable{7, fourCC("glob"), 0};
    // Selector and scope each follow the four-character rule, so a selector of 7 turns into
    // "00000007" while its scope stays text. The element is a plain decimal number.
    EXPECT_EQ(initWithAudioObjectPropertyAddress(&volume), "volm:outp:2");
    EXPECT_EQ(initWithAudioObjectPropertyAddress(&unprintable), "00000007:glob:0");
    // A null address reads like one whose three fields are zero. The cast gives the pointer its
    // struct type, which a bare nullptr does not carry.
    EXPECT_EQ(initWithAudioObjectPropertyAddress(static_cast<const Address*>(nullptr)), "00000000:00000000:0");
}

TEST(NSStringHDX, ChannelRangeRendering)
{
    struct Row { uint32_t start; uint32_t count; const char* text; };
    // The last channel is start + count - 1, so 3 with a count of 4 ends at 6. A count of 1 shows
    // the number alone. A count of 0 would end before it starts, as "3-2", and is written "3(0)"
    // instead.
    const Row rows[] = {
        {3, 1, "3"},
        {3, 0, "3(0)"},
        {3, 4, "3-6"},
        {1, 2, "1-2"},
        {0, 0, "0(0)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.start) + "," + std::to_string(row.count));
        EXPECT_EQ(initWithStartingChannelNumber(row.start, row.count), row.text);
    }
}

TEST(NSStringHDX, HexBytesAreUpperCaseHighNibbleFirst)
{
    struct Row { const char* name; std::vector<uint8_t> bytes; const char* text; };
    const Row rows[] = {
        {"two bytes", {0x0A, 0xFF}, "0AFF"},
        {"none", {}, ""},
        {"every nibble", {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}, "0123456789ABCDEF"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(initWithHexBytes(row.bytes), row.text);
        // The form taking a pointer and a length must agree with the one taking a vector, also for
        // the empty row, where the pointer may be null.
        EXPECT_EQ(initWithHexBytes(row.bytes.data(), row.bytes.size()), row.text);
    }
    // A null pointer gives empty text even with a length of 4, so nothing is read through it.
    EXPECT_EQ(initWithHexBytes(nullptr, 4), "");
}

TEST(NSStringHDX, ProcessNamesAndLabelsComeFromTheProcessTable)
{
    // The kernel keeps at most 15 bytes of the command name.
    const std::string ownName = std::string(program_invocation_short_name).substr(0, 15);
    // The test looks up its own process, which is sure to exist while it runs.
    const pid_t self = getpid();
    EXPECT_EQ(initWithNameForPID(self), ownName);
    EXPECT_EQ(initWithLabelForPID(self), ownName + "[" + std::to_string(self) + "]");

    // Far above any pid_max the kernel allows.
    EXPECT_EQ(initWithNameForPID(INT_MAX), std::nullopt);
    // A name can be absent, but a label falls back to "PID" and the number, also for a negative
    // identifier.
    EXPECT_EQ(initWithLabelForPID(INT_MAX), "PID 2147483647");
    EXPECT_EQ(initWithNameForPID(0), std::nullopt);
    EXPECT_EQ(initWithLabelForPID(-5), "PID -5");
}

TEST(NSStringHDX, ReferenceContainerTest)
{
    struct Row { const char* text; bool valid; };
    // The text must begin with "{" and end with "}". A leading space or a lone brace is enough to
    // fail.
    const Row rows[] = {{"{", false}, {"{}", true}, {"{\"a\":1}", true}, {"}", false}, {"", false}, {"[]", false},
        {" {}", false}, {"{a", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(hdx_isValidReferenceContainer(row.text), row.valid);
    }
}

TEST(NSStringHDX, RejoinReplacesEveryLineBreak)
{
    // Line breaks are replaced one by one, not as a run, so two in a row give two separators with
    // nothing between them. A break at the end is replaced as well, not trimmed.
    EXPECT_EQ(hdx_rejoin("a\nb\n\nc", ", "), "a, b, , c");
    EXPECT_EQ(hdx_rejoin("a\n", " | "), "a | ");
    EXPECT_EQ(hdx_rejoin("plain", "-"), "plain");
    EXPECT_EQ(hdx_rejoin("", "-"), "");
}

TEST(NSStringHDX, ComposedOfCharactersInSet)
{
    const auto isDigit = [](char16_t unit) { return unit >= u'0' && unit <= u'9'; };
    EXPECT_TRUE(hdx_isComposedOfCharactersInSet(u"0123", isDigit));
    EXPECT_FALSE(hdx_isComposedOfCharactersInSet(u"01a3", isDigit));
    // Empty text passes, as it has no unit that could fail.
    EXPECT_TRUE(hdx_isComposedOfCharactersInSet(u"", isDigit));
    // UTF-8 text is tested unit by unit: "é" is one unit, not two bytes.
    const auto isLatin = [](char16_t unit) { return unit < 0x100; };
    // The plus sign turns the lambda into a plain function pointer.
    EXPECT_TRUE(hdx_isComposedOfCharactersInSet(std::string_view("caf\xC3\xA9"), +isLatin));
    // This character is the single unit 0x20AC and fails the limit of 0x100. Its three UTF-8 bytes
    // are each below 0x100, so a test by bytes would wrongly pass.
    EXPECT_FALSE(hdx_isComposedOfCharactersInSet(std::string_view("\xE2\x82\xAC"), +isLatin));
}

TEST(NSStringHDX, VersionCompareOrdersComponentsThenStages)
{
    struct Row { const char* left; const char* right; int order; };
    // Three components are compared as numbers, so 12.10 is above 12.9. Missing ones count as 0
    // and a fourth is ignored. Only when all three are equal does the stage decide, in the order
    // d, a, b, f and then no stage, and after that the stage's own number. So 1.0.1 is above
    // 1.0.0d5, but 12.5.0f9 is still below 12.5.0.
    const Row rows[] = {
        {"12.5.0d1", "12.5.0a1", -1},
        {"12.5.0a1", "12.5.0", -1},
        {"12.5.0d2", "12.5.0d1", 1},
        {"12.5.0b1", "12.5.0a9", 1},
        {"12.5.0f1", "12.5.0b9", 1},
        {"12.5.0f9", "12.5.0", -1},
        {"12.5.0", "12.5.0", 0},
        {"12.5", "12.5.0", 0},
        {"12", "12.0.0", 0},
        {"12.5.0.9", "12.5.0", 0},
        {"12.10", "12.9", 1},
        {"13.0", "12.99.99", 1},
        {"12.5d1", "12.5", -1},
        {"", "0.0.0", 0},
        {"1.0.1", "1.0.0d5", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.left) + " vs " + row.right);
        EXPECT_EQ(hdx_versionStringCompare(row.left, row.right), row.order);
        // Swapping the two sides must flip the sign, and equal versions stay at 0. The result is
        // compared exactly, so it has to be -1, 0 or 1 and not just any negative or positive
        // number.
        EXPECT_EQ(hdx_versionStringCompare(row.right, row.left), -row.order);
    }
}

} // namespace
