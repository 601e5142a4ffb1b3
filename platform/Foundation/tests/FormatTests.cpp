// FormatTests: printf conversions, length-modifier truncation and %@ descriptions.
#include "platform/Foundation/Format.h"

#include <gtest/gtest.h>

#include <memory>

using platform::foundation::format;

namespace {

// Stands for an object that %@ can describe through its description() method.
struct Thing {
    std::string description() const { return "<thing>"; }
};

} // namespace

TEST(Format, WritesPrintfConversionsAsPrintfWould)
{
    EXPECT_EQ(format("%d %u %x %X", -1, 7u, 255, 255), "-1 7 ff FF");
    EXPECT_EQ(format("%08lX", 0x1234ul), "00001234");
    // The double nearest 12.345 lies slightly above it, so two places give 12.35.
    EXPECT_EQ(format("%.02f%%", 12.345), "12.35%");
    EXPECT_EQ(format("%5s|%-5s|", "ab", "cd"), "   ab|cd   |");
    // Each asterisk takes an argument ahead of the value: width 4 for 7, then precision 1 for
    // 2.25. That is an exact tie, which goes to the even digit, 2.2.
    EXPECT_EQ(format("%*d|%.*f", 4, 7, 1, 2.25), "   7|2.2");
    EXPECT_EQ(format("%lu %lld %zu", 1ul, -2ll, size_t(3)), "1 -2 3");
}

TEST(Format, NarrowsIntegersToTheirLengthModifier)
{
    EXPECT_EQ(format("%x", -1), "ffffffff");
    EXPECT_EQ(format("%hhx", -1), "ff");
    EXPECT_EQ(format("%lx", -1l), "ffffffffffffffff");
    // 70000 - 65536 = 4464, the low sixteen bits.
    EXPECT_EQ(format("%hu", 70000), "4464");
}

TEST(Format, DescribesObjectsForTheAtConversion)
{
    Thing thing;
    auto shared = std::make_shared<Thing>();
    std::shared_ptr<Thing> none;
    // An empty shared pointer is written as (null) and not dereferenced.
    EXPECT_EQ(format("%@ %@ %@ %@", thing, shared, none, std::string("text")), "<thing> <thing> (null) text");
    EXPECT_EQ(format("[%10@]", "x"), "[         x]");
}

TEST(Format, KeepsWhatItCannotConvert)
{
    EXPECT_EQ(format("100%"), "100%");
    // A conversion without an argument writes nothing, whereas an unknown one, below, stays in the
    // text as it stands.
    EXPECT_EQ(format("%d and %d", 1), "1 and ");
    EXPECT_EQ(format("%k", 1), "%k");
}
