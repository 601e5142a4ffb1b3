// SetTests: distinct members in sets and ordered sets, and ordered-set positions.
#include "platform/Foundation/Value.h"

#include <gtest/gtest.h>

using namespace platform::foundation;

TEST(Set, HoldsDistinctMembersInSetsAndOrderedSets)
{
    // 1, 1.0 and true are equal values and collapse into one member; the string "1" stays apart,
    // which makes two.
    Set s {1, 1.0, true, "1"};
    EXPECT_EQ(s.size(), 2u);
    EXPECT_TRUE(s.contains(1.0));
    EXPECT_EQ(s.sortedMembers(), (std::vector<Value> {1, "1"}));
    OrderedSet o {"b", "a", "b"};
    EXPECT_EQ(o.size(), 2u);
    EXPECT_FALSE(o.insert(0, "a"));
    // A new member goes in at the front, giving c, b, a.
    EXPECT_TRUE(o.insert(0, "c"));
    EXPECT_EQ(o.indexOf("a"), 2u);
    o.sort([](const Value& a, const Value& b) { return a.compare(b) < 0; });
    EXPECT_EQ(o.members(), (std::vector<Value> {"a", "b", "c"}));
    // Positions must follow the sort: "c" moves from 0 to 2.
    EXPECT_EQ(o.indexOf("c"), 2u);
}
