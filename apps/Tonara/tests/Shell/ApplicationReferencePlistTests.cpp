// ApplicationReferencePlistTests: references from stored values, a gone application's among them, and values that make none.
#include "ApplicationReferencePlist.h"

#include <gtest/gtest.h>

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

// The reference is written to a plist value and read again. Reading must not depend on the file,
// since nothing is expected at this path.
TEST(ApplicationReferencePlist, AStoredReferenceReadsBackEvenWhenItsApplicationHasGone)
{
    const auto stored = MWApplicationReference::initWithFileRef(
        MWFileRef::initWithPath(std::string("/Applications/Gone Player.app")), std::string("com.example.gone"), std::nullopt);
    const Value plist = stored->plistRepresentation();
    const auto read = applicationReferenceFromPlist(&plist);
    ASSERT_TRUE(read);
    // The objects are compared by value, not by pointer. Only the separate file check reports that
    // the application is missing.
    EXPECT_EQ(*read, *stored);
    EXPECT_FALSE(read->verifyApplicationFile());
}

TEST(ApplicationReferencePlist, ValuesThatAreNoReferenceMakeNone)
{
    struct Row {
        const char* name;
        std::optional<Value> plist;
    };
    // The last row has the right shape and a known key, but a number where text belongs, so the
    // kind of the value is checked as well as the key.
    const Row rows[] = {
        {"nothing", std::nullopt},
        {"a string", Value("com.example.player")},
        {"an array", Value(Array {Value("com.example.player")})},
        {"a known key holding no text", Value(Dictionary {{"bundleID", 7}})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // An absent value is passed as a null pointer, which gives null like the other rows.
        EXPECT_EQ(applicationReferenceFromPlist(row.plist ? &*row.plist : nullptr), nullptr);
    }
}
