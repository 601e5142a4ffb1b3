// QXMarkupArrangingTests: stretch turned into growth, alignment, groups, disclosure sections and item stacks.
#include "QXMarkupNode.h"

#include <gtest/gtest.h>

#include "MarkupTesting.h"
#include "QXMarkupModifierRuntime.h"
#include "QXMarkupNodeValue.h"

using namespace markup_testing;
using platform::foundation::Value;

namespace {

// Makes a content block from a fixed list. The block holds its own copy of the nodes and returns a
// new copy on each call, so it can be run again and again, as the disclosure test does across its
// rows.
QXMarkupContent yielding(std::vector<QXMarkupNode> nodes)
{
    return [nodes] { return nodes; };
}

// Builds {"stretch": {"x": amount}}. The amount can be of another type than a number, which lets a
// row try a Boolean.
MarkupValue stretchX(MarkupValue amount)
{
    return dict({{"stretch", dict({{"x", std::move(amount)}})}});
}

} // namespace

// Checks how a stack rewrites its children: a stretch along the main axis becomes growth and is
// set to 0 on the child, and the stack then stretches along that axis itself. A stretch across the
// axis stays where it is and is repeated on the stack.
TEST(QXMarkupNode, StacksTurnAStretchAlongTheMainAxisIntoGrowth)
{
    struct Row {
        const char* name;
        QXMarkupNode child;
        // The child's layout as expected after the rewriting.
        std::string child_;
        // The layout expected on the stack that holds the child.
        std::string stack;
    };
    // In the first row a stretch of 2 becomes a grow of 2.0, yet the stack gets a stretch of 1:
    // the amount isn't passed on. In the second, the child's own grow of 3 wins over the stretch
    // of 2; in the third, a grow of 0 counts as unset and gives way to 1.5. The last two rows show
    // that neither 0 nor true counts as a stretch, so child and stack stay as they were.
    const Row rows[] = {
        {"a leaf takes its content's length and stops hugging", leafWithFlex(stretchX(integer(2))),
            R"({"grow": 2.0, "hugx": false, "sizex": "content", "stretch": {"x": 0}})",
            R"({"flow": "left", "hugx": true, "hugy": true, "stretch": {"x": 1}})"},
        {"a positive grow of its own stays", leafWithFlex(dict({{"grow", cg(3)}, {"stretch", dict({{"x", integer(2)}})}})),
            R"({"grow": 3.0, "hugx": false, "sizex": "content", "stretch": {"x": 0}})",
            R"({"flow": "left", "hugx": true, "hugy": true, "stretch": {"x": 1}})"},
        {"a grow of 0 is replaced", leafWithFlex(dict({{"grow", integer(0)}, {"stretch", dict({{"x", cg(1.5)}})}})),
            R"({"grow": 1.5, "hugx": false, "sizex": "content", "stretch": {"x": 0}})",
            R"({"flow": "left", "hugx": true, "hugy": true, "stretch": {"x": 1}})"},
        {"a sized leaf keeps its length, still not hugging",
            leafWithFlex(dict({{"sizex", cg(40)}, {"hugx", true}, {"stretch", dict({{"x", integer(1)}})}})),
            R"({"grow": 1.0, "hugx": false, "sizex": 40.0, "stretch": {"x": 0}})",
            R"({"flow": "left", "hugx": true, "hugy": true, "stretch": {"x": 1}})"},
        {"a container without a length hugs its children", parentWithFlex(dict({{"hugx", false}, {"stretch", dict({{"x", integer(1)}})}})),
            R"({"grow": 1.0, "hugx": true, "stretch": {"x": 0}})",
            R"({"flow": "left", "hugx": true, "hugy": true, "stretch": {"x": 1}})"},
        {"a sized container keeps its hug as it was",
            parentWithFlex(dict({{"sizex", cg(40)}, {"hugx", false}, {"stretch", dict({{"x", integer(1)}})}})),
            R"({"grow": 1.0, "hugx": false, "sizex": 40.0, "stretch": {"x": 0}})",
            R"({"flow": "left", "hugx": true, "hugy": true, "stretch": {"x": 1}})"},
        {"a cross-axis stretch stays on the child and surfaces on the stack",
            leafWithFlex(dict({{"stretch", dict({{"y", integer(1)}})}})), R"({"stretch": {"y": 1}})",
            R"({"flow": "left", "hugx": true, "hugy": true, "stretch": {"y": 1}})"},
        {"a child that does not stretch", leafWithFlex(stretchX(integer(0))), R"({"stretch": {"x": 0}})",
            R"({"flow": "left", "hugx": true, "hugy": true})"},
        {"a Boolean is no stretch", leafWithFlex(stretchX(true)), R"({"stretch": {"x": true}})",
            R"({"flow": "left", "hugx": true, "hugy": true})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A copy taken before stacking, to show below that the rewriting works on copies and
        // leaves the caller's node alone.
        const QXMarkupNode before = row.child;
        const QXMarkupNode stacked = QXMarkupNode::stack("hstack", "left", std::nullopt, "x", {}, {row.child});
        EXPECT_EQ(flexText(stacked.children.at(0)), row.child_);
        // Calling the conversion directly must give the same layout as stacking, so a change to
        // one that misses the other fails here.
        EXPECT_EQ(flexText(row.child.stretchToGrow("x")), row.child_);
        EXPECT_EQ(flexText(stacked), row.stack);
        EXPECT_EQ(row.child, before);
        // The same input must give an equal stack a second time, so nothing may be carried over
        // from the first.
        EXPECT_EQ(stacked, QXMarkupNode::stack("hstack", "left", std::nullopt, "x", {}, {row.child}));
    }
}

// Checks the order in which a stack's layout is put together: the defaults first, then the gap,
// then the extra entries, which have the last word.
TEST(QXMarkupNode, StacksTakeTheirGapAndExtraEntries)
{
    struct Row {
        const char* name;
        // Without a gap the key is left out, and no gap of zero is written.
        std::optional<MarkupDictionary> gap;
        // A null value takes the key away, and another value replaces a default or adds a key.
        // With hugx false and miny 20, the default hugx is overridden, hugy stays true and miny is
        // new.
        MarkupDictionary extra;
        std::string stack;
    };
    const Row rows[] = {
        {"no gap, no entries", std::nullopt, {}, R"({"flow": "top", "hugx": true, "hugy": true})"},
        {"the gap as given", MarkupDictionary{{"h", cg(4)}}, {}, R"({"flow": "top", "gap": {"h": 4.0}, "hugx": true, "hugy": true})"},
        {"an absent entry removes its key", std::nullopt, MarkupDictionary{{"hugy", nullptr}}, R"({"flow": "top", "hugx": true})"},
        {"an entry overrides a default", std::nullopt, MarkupDictionary{{"hugx", false}, {"miny", cg(20)}},
            R"({"flow": "top", "hugx": false, "hugy": true, "miny": 20.0})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // There are no children that could stretch, so no stretch key appears on the stack.
        const QXMarkupNode stacked = QXMarkupNode::stack("vstack", "top", row.gap, "y", row.extra, {});
        // The whole node is compared, so an unexpected attribute outside the layout fails the row
        // too.
        EXPECT_EQ(QXMarkupPrinter::nodeText(stacked), "vstack {\"nsClass\": @class(QXDrawView), \"qxFlex\": " + row.stack + "}\n");
    }
}

// Covers three small helpers whose main point is what they leave alone: an alignment already set,
// a single node and a fixed height.
TEST(QXMarkupNode, AlignsGroupsAndHugsHeights)
{
    // It starts out aligned on x, so both alignment rows can show that this value survives.
    const QXMarkupNode aligned = leafWithFlex(dict({{"align", dict({{"x", cg(1)}})}}));
    const QXMarkupNode first = leaf({}, "first");
    struct Row {
        const char* name;
        QXMarkupNode result;
        std::string printed;
    };
    // An alignment of 0 writes nothing, and -1 on y is added beside the existing 1.0 on x. A
    // single node is returned without a view around it, while two nodes, or none, give a view. For
    // heights, the number 30 counts as fixed, but "content" doesn't, so hugging is still added
    // there.
    const Row rows[] = {
        {"align 0 leaves an existing alignment", QXMarkupNode::alignEach({aligned}, "x", 0).at(0),
            "draw {\"qxFlex\": {\"align\": {\"x\": 1.0}}}\n"},
        {"align keeps the other axis", QXMarkupNode::alignEach({aligned}, "y", -1).at(0),
            "draw {\"qxFlex\": {\"align\": {\"x\": 1.0, \"y\": -1.0}}}\n"},
        {"a group of one is that node", QXMarkupNode::group({first}), "first {}\n"},
        {"a group of two is a plain view without layout", QXMarkupNode::group({first, leaf({}, "second")}),
            "view {\"nsClass\": @class(QXDrawView)}\n  first {}\n  second {}\n"},
        {"a group of none", QXMarkupNode::group({}), "view {\"nsClass\": @class(QXDrawView)}\n"},
        {"an unsized height hugs", leaf().hugHeightUnlessSized(),
            "draw {\"qxFlex\": {\"hugy\": true, \"stretch\": {\"y\": 0}}}\n"},
        {"a fixed height stays", leafWithFlex(dict({{"sizey", cg(30)}})).hugHeightUnlessSized(),
            "draw {\"qxFlex\": {\"sizey\": 30.0}}\n"},
        {"a content height is no fixed one", leafWithFlex(dict({{"sizey", "content"}})).hugHeightUnlessSized(),
            "draw {\"qxFlex\": {\"hugy\": true, \"sizey\": \"content\", \"stretch\": {\"y\": 0}}}\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(QXMarkupPrinter::nodeText(row.result), row.printed);
    }
}

// A section is a column of two children: the header, and a view that shows the content depending
// on a key.
TEST(QXMarkupNode, DisclosureSectionsShowTheirContentOnAKey)
{
    const QXMarkupContent header = yielding({leaf({{"qxTitle", "Advanced"}}, "label")});
    const QXMarkupContent content = yielding({leaf({}, "first"), leaf({}, "second")});
    // The label comes without a layout, so all of the qxFlex shown here is added by the section.
    // The leading spaces are the indent of a child in the printed text.
    const char* const headerText =
        "  label {\"qxFlex\": {\"align\": {\"x\": -1.0}, \"hugx\": false, \"hugy\": true, \"stretch\": {\"x\": 1, \"y\": "
        "0}}, \"qxTitle\": \"Advanced\"}\n";
    struct Row {
        const char* name;
        bool defer;
        std::string deferKey;
    };
    const Row rows[] = {
        {"built at once", false, ""},
        {"built when first shown", true, "\"qxDeferContent\": true, "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Reset for each row and before the section is built, so that the count below belongs to
        // this one section.
        resetMarkupRuntimeInstallsForTesting();
        const QXMarkupNode section = QXMarkupNode::disclosureSection("showsAdvanced", row.defer, header, content);
        EXPECT_EQ(markupModifierRuntimeInstallCount(), 1);
        const std::string printed = QXMarkupPrinter::nodeText(section);
        // The text up to the first line break describes the section node alone; its children
        // follow on lines of their own.
        EXPECT_EQ(printed.substr(0, printed.find('\n') + 1),
            "vstack {\"nsClass\": @class(QXDrawView), \"qxFlex\": {\"flow\": \"top\", \"gap\": {\"h\": 0.0}, \"hugx\": "
            "false, \"hugy\": true, \"stretch\": {\"x\": 1}}}\n");
        ASSERT_EQ(section.children.size(), 2u);
        // The header is printed as the child of a bare node with the stem "s". That parent prints
        // as "s {}" and a line break, five characters, which substr cuts off to leave the header's
        // line with its indent.
        EXPECT_EQ(QXMarkupPrinter::nodeText(QXMarkupNode{{}, {section.children[0]}, "s"}).substr(5), headerText);
        const QXMarkupNode& disclosure = section.children[1];
        EXPECT_EQ(disclosure.generatedNameStem, "showOnKey");
        EXPECT_EQ(QXMarkupPrinter::valueText(*disclosure.attributes.find("nsClass")), "@class(QXMarkupDisclosureView)");
        EXPECT_EQ(QXMarkupPrinter::valueText(*disclosure.attributes.find("qxShowOnKey")), "\"showsAdvanced\"");
        EXPECT_EQ(disclosure.attributes.contains("qxDeferContent"), row.defer);
        // In the row built at once the text searched for is empty and is found in any string, so
        // there the contains check above does the work.
        EXPECT_NE(printed.find(row.deferKey), std::string::npos);
        EXPECT_EQ(QXMarkupPrinter::valueText(*disclosure.flex().find("align")), "{\"x\": -1.0}");
        // The two content nodes are grouped into one view, so the disclosure has a single child.
        ASSERT_EQ(disclosure.children.size(), 1u);
        EXPECT_EQ(disclosure.children[0].generatedNameStem, "view");
        EXPECT_EQ(disclosure.children[0].children.size(), 2u);
        EXPECT_EQ(section, QXMarkupNode::disclosureSection("showsAdvanced", row.defer, header, content));
    }
}

// The stack holds no children of its own. It carries a provider with a template node and the key
// path of the model's items.
TEST(QXMarkupNode, ItemsStacksMakeOneChildPerModelElement)
{
    const QXMarkupNode row = leaf({{"qxTitle", "Row"}}, "row");
    struct Case {
        const char* name;
        QXMarkupNode stack;
        std::string itemTemplate;
    };
    // A single node serves as the template directly, while two are first put in a column that
    // takes over the spacing of 6. For the device rows just the stem is given, as the comparison
    // below looks no further than the expected text.
    const Case cases[] = {
        {"one node is the template", QXMarkupNode::itemsStack("deviceItems", 6, yielding({row})), "row {\"qxTitle\": \"Row\"}\n"},
        {"several nodes are a column of the same spacing", QXMarkupNode::itemsStack("deviceItems", 6, yielding({row, row})),
            "vstack {\"nsClass\": @class(QXDrawView), \"qxFlex\": {\"flow\": \"top\", \"gap\": {\"h\": 6.0}, \"hugx\": "
            "false, \"hugy\": true, \"stretch\": {\"x\": 1}}}\n  row {\"qxTitle\": \"Row\"}\n  row {\"qxTitle\": \"Row\"}\n"},
        {"the device detail rows, inset by 2", QXMarkupNode::deviceDetailItemsStack("deviceItems", 6), "deviceDetailRow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MarkupDictionary* provider = c.stack.attributes.find("qxChildProvider")->dictionary();
        ASSERT_NE(provider, nullptr);
        const QXMarkupNode* itemView = QXMarkupNodeValue::nodeIn(*provider->find("itemView"));
        ASSERT_NE(itemView, nullptr);
        const std::string printed = QXMarkupPrinter::nodeText(*itemView);
        // Compares as many characters as the row gives, so a row may state the whole template or
        // just its beginning.
        EXPECT_EQ(printed.substr(0, c.itemTemplate.size()), c.itemTemplate);
        EXPECT_TRUE(c.stack.children.empty());
        // The layout of the stack is the same in all three cases, as it depends on the spacing and
        // not on the template.
        EXPECT_EQ(flexText(c.stack),
            R"({"flow": "top", "gap": {"h": 6.0}, "hugx": false, "hugy": true, "stretch": {"x": 1}})");
        EXPECT_EQ(QXMarkupPrinter::valueText(*provider->find("itemsKeyPath")), "\"deviceItems\"");
    }
    // Kept in a variable, because the pointer to the row below is reached through this node's
    // attributes.
    const QXMarkupNode detail = QXMarkupNode::deviceDetailItemsStack("deviceItems", 6);
    const QXMarkupNode* detailRow =
        QXMarkupNodeValue::nodeIn(*detail.attributes.find("qxChildProvider")->dictionary()->find("itemView"));
    // The inset of 2 on each side belongs to the row, apart from the gap of 6 between rows.
    EXPECT_EQ(QXMarkupPrinter::valueText(*detailRow->flex().find("insets")), "{\"b\": 2.0, \"l\": 2.0, \"r\": 2.0, \"t\": 2.0}");
}
