// QXMarkupPrinterTests: the canonical text tells apart what the runtime tells apart, and nothing else.
#include "QXMarkupPrinter.h"

#include <limits>

#include <gtest/gtest.h>

#include "MarkupTesting.h"
#include "QXClasses.h"
#include "QXMarkupNodeValue.h"
#include "QXMarkupPainter.h"

using namespace markup_testing;
using platform::foundation::Array;
using platform::foundation::Number;
using platform::foundation::NumberType;
using platform::foundation::ObjectValue;
using platform::foundation::Set;
using platform::foundation::Value;

namespace {

// Overrides the type name alone, so the printer has no description to add and writes "@action"
// without parentheses.
struct Action final : ObjectValue {
    std::string objectTypeName() const override { return "action"; }
};
// Has a description as well, which the printer puts in parentheses after the type name: "@font(13
// regular)".
struct Font final : ObjectValue {
    std::string objectTypeName() const override { return "font"; }
    std::string objectDescription() const override { return "13 regular"; }
};

} // namespace

// Other tests compare printed text, so each kind of value needs a form that cannot be mistaken for
// another.
TEST(QXMarkupPrinter, PrintsEachKindOfValueCanonically)
{
    struct Row {
        const char* name;
        MarkupValue value;
        const char* text;
    };
    // Number kinds differ by form: a plain integer has no mark, an unsigned one ends in "u", a
    // CGFloat has a decimal point, a double adds "d" and a single-precision float "f". Zero is
    // thus "0" as an integer, "0.0" as a CGFloat, and neither reads as "false".
    const Row rows[] = {
        {"a Boolean", false, "false"},
        {"an integer zero", integer(0), "0"},
        {"a CGFloat zero", cg(0), "0.0"},
        {"an integer of another width", Value(Number(NumberType::SInt8, int64_t(-3))), "-3"},
        {"an unsigned integer", markupUnsigned(std::numeric_limits<uint64_t>::max()), "18446744073709551615u"},
        {"a CGFloat fraction", cg(-12.5), "-12.5"},
        {"a CGFloat that needs all its digits", cg(0.1), "0.1"},
        {"a double", Value(4.0), "4.0d"},
        {"a single-precision float", Value(Number(NumberType::Float32, 0.5)), "0.5f"},
        {"not a number", cg(std::numeric_limits<double>::quiet_NaN()), "nan"},
        {"a text with a quote and a line break", "say \"hi\"\n", R"("say \"hi\"\n")"},
        {"a list in its order", Value(Array{integer(2), "a", true}), R"([2, "a", true])"},
        {"a dictionary by sorted key, nested alike",
            dict({{"y", integer(1)}, {"x", dict({{"b", cg(1)}, {"a", cg(2)}})}}), R"({"x": {"a": 2.0, "b": 1.0}, "y": 1})"},
        {"a class descriptor", Value(QXClass("QXDrawView")), "@class(QXDrawView)"},
        {"a painter inside a list", Value(Array{QXMarkupPainter::make({{"qxStrokeWidth", cg(2)}})}),
            R"([@painter{"qxStrokeWidth": 2.0}])"},
        {"an object by its kind", Value(std::make_shared<Action>()), "@action"},
        {"an object with a description of its own", Value(std::make_shared<Font>()), "@font(13 regular)"},
        {"a node held as a value", QXMarkupNodeValue::make(QXMarkupNode{{{"qxTitle", "Row"}}, {leaf({}, "label"), leaf({}, "symbol")}, "listItem"}),
            R"(@node(listItem {"qxTitle": "Row"} [label {}, symbol {}]))"},
        {"null inside a list", Value(Array{nullptr}), "[null]"},
        {"a set, sorted", Value(Set{"b", "a"}), R"(@set["a", "b"])"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(QXMarkupPrinter::valueText(row.value), row.text);
    }
}

// Sorting keys at each level makes the text independent of insertion order, while the kind of each
// number still shows.
TEST(QXMarkupPrinter, PrintsEqualDictionariesAlikeWhateverTheirOrder)
{
    // The same entries are inserted in opposite order, both at the top and inside "stretch", so
    // sorting the outer keys alone would not pass.
    MarkupDictionary one{{"hugx", true}, {"stretch", dict({{"x", integer(1)}, {"y", integer(0)}})}};
    MarkupDictionary other{{"stretch", dict({{"y", integer(0)}, {"x", integer(1)}})}, {"hugx", true}};
    EXPECT_EQ(QXMarkupPrinter::dictionaryText(one), QXMarkupPrinter::dictionaryText(other));
    // The platform calls these equal; the runtime's layout does not read them alike.
    MarkupDictionary typed{{"hugx", integer(1)}, {"stretch", dict({{"x", cg(1)}, {"y", false}})}};
    // Equality here compares numbers by value across kinds: 1 equals true, 1.0 equals 1 and false
    // equals 0.
    EXPECT_EQ(Value(one), Value(typed));
    // The texts differ at three places: "hugx" is true against 1, "x" is 1 against 1.0, and "y" is
    // 0 against false. Comparing text is therefore stricter than comparing values.
    EXPECT_NE(QXMarkupPrinter::dictionaryText(one), QXMarkupPrinter::dictionaryText(typed));
}

// A node is written before its children, and each level adds two spaces.
TEST(QXMarkupPrinter, PrintsATreeOneNodeALine)
{
    // Two levels of nesting show the indent growing from two to four spaces. The last child has an
    // empty name, which is printed as a quoted empty text so that its line still starts with a
    // name.
    QXMarkupNode tree{{{"nsClass", Value(QXClass("QXDrawView"))}},
        {QXMarkupNode{{{"qxTitle", "Volume"}}, {leaf({}, "symbol")}, "label"}, leaf({}, "")}, "zstack"};
    EXPECT_EQ(QXMarkupPrinter::nodeText(tree),
        "zstack {\"nsClass\": @class(QXDrawView)}\n"
        "  label {\"qxTitle\": \"Volume\"}\n"
        "    symbol {}\n"
        "  \"\" {}\n");
}
