// QXMarkupNodeTests: the write rule, the readers of info values and their equality, axis sets and the node-list builder.
#include "QXMarkupNode.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "MarkupTesting.h"
#include "QXMarkup.h"
#include "QXMarkupBindingBox.h"
#include "QXClasses.h"
#include "QXMarkupBuilder.h"
#include "QXMarkupNodeValue.h"
#include "QXMarkupPainter.h"

using namespace markup_testing;
using platform::foundation::Array;
using platform::foundation::Number;
using platform::foundation::NumberType;
using platform::foundation::Value;

namespace {

// A minimal binding box that hands back a fixed value. That value may be null, which stands for a
// binding that carries nothing.
class Binding final : public QXMarkupBindingBox {
public:
    explicit Binding(MarkupValue carried) : m_carried(std::move(carried)) { }
    MarkupValue boundValue() const override { return m_carried; }
    std::string objectTypeName() const override { return "binding"; }

private:
    MarkupValue m_carried;
};

MarkupValue binding(MarkupValue carried)
{
    return Value(std::make_shared<Binding>(std::move(carried)));
}

// Yields a painter object, not a dictionary. A test can therefore tell whether a write converted
// it: left alone it prints with the @painter prefix, converted it prints as a plain dictionary.
MarkupValue roundedPainter()
{
    return QXMarkupPainter::make({{"qxCornerRadius", cg(4)}});
}

// A type that is no node itself but offers its nodes through markup(), for the test that writes on
// a body.
struct Body {
    std::vector<QXMarkupNode> nodes;
    std::vector<QXMarkupNode> markup() const { return nodes; }
};

} // namespace

TEST(QXMarkupNode, WritesAValueByTheWriteRule)
{
    struct Row {
        const char* name;
        MarkupDictionary before;
        MarkupValue written;
        std::string after;
    };
    // Each row writes under qxTitle, so a row that starts with that key tests replacing or
    // removing it. Conversion applies to the written value itself and does not reach inside a
    // list: a lone painter becomes a dictionary, while the same painter in an array stays an
    // object. A box is unwrapped first, so one that carries null acts like a written null and the
    // key goes.
    const Row rows[] = {
        {"a null value removes a present key", {{"qxTitle", "Mute"}, {"qxOpacity", cg(1)}}, nullptr,
            R"({"qxOpacity": 1.0})"},
        {"a null value under a missing key changes nothing", {{"qxOpacity", cg(1)}}, nullptr, R"({"qxOpacity": 1.0})"},
        {"a later value replaces the earlier one", {{"qxTitle", "Mute"}}, "Unmute", R"({"qxTitle": "Unmute"})"},
        {"a painter is stored as its dictionary", {}, roundedPainter(), R"({"qxTitle": {"qxCornerRadius": 4.0}})"},
        {"a dictionary is stored unchanged", {}, dict({{"qxCornerRadius", integer(2)}}),
            R"({"qxTitle": {"qxCornerRadius": 2}})"},
        {"a list of painters is stored unchanged", {}, Value(Array{roundedPainter()}),
            R"({"qxTitle": [@painter{"qxCornerRadius": 4.0}]})"},
        {"a binding box is stored as the value it carries", {}, binding("volume"), R"({"qxTitle": "volume"})"},
        {"a binding box carrying nothing removes the key", {{"qxTitle", "Mute"}}, binding(nullptr), "{}"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QXMarkupNode after = leaf(row.before).attribute("qxTitle", row.written);
        EXPECT_EQ(attributesText(after), row.after);
        // Writing an attribute must leave the name stem alone; draw is the stem that leaf gives
        // when none is passed.
        EXPECT_EQ(after.generatedNameStem, "draw");
    }
}

TEST(QXMarkupNode, AttributeDictionariesHoldOnlyInfoForms)
{
    // Both functions convert painters and bindings and drop nulls. This call covers a null given
    // directly, the next one a null carried by a binding.
    MarkupDictionary made = QXMarkupNode::makeAttributes(
        {{"qxBackPainter", roundedPainter()}, {"qxValueKey", binding("isMuted")}, {"qxTitle", nullptr}});
    EXPECT_EQ(QXMarkupPrinter::dictionaryText(made),
        R"({"qxBackPainter": {"qxCornerRadius": 4.0}, "qxValueKey": "isMuted"})");

    MarkupDictionary converted = QXMarkupNode::infoAttributes(
        {{"qxForePainter", roundedPainter()}, {"qxValueKey", binding(nullptr)}, {"qxTitle", "Mute"}});
    EXPECT_EQ(QXMarkupPrinter::dictionaryText(converted),
        R"({"qxForePainter": {"qxCornerRadius": 4.0}, "qxTitle": "Mute"})");
}

TEST(QXMarkup, WritesOnTheOneNodeAnyMarkupValueStandsFor)
{
    const QXMarkupNode icon = leaf({{"qxTitle", "icon"}}, "symbol");
    struct Row {
        const char* name;
        QXMarkupNode written;
        std::string printed;
    };
    // Writing null removes the title, which leaves an empty attribute dictionary and shows that
    // the write reached the icon itself, not a wrapper around it. The list row adds a key instead,
    // and the existing title stays beside it.
    const Row rows[] = {
        {"a node", QXMarkup::attribute(icon, "qxTitle", nullptr), "symbol {}\n"},
        {"a list of one node", QXMarkup::attribute(std::vector{icon}, "axTitle", "Icon"),
            "symbol {\"axTitle\": \"Icon\", \"qxTitle\": \"icon\"}\n"},
        {"a body of one node", QXMarkup::attribute(Body{{icon}}, "qxTitle", nullptr), "symbol {}\n"},
        {"a painter in its slot", QXMarkup::painter(icon, QXPainterSlot::Back, roundedPainter()),
            "symbol {\"qxBackPainter\": {\"qxCornerRadius\": 4.0}, \"qxTitle\": \"icon\"}\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(QXMarkupPrinter::nodeText(row.written), row.printed);
    }
}

TEST(QXMarkupNode, ReadsNumbers)
{
    struct Row {
        const char* name;
        MarkupValue value;
        std::optional<double> infoNumber;
        double flexNumber;
    };
    // The two readers differ on failure: infoNumber returns no value, while flexNumber returns 0,
    // so its caller cannot tell a missing edge from a zero one. A Boolean counts as a number, true
    // being 1, but digits in a text are not parsed. The fractions used are exact in binary, so
    // plain equality holds even for the single-precision row.
    const Row rows[] = {
        {"an integer", integer(2), 2, 2},
        {"a CGFloat", cg(2.5), 2.5, 2.5},
        {"a double", Value(2.5), 2.5, 2.5},
        {"a single-precision float", Value(Number(NumberType::Float32, 0.5)), 0.5, 0.5},
        {"a Boolean", true, 1, 1},
        {"a text of digits", "5", std::nullopt, 0},
        {"a dictionary", dict({{"x", integer(1)}}), std::nullopt, 0},
        {"absent", nullptr, std::nullopt, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(QXMarkupNode::infoNumber(&row.value), row.infoNumber);
        MarkupDictionary edges;
        // A null is left out of the dictionary, so the absent row tests flexNumber on a missing
        // key and not on a stored null.
        if (!row.value.isNull())
            edges.set("l", row.value);
        EXPECT_EQ(QXMarkupNode::flexNumber("l", edges), row.flexNumber);
    }
    // A null pointer is a different case from a pointer to a null value, which the last row
    // covers. Both read as no number.
    EXPECT_EQ(QXMarkupNode::infoNumber(nullptr), std::nullopt);
}

TEST(QXMarkupNode, ReadsTheFontSizeFromTheNodeOrItsTextPaintersOnly)
{
    struct Row {
        const char* name;
        MarkupDictionary info;
        std::optional<double> size;
    };
    // The search goes from the node's own size to the fore painter and then to the text painter,
    // and stops at the first number. In the second row the text big is no number, so the fore
    // painter's 13 is used. In the fourth, the fore painter is the bare number 12, which is not
    // taken for a size, and the text painter's 10 is found. A size in the back painter is ignored.
    const Row rows[] = {
        {"its own size", {{"qxFontSize", cg(11)}, {"qxForePainter", dict({{"qxFontSize", cg(13)}})}}, 11},
        {"a text size falls through to the fore painter",
            {{"qxFontSize", "big"}, {"qxForePainter", dict({{"qxFontSize", integer(13)}})}}, 13},
        {"the text painter after the fore painter",
            {{"qxForePainter", dict({{"qxFontWeight", "bold"}})}, {"qxTextPainter", dict({{"qxFontSize", cg(9.5)}})}},
            9.5},
        {"a painter that is not a dictionary is skipped",
            {{"qxForePainter", cg(12)}, {"qxTextPainter", dict({{"qxFontSize", cg(10)}})}}, 10},
        {"a size in the back painter only is none", {{"qxBackPainter", dict({{"qxFontSize", cg(13)}})}},
            std::nullopt},
        {"no size at all", {}, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(QXMarkupNode::infoFontSize(row.info), row.size);
    }
}

TEST(QXMarkupNode, TellsEqualInfoValues)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // One object is used on both sides of its row, so the expected false shows that even identity
    // does not make two objects equal as info values.
    auto object = Value(std::make_shared<QXMarkupPainter>());
    struct Row {
        const char* name;
        MarkupValue a;
        MarkupValue b;
        bool equal;
    };
    // Numbers compare by value across their types, also inside lists and dictionaries: the integer
    // 50 equals the CGFloat 50. A not-a-number differs from itself, as floating-point rules have
    // it. An empty list and an empty dictionary remain different kinds.
    const Row rows[] = {
        {"a number object of 1 and the CGFloat 1.0", Value(Number(NumberType::SInt32, int64_t(1))), cg(1.0), true},
        {"an integer 2 and the double 2.0", integer(2), Value(2.0), true},
        {"a not-a-number and itself", cg(nan), cg(nan), false},
        {"the text \"1\" and the number 1", "1", integer(1), false},
        {"nil and nil", nullptr, nullptr, true},
        {"nil and a value", nullptr, integer(0), false},
        {"equal texts", "content", "content", true},
        {"lists equal by the platform", Value(Array{integer(1), "a"}), Value(Array{cg(1), "a"}), true},
        {"dictionaries in another order", dict({{"+", "content"}, {"qxAlpha", integer(50)}}),
            dict({{"qxAlpha", cg(50)}, {"+", "content"}}), true},
        {"dictionaries that differ", dict({{"+", "content"}}), dict({{"+", "listSelection"}}), false},
        {"a list and a dictionary", Value(Array{}), dict({}), false},
        {"objects are not info values", object, object, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(QXMarkupNode::infoValuesEqual(&row.a, &row.b), row.equal);
        // The swapped call checks that the answer does not depend on the order of the arguments.
        EXPECT_EQ(QXMarkupNode::infoValuesEqual(&row.b, &row.a), row.equal);
    }
    // Two missing values, given as null pointers, count as equal, like two nulls.
    EXPECT_TRUE(QXMarkupNode::infoValuesEqual(nullptr, nullptr));
}

TEST(QXMarkupAxis, SelectsTheKeysOfItsBits)
{
    struct Row {
        const char* name;
        QXMarkupAxis axes;
        bool x;
        bool y;
    };
    // The x axis is bit 1 and the y axis bit 2, so raw value 3 selects both and 0 neither. The
    // last row masks 3 with 2, which leaves 2, the y axis alone.
    const Row rows[] = {
        {"raw value 0", QXMarkupAxis(0), false, false},
        {"x", QXMarkupAxis::x, true, false},
        {"y from its raw value", QXMarkupAxis(2), false, true},
        {"raw value 3", QXMarkupAxis(3), true, true},
        {"a list of both", QXMarkupAxis{QXMarkupAxis::x, QXMarkupAxis::y}, true, true},
        {"the union", QXMarkupAxis::x | QXMarkupAxis::y, true, true},
        {"the intersection of both with y", QXMarkupAxis::both & QXMarkupAxis::y, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.axes.selectsX(), row.x);
        EXPECT_EQ(row.axes.selectsY(), row.y);
        // Containing both requires both bits, so a set with a single axis must answer false.
        EXPECT_EQ(row.axes.contains(QXMarkupAxis::both), row.x && row.y);
    }
    EXPECT_EQ(QXMarkupAxis({QXMarkupAxis::x, QXMarkupAxis::y}), QXMarkupAxis::both);
    // Hugging along no axis still writes the stretch key, with an empty dictionary. Code that
    // looks for the key finds it even though no axis is set.
    EXPECT_EQ(QXMarkupNode{}.hug(QXMarkupAxis(0)).flex(), (MarkupDictionary{{"stretch", dict({})}}));
}

TEST(QXMarkupBuilder, JoinsABlocksNodesInOrder)
{
    const QXMarkupNode a = leaf({}, "a"), b = leaf({}, "b"), c = leaf({}, "c");
    // The separator after each stem makes order, count and repeats visible in one text, and an
    // empty list gives an empty text.
    auto stems = [](const std::vector<QXMarkupNode>& nodes) {
        std::string joined;
        for (const QXMarkupNode& node : nodes)
            joined += node.generatedNameStem + ";";
        return joined;
    };
    using Component = QXMarkupBuilder::Component;
    struct Row {
        const char* name;
        std::vector<QXMarkupNode> built;
        std::string stems;
    };
    // A block takes single nodes and lists mixed, in the order they are written. An empty list
    // adds nothing, and repeats are kept: in the third row node a comes once from the list and
    // once by itself, giving c;a;b;a;.
    const Row rows[] = {
        {"lists with an empty one between", QXMarkupBuilder::buildBlock(Component{a}, Component{}, Component{b, c}),
            "a;b;c;"},
        {"no components", QXMarkupBuilder::buildBlock(), ""},
        {"single nodes and a list", QXMarkupBuilder::buildBlock(c, Component{a, b}, a), "c;a;b;a;"},
        {"flattened lists", QXMarkupBuilder::flatten({{a}, {}, {b, c}}), "a;b;c;"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(stems(row.built), row.stems);
    }
}

TEST(QXMarkupNode, GivesTheAccessibilityTitleToTheListItScrolls)
{
    // Wraps a node as an attribute value. The stem is list whatever the class, so the rows show
    // that the class decides who gets the title, not the stem.
    auto document = [](const char* className) {
        return QXMarkupNodeValue::make(leaf({{"nsClass", Value(QXClass(className))}}, "list"));
    };
    struct Row {
        const char* name;
        MarkupDictionary attributes;
        std::string printed;
    };
    // When the document is a node of a list class, the title and the cleared axIsIgnored go to
    // that inner node and the scroll node gets neither. Otherwise they go to the outer node, where
    // an axIsIgnored of true is overwritten with false. The last row names a list class too, but
    // its document is a plain dictionary and no longer a node, so it is left unchanged and the
    // outer node takes the title.
    const Row rows[] = {
        {"a node without a document", {{"axIsIgnored", true}},
            R"({"axIsIgnored": false, "axTitle": "Applications"})"},
        {"a list's subclass as the document", {{"qxDocumentView", document("TNQXSourceListView")}},
            R"({"qxDocumentView": @node(list {"axIsIgnored": false, "axTitle": "Applications", )"
            R"("nsClass": @class(TNQXSourceListView)})})"},
        {"a document that is no list", {{"qxDocumentView", document("QXDrawView")}},
            R"({"axIsIgnored": false, "axTitle": "Applications", "qxDocumentView": @node(list {"nsClass": @class(QXDrawView)})})"},
        {"a document already compiled to its info", {{"qxDocumentView", dict({{"nsClass", Value(QXClass("TNQXListView"))}})}},
            R"({"axIsIgnored": false, "axTitle": "Applications", "qxDocumentView": {"nsClass": @class(TNQXListView)}})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(attributesText(leaf(row.attributes, "scroll").listAwareAccessibilityTitle("Applications")), row.printed);
    }
}
