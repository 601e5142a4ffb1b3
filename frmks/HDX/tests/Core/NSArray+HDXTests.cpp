// NSArray+HDXTests: mapping that skips absent results, tolerant access and the dictionary stack.
#include "NSArray+HDX.h"
#include "NSNumber+HDX.h"
#include "NSObject+HDX.h"
#include "NSOrderedSet+HDX.h"
#include "NSSet+HDX.h"

#include <gtest/gtest.h>

namespace {

using namespace platform::foundation;

// Gives nothing for 2 and the double of other numbers, so mapping 1, 2, 3 leaves a gap in the
// middle: 1 gives 2, 2 gives nothing, 3 gives 6. A mapping that kept a placeholder for the gap
// would have three entries and fail the comparisons below.
std::optional<Value> doubledUnlessTwo(const Value& element)
{
    // An element without an int value reads as 0, so it maps to 0 and is not skipped.
    const int32_t n = element.intValue().value_or(0);
    if (n == 2)
        return std::nullopt;
    return Value(int32_t(n * 2));
}

TEST(NSArrayHDX, MapAndRelateSkipAbsentResults)
{
    const Array numbers{int32_t(1), int32_t(2), int32_t(3)};
    // The expected container stands in parentheses because the preprocessor would otherwise split
    // its braces at the commas into extra macro arguments.
    EXPECT_EQ(hdx_map(numbers, doubledUnlessTwo), (Array{int32_t(2), int32_t(6)}));
    EXPECT_EQ(hdx_compact_map(numbers, doubledUnlessTwo), (Array{int32_t(2), int32_t(6)}));
    EXPECT_EQ(hdx_mapToSet(numbers, doubledUnlessTwo), (Set{int32_t(2), int32_t(6)}));
    // Relating keys each result by its source element: 1 leads to 2 and 3 leads to 6. The source 2
    // gets no key at all, not a key with a null value.
    EXPECT_EQ(hdx_relate(numbers, doubledUnlessTwo), (Dictionary{{int32_t(1), int32_t(2)}, {int32_t(3), int32_t(6)}}));

    const Set members{int32_t(1), int32_t(2), int32_t(3)};
    // Only the count is checked for the plain set, so these two lines hold whatever order its
    // members come in.
    EXPECT_EQ(hdx_map(members, doubledUnlessTwo).size(), 2u);
    EXPECT_EQ(hdx_relate(members, doubledUnlessTwo).size(), 2u);
    const OrderedSet ordered{int32_t(3), int32_t(2), int32_t(1)};
    // Results follow the order of the members, not their size: 3, 2, 1 gives 6, then the gap, then
    // 2.
    EXPECT_EQ(hdx_map(ordered, doubledUnlessTwo), (Array{int32_t(6), int32_t(2)}));
}

TEST(NSArrayHDX, MatchSelectAndRequiredMaps)
{
    // Compares the remainder with 0 and not with 1, because in C++ the remainder of a negative odd
    // number is -1.
    const auto isOdd = [](const Value& v) { return v.intValue().value_or(0) % 2 != 0; };
    const auto plusOne = [](const Value& v) { return Value(int32_t(v.intValue().value_or(0) + 1)); };
    const Array numbers{int32_t(2), int32_t(3), int32_t(5)};
    // A match comes back as a pointer, null when nothing fits. The assertion ends the test here,
    // before the next line could dereference null. Of the two odd members, 3 and 5, the earlier
    // one is expected.
    ASSERT_NE(hdx_match(numbers, isOdd), nullptr);
    EXPECT_EQ(*hdx_match(numbers, isOdd), Value(int32_t(3)));
    EXPECT_EQ(hdx_match(Array{int32_t(2)}, isOdd), nullptr);
    EXPECT_EQ(hdx_select(numbers, isOdd), (Array{int32_t(3), int32_t(5)}));

    const Set set{int32_t(2), int32_t(3)};
    EXPECT_EQ(hdx_select(set, isOdd), (Set{int32_t(3)}));
    EXPECT_EQ(hdx_mapT(set, plusOne), (Set{int32_t(3), int32_t(4)}));
    // The expected value is an array, so this line also relies on the set handing out 2 before 3.
    EXPECT_EQ(hdx_arrayMap(set, plusOne), (Array{int32_t(3), int32_t(4)}));
    // Two members mapping to one result leave one member.
    EXPECT_EQ(hdx_mapT(OrderedSet{int32_t(1), int32_t(2)}, [](const Value&) { return Value("same"); }),
        (OrderedSet{"same"}));
    EXPECT_EQ(hdx_select(OrderedSet{int32_t(5), int32_t(2), int32_t(3)}, isOdd), (OrderedSet{int32_t(5), int32_t(3)}));
}

TEST(NSArrayHDX, TolerantAccessAndPops)
{
    Array array{"a", "b"};
    // With two elements the last valid index is 1, so index 2 is the nearest one out of range and
    // must yield null.
    EXPECT_EQ(hdx_safeObjectAtIndex(array, 2), nullptr);
    EXPECT_EQ(*hdx_safeObjectAtIndex(array, 1), Value("b"));
    EXPECT_EQ(*hdx_safeFirstObject(array), Value("a"));
    hdx_safeAddObject(array, nullptr);
    EXPECT_EQ(array.size(), 2u);
    // The element to replace is looked up by value. When it is not there, as with "missing", the
    // array stays as it was and "X" is not added.
    hdx_replaceObject(array, "b", "B");
    hdx_replaceObject(array, "missing", "X");
    EXPECT_EQ(array, (Array{"a", "B"}));
    // The pops use up what the steps above left, "a" and "B", so their order matters. Each removes
    // the front element and returns it, and a third pop on the empty array returns nothing.
    EXPECT_EQ(hdx_safePopFirst(array), Value("a"));
    EXPECT_EQ(hdx_safePopFirst(array), Value("B"));
    EXPECT_EQ(hdx_safePopFirst(array), std::nullopt);
    EXPECT_TRUE(array.empty());
    EXPECT_EQ(hdx_safeFirstObject(array), nullptr);

    OrderedSet ordered{"x"};
    EXPECT_EQ(hdx_safeObjectAtIndex(ordered, 1), nullptr);
    EXPECT_EQ(hdx_safePopFirst(ordered), Value("x"));
    EXPECT_EQ(hdx_safePopFirst(ordered), std::nullopt);
}

TEST(NSArrayHDX, StackFindsTheInnermostDefinition)
{
    Array stack;
    const Value outer = Dictionary{{"a", int32_t(1)}, {"only", "outer"}};
    const Value inner = Dictionary{{"a", int32_t(2)}};
    hdx_stackPush(stack, &outer);
    hdx_stackPush(stack, &inner);
    // Pushing null adds no level. A placeholder would be what the first pop below removes, and "a"
    // would then still read 2 instead of 1.
    hdx_stackPush(stack, nullptr);
    EXPECT_EQ(*hdx_stackObjectForKey(stack, "a"), Value(int32_t(2)));
    // The inner dictionary has no "only", so the search goes on to the outer one. A key in neither
    // dictionary gives null.
    EXPECT_EQ(*hdx_stackObjectForKey(stack, "only"), Value("outer"));
    EXPECT_EQ(hdx_stackObjectForKey(stack, "none"), nullptr);
    hdx_stackPop(stack);
    EXPECT_EQ(*hdx_stackObjectForKey(stack, "a"), Value(int32_t(1)));
    // Two dictionaries were pushed and one is already popped, so this pop empties the stack and
    // the next one runs on an empty stack, which must do no harm.
    hdx_stackPop(stack);
    hdx_stackPop(stack);
    EXPECT_EQ(hdx_stackObjectForKey(stack, "a"), nullptr);
}

TEST(NSArrayHDX, IterateSeesEveryIndex)
{
    std::vector<size_t> seen;
    // Indices are recorded as they arrive, so the comparison checks their order as well as that
    // none is left out or repeated.
    hdx_iterate(Array{"a", "b", "c"}, [&](size_t index, const Value&) { seen.push_back(index); });
    EXPECT_EQ(seen, (std::vector<size_t>{0, 1, 2}));
}

TEST(NSOrderedSetHDX, SortJoinAndMember)
{
    OrderedSet set{int32_t(3), int32_t(1), int32_t(2)};
    sortUsingSelector(set);
    EXPECT_EQ(componentsJoinedByString(set, ","), "1,2,3");
    // Swapping the operands of compare turns the ascending order of the default sort into a
    // descending one.
    sortUsingSelector(set, [](const Value& a, const Value& b) { return b.compare(a); });
    EXPECT_EQ(componentsJoinedByString(set, ","), "3,2,1");
    // The set's own member, not the argument: 2 stored as int32 is found by 2.0.
    ASSERT_NE(hdx_member(set, 2.0), nullptr);
    EXPECT_TRUE(hdx_member(set, 2.0)->isIdenticalTo(Value(int32_t(2))));
    EXPECT_EQ(hdx_member(set, 9), nullptr);
    EXPECT_EQ(componentsJoinedByString(Set{"a", "b"}, " "), "a b");
}

TEST(NSObjectHDX, KindTests)
{
    // These values are named locals because the rows below keep their addresses, so they must live
    // until the loop ends. The last one is a default-made null value, which is present, unlike the
    // null pointer in the row for an absent value.
    const Value array = Array{}, data = Data{}, dictionary = Dictionary{}, number = int32_t(1), flag = true,
                set = Set{}, text = "s", null;
    struct Row { const char* name; const Value* value; bool isArray, isData, isDictionary, isNumber, isSet, isString; };
    const Row rows[] = {
        {"array", &array, true, false, false, false, false, false},
        {"data", &data, false, true, false, false, false, false},
        {"dictionary", &dictionary, false, false, true, false, false, false},
        {"number", &number, false, false, false, true, false, false},
        {"boolean counts as a number", &flag, false, false, false, true, false, false},
        {"set", &set, false, false, false, false, true, false},
        {"string", &text, false, false, false, false, false, true},
        {"null value", &null, false, false, false, false, false, false},
        {"absent", nullptr, false, false, false, false, false, false},
    };
    for (const Row& row : rows) {
        // The trace adds the row's name to a failure message, since all rows share the same six
        // checks.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(hdx_isKindOfArray(row.value), row.isArray);
        EXPECT_EQ(hdx_isKindOfData(row.value), row.isData);
        EXPECT_EQ(hdx_isKindOfDictionary(row.value), row.isDictionary);
        EXPECT_EQ(hdx_isKindOfNumber(row.value), row.isNumber);
        EXPECT_EQ(hdx_isKindOfSet(row.value), row.isSet);
        EXPECT_EQ(hdx_isKindOfString(row.value), row.isString);
    }
}

TEST(NSNumberHDX, IdentifiersKeepTheirFullRange)
{
    // The largest unsigned 32-bit number does not fit a signed one, so storing it as signed 32-bit
    // would lose it.
    const Value objectID = initWithAudioObjectID(0xFFFFFFFF);
    EXPECT_EQ(hdx_audioObjectIDValue(*objectID.number()), 0xFFFFFFFFu);
    // A negative process identifier must keep its sign. Held as unsigned 32-bit, -1 would read as
    // 4294967295, hence the check of the stored type as well.
    const Value pid = initWithPID(-1);
    EXPECT_EQ(hdx_pidValue(*pid.number()), -1);
    EXPECT_EQ(pid.number()->type(), NumberType::SInt32);
}

} // namespace
