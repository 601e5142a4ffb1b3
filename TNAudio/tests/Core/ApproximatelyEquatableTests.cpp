// ApproximatelyEquatableTests: a table of values, the ignored keys, data forms, and ordered difference lines.
#include "ApproximatelyEquatable.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "MWDebugCenter.h"
#include "platform/Foundation/PropertyList.h"

using platform::foundation::Array;
using platform::foundation::Data;
using platform::foundation::Dictionary;
using platform::foundation::PropertyListFormat;
using platform::foundation::Value;

namespace {

// The comparison accepts this type, private to the test, so it must go by the width and height
// members and not by a platform type it knows by name.
struct Size {
    double width, height;
};

Value dictionary(std::initializer_list<Dictionary::Entry> entries)
{
    return Value(Dictionary(entries));
}

// Each element goes in at the current end, so the array keeps the order of the list; the
// difference paths such as [1] depend on that order.
Value array(std::vector<Value> elements)
{
    Array result;
    for (Value& element : elements)
        result.insert(result.size(), std::move(element));
    return Value(std::move(result));
}

// Turns the switch and the "Tonara" debugger on for one comparison and gives its lines.
template<typename F>
std::vector<std::string> differencesOf(F compare)
{
    // The state is set before the look-up because the debugger found is used without a null check.
    // Lines left by earlier comparisons are cleared, so the result belongs to this call alone.
    MWDebugCenter::sharedCenter()->setDebuggerState("Tonara", MWDebuggerState::Active);
    auto debugger = MWDebugCenter::sharedCenter()->debuggerNamed("Tonara");
    debugger->clearLines();
    // The switch is a global, so it is on only around the comparison. A compare that throws would
    // leave it on for the tests that follow.
    ApproximatelyEquatablePrintDifferences = true;
    compare();
    ApproximatelyEquatablePrintDifferences = false;
    return debugger->lines();
}

} // namespace

// The comparisons run while the table is being built; the loop only checks the stored results, and
// the row's name tells which one failed.
TEST(ApproximatelyEquatable, ValueTable)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        const char* name;
        bool equal;
        bool result;
    };
    // The first two rows differ by 0.0001 and 0.00005, one outside the tolerance and one inside.
    // For sizes the limit itself counts as equal: 10 against 10.5 and 9.5 passes, 10 against 10.51
    // does not. In the identifier row uuid differs and three other keys are on the left only, yet
    // the result is true, since just gain is compared, 0.5 against 0.50001.
    const Row rows[] = {
        {"0 and 0.0001 differ", false, approximatelyEqual(0.0, 0.0001)},
        {"1 and 1.00005 are equal", true, approximatelyEqual(1.0, 1.00005)},
        {"NaN differs from NaN", false, approximatelyEqual(nan, nan)},
        {"floats in single precision", true, approximatelyEqual(1.0f, 1.00005f)},
        {"integers exactly", false, approximatelyEqual(3, 4)},
        {"2.0 and the integer 2, numerically", true, isApproximatelyEqual(2.0, 2)},
        {"2.0 and a number object", true, isApproximatelyEqual(2.0, Value(2))},
        {"a double and a string: no rule", false, isApproximatelyEqual(2.0, std::string("2"))},
        {"sizes within half a point", true, approximatelyEqual(Size{10, 10}, Size{10.5, 9.5})},
        {"sizes beyond it", false, approximatelyEqual(Size{10, 10}, Size{10.51, 10})},
        {"true and 1 in containers", true, approximatelyEqual(array({true}), array({1}))},
        {"empty arrays", true, approximatelyEqual(array({}), array({}))},
        {"empty dictionaries", true, approximatelyEqual(dictionary({}), dictionary({}))},
        {"arrays of other counts", false, approximatelyEqual(array({1}), array({1, 2}))},
        {"a number against a string inside a dictionary", false,
            approximatelyEqual(dictionary({{"a", 1}}), dictionary({{"a", "1"}}))},
        {"the identifier keys are left out", true,
            approximatelyEqual(dictionary({{"uuid", "A"}, {"uid", 1}, {"signature", 2}, {"audioUnitUUID", 3}, {"gain", 0.5}}),
                dictionary({{"uuid", "B"}, {"gain", 0.50001}}))},
        {"another key on one side", false, approximatelyEqual(dictionary({{"gain", 1}}), dictionary({{"gain", 1}, {"mute", false}}))},
        {"the key given to ignore", true,
            isApproximatelyEqual(*dictionary({{"gain", 1}, {"name", "a"}}).dictionary(), *dictionary({{"gain", 1}, {"name", "b"}}).dictionary(),
                "name")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.result, row.equal);
    }
}

TEST(ApproximatelyEquatable, DataByBytesByPropertyListAndDeviceArchivesByWhatTheyName)
{
    // The two formats give different bytes for one dictionary, so equality here shows that the
    // data is read as a property list first. Text such as "abc" falls back to its bytes.
    Value settings = dictionary({{"gain", 0.5}, {"bands", array({1, 2})}});
    auto xml = platform::foundation::PropertyList::write(settings, PropertyListFormat::XML);
    auto binary = platform::foundation::PropertyList::write(settings, PropertyListFormat::Binary);
    // value() is used on both results below, so a failed write has to end the test here.
    ASSERT_TRUE(xml.ok() && binary.ok());
    EXPECT_TRUE(approximatelyEqual(xml.value(), binary.value())) << "one dictionary in two formats";
    EXPECT_FALSE(approximatelyEqual(Data::fromString("abc"), Data::fromString("abd")));
    // Archives that name no device are compared by what they hold, not taken as equal.
    EXPECT_FALSE(approximatelyEqual(Data::fromString("HDXDevice:{broken one"), Data::fromString("HDXDevice:{broken two")));
    EXPECT_TRUE(approximatelyEqual(Data::fromString("HDXDevice:{same"), Data::fromString("HDXDevice:{same")));
}

// A difference is reported where it is found and again by each keyed container value around it,
// with a shorter path each time: first a.b, then a. The outermost container has no path and adds
// no line of its own in these rows.
TEST(ApproximatelyEquatable, DifferenceLinesInnermostFirstWithTheirPaths)
{
    struct Row {
        const char* name;
        Value left, right;
        std::vector<std::string> lines;
    };
    // Integers and booleans are compared as numbers, so 1 against 2 reads "1.0 vs 2.0" and true
    // against false reads "1.0 vs 0.0". The container texts are built with description(), so the
    // rows do not depend on how a container is printed. The lines for counts and keys start with a
    // blank because the path before it is empty at the top level.
    const Row rows[] = {
        {"a nested value", dictionary({{"a", dictionary({{"b", 1}})}}), dictionary({{"a", dictionary({{"b", 2}})}}),
            {"a.b Double values differ: 1.0 vs 2.0", "a Value differs: " + dictionary({{"b", 1}}).description() + " vs "
                    + dictionary({{"b", 2}}).description()}},
        {"an element of an array", dictionary({{"effects", array({1, true})}}), dictionary({{"effects", array({1, false})}}),
            {"effects.[1] Double values differ: 1.0 vs 0.0",
                "effects Value differs: " + array({1, true}).description() + " vs " + array({1, false}).description()}},
        {"counts", array({1}), array({1, 2}), {" Array counts differ: 1 vs 2"}},
        {"keys", dictionary({{"a", 1}}), dictionary({{"b", 1}}), {" Dictionary keys differ: [a, b] keys: [a] vs [b]"}},
    };
    // The Boolean result is dropped on purpose: only the lines written are checked, and in their
    // exact order.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(differencesOf([&] { approximatelyEqual(row.left, row.right); }), row.lines);
    }
    EXPECT_EQ(differencesOf([] { approximatelyEqual(1.5, 2.5); }), std::vector<std::string>{" Double values differ: 1.5 vs 2.5"})
        << "outside any container the line begins with the blank";
    EXPECT_TRUE(differencesOf([] { approximatelyEqual(Size{1, 1}, Size{3, 3}); }).empty()) << "sizes report nothing";
}

TEST(ApproximatelyEquatable, NothingIsWrittenWithTheSwitchOffAndThePathIsLeftAsItWas)
{
    // The debugger is active here, so the missing lines can only be due to the switch being off.
    MWDebugCenter::sharedCenter()->setDebuggerState("Tonara", MWDebuggerState::Active);
    auto debugger = MWDebugCenter::sharedCenter()->debuggerNamed("Tonara");
    debugger->clearLines();
    EXPECT_FALSE(approximatelyEqual(array({array({1})}), array({array({2})})));
    EXPECT_TRUE(debugger->lines().empty());
    // After a difference deep in an array, a following comparison starts again at the top.
    auto lines = differencesOf([] {
        // The first comparison goes two arrays deep. If it left its path behind, the line of the
        // second would begin with those indices instead of the blank.
        approximatelyEqual(array({array({1})}), array({array({2})}));
        approximatelyEqual(3.0, 4.0);
    });
    // back() on an empty vector is undefined, so the test must stop here if nothing was written.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), " Double values differ: 3.0 vs 4.0");
}
