// DictionaryTests: lookups by the platform's equality, insertion order and removal.
#include "platform/Foundation/Value.h"

#include <gtest/gtest.h>

using namespace platform::foundation;

TEST(Dictionary, FindsKeysByPlatformEqualityAndKeepInsertionOrder)
{
    Dictionary d {{"z", 1}, {1, "one"}, {"a", 2}};
    // The integer 1, `true` and 1.0 are equal as keys, so each of them finds the same entry.
    EXPECT_EQ(*d.find(true), Value("one"));
    EXPECT_EQ(*d.find(1.0), Value("one"));
    EXPECT_EQ(d.find("missing"), nullptr);
    // Setting an equal key replaces the value but keeps the stored key and its place.
    d.set(1.0, "uno");
    d.set("m", 3);
    std::vector<Value> keys = d.keys();
    EXPECT_EQ(keys, (std::vector<Value> {"z", 1, "a", "m"}));
    EXPECT_TRUE(keys[1].number()->type() == NumberType::SInt32);  // the first key stays
    EXPECT_EQ(*d.find(1), Value("uno"));
    EXPECT_TRUE(d.remove("z"));
    EXPECT_FALSE(d.remove("z"));
    // Entries after the removed one must still be found although their positions have moved.
    EXPECT_EQ(*d.find("m"), Value(3));
    EXPECT_EQ(d.keys(), (std::vector<Value> {1, "a", "m"}));

    Value wrapped = d;
    EXPECT_EQ(*wrapped.find("a"), Value(2));
    // A lookup in a value that is no dictionary yields null.
    EXPECT_EQ(Value(5).find("a"), nullptr);
}
