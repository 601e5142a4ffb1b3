// QXMarkupStacksTests: stacks and the reduction of content to one node, overlays, hugging, the hosted wrapper and the flex host.
#include "QXMarkupNode.h"

#include <gtest/gtest.h>

#include "MarkupTesting.h"
#include "QXClasses.h"
#include "QXMarkup.h"
#include "QXMarkupBuilder.h"

using namespace markup_testing;
using platform::foundation::Value;

namespace {

// A macro and not a constant, because the rows below join it to further literals at compile time
// to spell a group followed by its indented children. The closing newline is part of the printed
// form of a node.
#define GROUP_LINE \
    "group {\"nsClass\": @class(QXDrawView), \"qxFlex\": {\"flow\": \"top\", \"gap\": {\"h\": 0.0}, \"hugx\": true, " \
    "\"hugy\": true}}\n"
const char* const kEmptyGroup = GROUP_LINE;

// The smallest type that can serve as a body: markup() returns its nodes, and QXMarkup takes it
// from there.
struct Body {
    std::vector<QXMarkupNode> nodes;
    std::vector<QXMarkupNode> markup() const { return nodes; }
};

// The nodes are captured by value and copied out on each call, so the block can outlive its
// argument and yields the same nodes however often it runs.
QXMarkupContent yielding(std::vector<QXMarkupNode> nodes)
{
    return [nodes] { return nodes; };
}

} // namespace

TEST(QXMarkupNode, ReducesContentToOneNode)
{
    const QXMarkupNode label = leaf({{"qxTitle", "Volume"}}, "label");
    const QXMarkupNode knob = leaf({{"qxFlex", dict({{"stretch", dict({{"y", integer(1)}})}})}}, "knob");
    // The two nodes stretch along different axes of a column. The knob's y stretch of 1 becomes
    // grow 1.0 with y set to 0, while the meter's x stretch of 2 runs across the flow and stays.
    // The group stretches by 1 on both axes; it does not copy the 2.
    const QXMarkupNode meter = leaf({{"qxFlex", dict({{"stretch", dict({{"x", integer(2)}})}})}}, "meter");
    struct Row {
        const char* name;
        QXMarkupNode reduced;
        std::string printed;
    };
    // The reductions run while this table is built, before the loop starts. The loop merely
    // compares their printed text, so a crash in one of them would carry no row name.
    const Row rows[] = {
        {"no nodes: an empty group", QXMarkupNode::reduced({}), kEmptyGroup},
        {"an empty block: an empty group", QXMarkupNode::vstackBlock(yielding({})).at(0), kEmptyGroup},
        {"one node: itself, stem kept", QXMarkupNode::vstackBlock(yielding({label})).at(0),
            "label {\"qxTitle\": \"Volume\"}\n"},
        {"a list of one", QXMarkup::markupNode(std::vector{label}), "label {\"qxTitle\": \"Volume\"}\n"},
        {"a body of one", QXMarkup::markupNode(Body{{label}}), "label {\"qxTitle\": \"Volume\"}\n"},
        {"several nodes: a group of them in order", QXMarkup::markupNode(Body{{label, label.attribute("qxTitle", "Pan"), label}}),
            GROUP_LINE "  label {\"qxTitle\": \"Volume\"}\n  label {\"qxTitle\": \"Pan\"}\n  label {\"qxTitle\": \"Volume\"}\n"},
        // A column turns a child's vertical stretch into growth; a horizontal one makes the column stretch.
        {"a stretching child", QXMarkupNode::reduced({knob, meter}),
            "group {\"nsClass\": @class(QXDrawView), \"qxFlex\": {\"flow\": \"top\", \"gap\": {\"h\": 0.0}, \"hugx\": "
            "true, \"hugy\": true, \"stretch\": {\"x\": 1, \"y\": 1}}}\n"
            "  knob {\"qxFlex\": {\"grow\": 1.0, \"hugy\": false, \"sizey\": \"content\", \"stretch\": {\"y\": 0}}}\n"
            "  meter {\"qxFlex\": {\"stretch\": {\"x\": 2}}}\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(QXMarkupPrinter::nodeText(row.reduced), row.printed);
    }
}

TEST(QXMarkupNode, StacksTurnStretchAlongTheirFlowIntoGrowth)
{
    struct Row {
        const char* name;
        MarkupValue childFlex;
        std::string child;
        std::string container;
    };
    // The flow is "left", so x is the axis that turns into growth. For x 1 and y 1 the child ends
    // with grow 1.0, x 0 and y 1, and the row stretches on both axes. An existing grow of 3 is not
    // lowered to 1, growth without any stretch still makes the row stretch along x, and true does
    // not count as the number 1.
    const Row rows[] = {
        {"stretch along the flow", dict({{"stretch", dict({{"x", integer(1)}, {"y", integer(1)}})}}),
            R"({"grow": 1.0, "hugx": false, "sizex": "content", "stretch": {"x": 0, "y": 1}})",
            R"({"flow": "left", "gap": {"w": 6.0}, "hugx": true, "miny": 20.0, "stretch": {"x": 1, "y": 1}})"},
        {"a larger grow factor of its own stays", dict({{"grow", cg(3)}, {"stretch", dict({{"x", integer(1)}})}}),
            R"({"grow": 3.0, "hugx": false, "sizex": "content", "stretch": {"x": 0}})",
            R"({"flow": "left", "gap": {"w": 6.0}, "hugx": true, "miny": 20.0, "stretch": {"x": 1}})"},
        {"a growing child stretches the row", dict({{"grow", cg(1)}}), R"({"grow": 1.0})",
            R"({"flow": "left", "gap": {"w": 6.0}, "hugx": true, "miny": 20.0, "stretch": {"x": 1}})"},
        {"a Boolean is not a stretch", dict({{"stretch", dict({{"x", true}})}}), R"({"stretch": {"x": true}})",
            R"({"flow": "left", "gap": {"w": 6.0}, "hugx": true, "miny": 20.0})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The extra layout entries test how they merge. The stretch of 9 never gets through: the
        // container's stretch comes from its children and is missing when none of them stretches.
        // The null leaves no hugy entry, and miny is simply added.
        QXMarkupNode stacked = QXMarkupNode::stack("hstack", "left", MarkupDictionary{{"w", cg(6)}}, "x",
            {{"stretch", dict({{"x", integer(9)}})}, {"hugy", nullptr}, {"miny", cg(20)}},
            {leafWithFlex(row.childFlex)});
        EXPECT_EQ(flexText(stacked.children.at(0)), row.child);
        EXPECT_EQ(flexText(stacked), row.container);
        EXPECT_EQ(stacked.generatedNameStem, "hstack");
    }
}

TEST(QXMarkupNode, HugsAlongTheGivenAxes)
{
    // Hugging an axis means two entries together: the hug flag set to true and the stretch on that
    // axis set to 0, so that the node does not hug and stretch at once.
    struct Row {
        const char* name;
        // No value means a leaf without any qxFlex attribute, which is a different case from a
        // qxFlex of the wrong type.
        std::optional<MarkupValue> flex;
        QXMarkupAxis axes;
        std::string after;
    };
    // Dictionaries are merged key by key, so z 3 survives a hug along x, and hugx false with x 1
    // survives a hug along y. A value of another type, such as "wide" or a bare 1 for stretch, has
    // nothing to merge and is replaced.
    const Row rows[] = {
        {"no layout yet", std::nullopt, QXMarkupAxis::both, R"({"hugx": true, "hugy": true, "stretch": {"x": 0, "y": 0}})"},
        {"a layout that is not a dictionary is replaced", MarkupValue("wide"), QXMarkupAxis::both,
            R"({"hugx": true, "hugy": true, "stretch": {"x": 0, "y": 0}})"},
        {"a foreign stretch entry survives", dict({{"stretch", dict({{"z", integer(3)}, {"x", integer(1)}})}}),
            QXMarkupAxis::x, R"({"hugx": true, "stretch": {"x": 0, "z": 3}})"},
        {"the other axis is left alone", dict({{"hugx", false}, {"stretch", dict({{"x", integer(1)}})}}), QXMarkupAxis::y,
            R"({"hugx": false, "hugy": true, "stretch": {"x": 1, "y": 0}})"},
        {"a stretch that is not a dictionary is replaced", dict({{"stretch", integer(1)}}), QXMarkupAxis::y,
            R"({"hugy": true, "stretch": {"y": 0}})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QXMarkupNode node = row.flex ? leafWithFlex(*row.flex) : leaf();
        EXPECT_EQ(flexText(node.hug(row.axes)), row.after);
        // A list holding one node must give the same layout as the node's own method, since such a
        // list reduces to that node.
        EXPECT_EQ(flexText(QXMarkup::hug(std::vector{node}, row.axes)), row.after);
    }
}

TEST(QXMarkup, HostsAValueInAViewWrapperThatHugsIt)
{
    // The slider stretches along x on purpose: the wrapper must still print x 0, which shows that
    // a hosted child's stretch does not reach the outside.
    const QXMarkupNode slider = leaf({{"qxFlex", dict({{"stretch", dict({{"x", integer(1)}})}})}}, "slider");
    struct Row {
        const char* name;
        std::vector<QXMarkupNode> hosted;
        std::string child;
    };
    // A node, a body and a block are all accepted. Two nodes are first reduced to a group, so the
    // wrapper ends up with one child in that case too.
    const Row rows[] = {
        {"a node", QXMarkup::hostedContent(slider), "slider"},
        {"a body of two", QXMarkup::hostedContent(Body{{slider, slider}}), "group"},
        {"a block of one", QXMarkup::hostedContent(yielding({slider})), "slider"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Must stop the test on failure, because front() on an empty vector is undefined.
        ASSERT_EQ(row.hosted.size(), 1u);
        const QXMarkupNode& wrapper = row.hosted.front();
        EXPECT_EQ(wrapper.generatedNameStem, "view");
        EXPECT_EQ(attributesText(wrapper),
            R"({"nsClass": @class(QXDrawView), "qxFlex": {"hugx": true, "hugy": true, "stretch": {"x": 0, "y": 0}}})");
        ASSERT_EQ(wrapper.children.size(), 1u);
        EXPECT_EQ(wrapper.children.front().generatedNameStem, row.child);
    }
}

TEST(QXMarkupNode, HostsContentInAFlexHostOfTheGivenSize)
{
    const QXMarkupNode button = leaf({{"nsClass", Value(QXClass("QXButtonView"))}, {"qxTitle", "OK"}}, "button");
    struct Row {
        const char* name;
        // When true, the width and height passed in are not written, and the host has no
        // qxFrameRect at all.
        bool open;
        std::vector<QXMarkupNode> content;
        std::string stem;
        size_t children;
        std::string frame;
    };
    // A single node becomes the host itself: it keeps its stem and has no children, but its class
    // is replaced. With two nodes, or none, a vstack takes that role and holds them as children. A
    // fixed size of 100 by 30 is written as a frame at the origin.
    const Row rows[] = {
        {"one node, size open", true, {button}, "button", 0, "absent"},
        {"one node, size fixed", false, {button}, "button", 0, R"({"h": 30.0, "w": 100.0, "x": 0.0, "y": 0.0})"},
        {"two nodes, size fixed", false, {button, button}, "vstack", 2, R"({"h": 30.0, "w": 100.0, "x": 0.0, "y": 0.0})"},
        {"no nodes, size open", true, {}, "vstack", 0, "absent"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QXMarkupNode host = QXMarkupNode::frameHost(100, 30, row.open, row.content);
        EXPECT_EQ(host.generatedNameStem, row.stem);
        EXPECT_EQ(host.children.size(), row.children);
        // The button had a class of its own, so this also shows that the host's class overwrites
        // the one a node brings along.
        EXPECT_EQ(QXMarkupPrinter::valueText(*host.attributes.find("nsClass")), "@class(MarkupFlexHostView)");
        const MarkupValue* frame = host.attributes.find("qxFrameRect");
        // A missing frame is turned into the word "absent", so that the rows can expect it like
        // any other text.
        EXPECT_EQ(frame ? QXMarkupPrinter::valueText(*frame) : "absent", row.frame);
    }
}

TEST(QXMarkupNode, OverlaysAnchorAndAlignEveryChild)
{
    using Position = QXMarkupAlignment::Position;
    const QXMarkupAlignment centre = QXMarkupAlignment::centre();
    // Start is written as -1.0 and End as 1.0, here on x and y in that order. Centre writes no
    // align entry, which is why a child's own alignment survives it.
    const QXMarkupAlignment startEnd{Position::Start, Position::End};
    struct Row {
        const char* name;
        QXMarkupAlignment alignment;
        std::vector<MarkupValue> childFlexes;
        std::vector<std::string> children;
        std::string container;
    };
    // Unlike a stack, an overlay leaves its children's stretch as it is and does not turn it into
    // growth. The container gets 1 on an axis where some child's stretch is above zero, so a
    // child's y 2 gives 1, while 0, -1 and a bare grow give nothing.
    const Row rows[] = {
        {"no children", centre, {}, {}, R"({"flow": "top", "hugx": true, "hugy": true})"},
        {"centre keeps a child's own alignment", centre, {dict({{"align", dict({{"x", integer(1)}})}})},
            {R"({"align": {"x": 1}, "anchored": true})"}, R"({"flow": "top", "hugx": true, "hugy": true})"},
        {"start and end overwrite their axes only", startEnd,
            {dict({{"align", dict({{"x", cg(0.5)}, {"z", integer(2)}})}}), dict({})},
            {R"({"align": {"x": -1.0, "y": 1.0, "z": 2}, "anchored": true})",
                R"({"align": {"x": -1.0, "y": 1.0}, "anchored": true})"},
            R"({"flow": "top", "hugx": true, "hugy": true})"},
        {"the container stretches where a child does", centre,
            {dict({{"stretch", dict({{"x", integer(1)}})}}), dict({{"stretch", dict({{"y", integer(2)}})}})},
            {R"({"anchored": true, "stretch": {"x": 1}})", R"({"anchored": true, "stretch": {"y": 2}})"},
            R"({"flow": "top", "hugx": true, "hugy": true, "stretch": {"x": 1, "y": 1}})"},
        {"a zero stretch or growth alone does not stretch it", centre,
            {dict({{"stretch", dict({{"x", integer(0)}, {"y", integer(-1)}})}}), dict({{"grow", cg(1)}})},
            {R"({"anchored": true, "stretch": {"x": 0, "y": -1}})", R"({"anchored": true, "grow": 1.0})"},
            R"({"flow": "top", "hugx": true, "hugy": true})"},
        {"a layout that is not a dictionary is replaced", startEnd, {MarkupValue("tight")},
            {R"({"align": {"x": -1.0, "y": 1.0}, "anchored": true})"}, R"({"flow": "top", "hugx": true, "hugy": true})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<QXMarkupNode> content;
        // The index goes into the stem, so the checks below can tell that the children keep their
        // order.
        for (size_t i = 0; i < row.childFlexes.size(); ++i)
            content.push_back(leafWithFlex(row.childFlexes[i], "child" + std::to_string(i)));
        QXMarkupNode overlay = QXMarkupNode::zstack(row.alignment, yielding(content));
        EXPECT_EQ(overlay.generatedNameStem, "zstack");
        // Two attributes, the class and the layout, make up the overlay; the alignment shows up on
        // the children instead.
        EXPECT_EQ(overlay.attributes.size(), 2u);
        EXPECT_EQ(QXMarkupPrinter::valueText(*overlay.attributes.find("nsClass")), "@class(QXDrawView)");
        EXPECT_EQ(flexText(overlay), row.container);
        // Stops the test when the counts differ, since the loop below indexes both lists by the
        // same number.
        ASSERT_EQ(overlay.children.size(), row.children.size());
        for (size_t i = 0; i < row.children.size(); ++i) {
            EXPECT_EQ(overlay.children[i].generatedNameStem, "child" + std::to_string(i));
            EXPECT_EQ(flexText(overlay.children[i]), row.children[i]);
        }
    }
}

// A block may have side effects or be costly, so a builder has to call it once and reuse the
// result, even where it needs both the node count and the nodes.
TEST(QXMarkupNode, RunsAContentBlockOnceWhileItBuilds)
{
    int runs = 0;
    // Yields two nodes so that the one-node builders cannot pass a single node through and have to
    // make a group.
    QXMarkupContent content = [&runs] {
        ++runs;
        return QXMarkupBuilder::buildBlock(leaf({}, "a"), leaf({}, "b"));
    };
    struct Row {
        const char* name;
        // Stored as a function so that building happens inside the loop, after the counter is
        // reset. Built in the table, the rows would add up in one counter.
        std::function<QXMarkupNode()> build;
        std::string stem;
    };
    const Row rows[] = {
        {"an overlay", [&] { return QXMarkupNode::zstack({}, content); }, "zstack"},
        {"a keyed node", [&] { return QXMarkupNode::keyed("qxValueKey", "muted", content); }, "group"},
        {"a one-node block", [&] { return QXMarkupNode::vstackBlock(content).at(0); }, "group"},
        {"a wrapped block", [&] { return QXMarkupNode::wrappedContent(QXClass("QXDrawView"), "toggle", {}, content); },
            "toggle"},
        {"a hosted block", [&] { return QXMarkup::hostedContent(content).at(0); }, "view"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        runs = 0;
        EXPECT_EQ(row.build().generatedNameStem, row.stem);
        // Read after the build call in the line above. A count of 0 would mean the block was put
        // off, and 2 that it was run again.
        EXPECT_EQ(runs, 1);
    }
}

TEST(QXMarkupNode, KeysTheOneNodeOfItsContent)
{
    // Starts with a key value already present, so the cases show an overwrite and a removal, not a
    // first assignment.
    const QXMarkupNode row = leaf({{"qxValueKey", "old"}}, "row");
    struct Case {
        const char* name;
        std::vector<QXMarkupNode> content;
        MarkupValue value;
        std::string printed;
    };
    // Null acts as a removal: the attribute disappears and the node prints as an empty dictionary,
    // with no null entry left in it.
    const Case cases[] = {
        {"one node gets the key", {row}, "isMuted", "row {\"qxValueKey\": \"isMuted\"}\n"},
        {"a null value removes it", {row}, nullptr, "row {}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QXMarkupPrinter::nodeText(QXMarkupNode::keyed("qxValueKey", c.value, yielding(c.content))), c.printed);
    }
    // Two nodes have no single node to take the key, so they are grouped first and the key goes on
    // the group, with both rows kept as its children.
    QXMarkupNode stacked = QXMarkupNode::keyed("qxValueKey", "isMuted", yielding({row, row}));
    EXPECT_EQ(stacked.generatedNameStem, "group");
    EXPECT_EQ(QXMarkupPrinter::valueText(*stacked.attributes.find("qxValueKey")), "\"isMuted\"");
    EXPECT_EQ(stacked.children.size(), 2u);
}
