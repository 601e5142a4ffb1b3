// GeometryDictionariesTests: rectangles and sizes round-trip through their dictionaries, and a dictionary with an
// entry missing or of another kind reads as none.
#include "platform/Foundation/GeometryDictionaries.h"

#include <gtest/gtest.h>

namespace {

using platform::foundation::Dictionary;
using platform::foundation::Value;

TEST(GeometryDictionaries, RectanglesAndSizesComeBackAsWritten)
{
    // A negative fraction and a height of zero: an empty rectangle is still a rectangle and must
    // not read back as none.
    const CGRect frame = CGRectMake(-12.5, 880, 360, 0);
    const Dictionary stored = platform::foundation::rectDictionaryRepresentation(frame);
    // Integers are given here for the coordinates that were CGFloat; numbers compare by value, so
    // 880 matches 880.0.
    EXPECT_EQ(stored, (Dictionary {{"X", Value(-12.5)}, {"Y", Value(880)}, {"Width", Value(360)}, {"Height", Value(0)}}));
    EXPECT_EQ(platform::foundation::rectFromDictionaryRepresentation(stored), frame);
    EXPECT_EQ(platform::foundation::sizeFromDictionaryRepresentation(platform::foundation::sizeDictionaryRepresentation(CGSizeMake(3, 4))),
        CGSizeMake(3, 4));
}

TEST(GeometryDictionaries, AnEntryMissingOrNotANumberMakesNoRectangle)
{
    struct Row {
        const char* what;
        Dictionary stored;
    };
    // Each row spoils a complete rectangle in one way. The Bool is refused even though `true`
    // equals 1 as a dictionary key, so the kind of the entry counts and not just its value. The
    // text "2" is not parsed into a number, and the lowercase names show that keys are matched
    // with their case.
    const Row rows[] = {
        {"no height", {{"X", Value(1)}, {"Y", Value(2)}, {"Width", Value(3)}}},
        {"a Bool for a number", {{"X", Value(true)}, {"Y", Value(2)}, {"Width", Value(3)}, {"Height", Value(4)}}},
        {"a text for a number", {{"X", Value(1)}, {"Y", Value("2")}, {"Width", Value(3)}, {"Height", Value(4)}}},
        {"other keys", {{"x", Value(1)}, {"y", Value(2)}, {"width", Value(3)}, {"height", Value(4)}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_FALSE(platform::foundation::rectFromDictionaryRepresentation(row.stored));
    }
    // A size needs both of its entries; with Height missing, Width alone is not completed with a
    // zero.
    EXPECT_FALSE(platform::foundation::sizeFromDictionaryRepresentation(Dictionary {{"Width", Value(3)}}));
}

} // namespace
