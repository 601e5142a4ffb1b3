// QXMarkupWrappingTests: which layout keys wrapping and framing move to the container, the font size carried up, the menu offset.
#include "QXMarkupNode.h"

#include <gtest/gtest.h>

#include "MarkupTesting.h"
#include "QXClasses.h"
#include "QXMarkupPainter.h"

using namespace markup_testing;
using platform::foundation::Value;

namespace {

// Used both as "margins" and as "insets" below. The same value moves to the container under the
// first key and stays with the node under the second, so the key decides and not the content.
const MarkupValue kMargins = dict({{"l", cg(4)}, {"t", cg(0)}, {"r", cg(4)}, {"b", cg(0)}});

} // namespace

TEST(QXMarkupNode, WrappingMovesTheOuterLayoutToTheContainer)
{
    struct Row {
        const char* name;
        // Picks a leaf or a node with children, which get different inner layouts: a leaf ends up
        // with sizes and hugging off, a container with hugging on.
        bool hasChildren;
        // Empty means that the node has no "qxFlex" at all. A value of the wrong kind, the array
        // in the last row, must give the same result as that.
        std::optional<MarkupValue> flex;
        std::string container;
        std::string wrapped;
    };
    // The container hugs each axis unless something else settles it. A width of 120 goes to the
    // container, which then hugs only its height; a leaf repeats the 120 inside, a node with
    // children does not. A "content" size is no length and turns into hugging, but "none" is one.
    // A stretch of 1 stops the hugging of its axis, while 0 and the text "1" do not. The inner
    // node stretches by 1 both ways to fill the container, whatever it had before.
    const Row rows[] = {
        {"a leaf without layout", false, std::nullopt, R"({"flow": "top", "hugx": true, "hugy": true})",
            R"({"hugx": false, "hugy": false, "sizex": "content", "sizey": "content", "stretch": {"x": 1, "y": 1}})"},
        {"a container without layout", true, std::nullopt, R"({"flow": "top", "hugx": true, "hugy": true})",
            R"({"hugx": true, "hugy": true, "stretch": {"x": 1, "y": 1}})"},
        {"a content width becomes hugging", false, dict({{"sizex", "content"}, {"hugx", false}}),
            R"({"flow": "top", "hugx": true, "hugy": true})",
            R"({"hugx": false, "hugy": false, "sizex": "content", "sizey": "content", "stretch": {"x": 1, "y": 1}})"},
        {"a fixed width, leaf", false, dict({{"sizex", cg(120)}}), R"({"flow": "top", "hugy": true, "sizex": 120.0})",
            R"({"hugx": false, "hugy": false, "sizex": 120.0, "sizey": "content", "stretch": {"x": 1, "y": 1}})"},
        {"a fixed width, container", true, dict({{"sizex", cg(120)}}), R"({"flow": "top", "hugy": true, "sizex": 120.0})",
            R"({"hugx": true, "hugy": true, "stretch": {"x": 1, "y": 1}})"},
        {"a none height stays a length", false, dict({{"sizey", "none"}}), R"({"flow": "top", "hugx": true, "sizey": "none"})",
            R"({"hugx": false, "hugy": false, "sizex": "content", "sizey": "none", "stretch": {"x": 1, "y": 1}})"},
        {"a stretch moves and stops the default hugging", false, dict({{"stretch", dict({{"x", integer(1)}})}}),
            R"({"flow": "top", "hugy": true, "stretch": {"x": 1}})",
            R"({"hugx": false, "hugy": false, "sizex": "content", "sizey": "content", "stretch": {"x": 1, "y": 1}})"},
        {"a zero stretch still hugs", true, dict({{"stretch", dict({{"x", integer(0)}, {"y", "1"}})}}),
            R"({"flow": "top", "hugx": true, "hugy": true, "stretch": {"x": 0, "y": "1"}})",
            R"({"hugx": true, "hugy": true, "stretch": {"x": 1, "y": 1}})"},
        {"its own flow, gap, insets and custom layout stay", true,
            dict({{"flow", "left"}, {"gap", dict({{"w", cg(4)}})}, {"insets", kMargins}, {"custom", true}}),
            R"({"flow": "top", "hugx": true, "hugy": true})",
            R"({"custom": true, "flow": "left", "gap": {"w": 4.0}, "hugx": true, "hugy": true, )"
            R"("insets": {"b": 0.0, "l": 4.0, "r": 4.0, "t": 0.0}, "stretch": {"x": 1, "y": 1}})"},
        {"placement keys and the baseline move", true,
            dict({{"baseline", true}, {"margins", kMargins}, {"anchored", true}, {"align", dict({{"x", cg(1)}})},
                {"hugx", false}, {"grow", cg(1)}}),
            R"({"align": {"x": 1.0}, "anchored": true, "baseline": true, "flow": "top", "grow": 1.0, "hugx": false, )"
            R"("hugy": true, "margins": {"b": 0.0, "l": 4.0, "r": 4.0, "t": 0.0}})",
            R"({"hugx": true, "hugy": true, "stretch": {"x": 1, "y": 1}})"},
        {"a layout that is not a dictionary", false, MarkupValue(Value(platform::foundation::Array{})),
            R"({"flow": "top", "hugx": true, "hugy": true})",
            R"({"hugx": false, "hugy": false, "sizex": "content", "sizey": "content", "stretch": {"x": 1, "y": 1}})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The title is there to show that an attribute outside the layout stays on the inner node.
        MarkupDictionary attributes{{"qxTitle", "Mute"}};
        if (row.flex)
            attributes.set("qxFlex", *row.flex);
        QXMarkupNode node = row.hasChildren ? parent(attributes) : leaf(attributes);
        QXMarkupNode wrapper = node.wrapped(QXClass("QXButtonView"), "onPress", {});
        EXPECT_EQ(wrapper.generatedNameStem, "onPress");
        EXPECT_EQ(flexText(wrapper), row.container);
        // An ASSERT, since the reference taken next would be invalid without a child.
        ASSERT_EQ(wrapper.children.size(), 1u);
        const QXMarkupNode& inner = wrapper.children[0];
        EXPECT_EQ(flexText(inner), row.wrapped);
        // Apart from its layout the node is passed on as it was, with its own name stem and
        // children; "onPress" names only the container.
        EXPECT_EQ(inner.generatedNameStem, node.generatedNameStem);
        EXPECT_EQ(inner.children, node.children);
        EXPECT_EQ(QXMarkupPrinter::valueText(*inner.attributes.find("qxTitle")), "\"Mute\"");
    }
}

TEST(QXMarkupNode, WrappingCarriesTheFontSizeUpUnlessTheFontIsLocked)
{
    struct Row {
        const char* name;
        MarkupDictionary attributes;
        // "absent" stands for a container without the key, which keeps that case apart from any
        // printed size.
        std::string fontSize;
    };
    // The size is looked for on the node and in its fore painter, but not in its back painter. It
    // is carried up as a CGFloat, so an integer 11 prints as 11.0. Only the Boolean true locks the
    // font: an integer 1 does not, and the size still goes up.
    const Row rows[] = {
        {"its own integer size, as a CGFloat", {{"qxFontSize", integer(11)}}, "11.0"},
        {"its fore painter's size", {{"qxForePainter", dict({{"qxFontSize", cg(9.5)}})}}, "9.5"},
        {"a locked font", {{"qxFontSize", cg(11)}, {"qxFontLocked", true}}, "absent"},
        {"a lock that is not the Boolean true", {{"qxFontSize", cg(11)}, {"qxFontLocked", integer(1)}}, "11.0"},
        {"an unlocked font", {{"qxFontSize", cg(11)}, {"qxFontLocked", false}}, "11.0"},
        {"no size", {{"qxBackPainter", dict({{"qxFontSize", cg(13)}})}}, "absent"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QXMarkupNode wrapper = leaf(row.attributes).wrapped(QXClass("QXButtonView"), "toggle", {});
        const MarkupValue* size = wrapper.attributes.find("qxFontSize");
        EXPECT_EQ(size ? QXMarkupPrinter::valueText(*size) : "absent", row.fontSize);
        // The lock itself stays on the inner node, also when it has stopped the size from being
        // carried up.
        EXPECT_EQ(wrapper.children.at(0).attributes.contains("qxFontLocked"), row.attributes.contains("qxFontLocked"));
    }
}

TEST(QXMarkupNode, WrappingReplacesTheCallersLayoutAndClass)
{
    // The layout and the class are meant to be lost: the width of 300 must not show up below, and
    // the class passed to wrapped() wins. The painter and the role have no counterpart there and
    // stay.
    MarkupDictionary callers{{"qxFlex", dict({{"sizex", cg(300)}})}, {"nsClass", Value(QXClass("QXDrawView"))},
        {"qxBackPainter", QXMarkupPainter::make({{"qxCornerRadius", cg(20)}})}, {"axRole", "button"}};
    QXMarkupNode wrapper = leaf().wrapped(QXClass("QXBuilderActionButtonView"), "onDoubleClick", callers);
    EXPECT_EQ(attributesText(wrapper),
        R"({"axRole": "button", "nsClass": @class(QXBuilderActionButtonView), "qxBackPainter": {"qxCornerRadius": 20.0}, )"
        R"("qxFlex": {"flow": "top", "hugx": true, "hugy": true}})");
}

TEST(QXMarkupNode, WrappingEmptyContentWrapsAnEmptyStackAsALeaf)
{
    // Content without any node still gives the container one child, an empty stack.
    QXMarkupNode wrapper = QXMarkupNode::wrappedContent(QXClass("QXDrawView"), "if", {}, [] {
        return std::vector<QXMarkupNode>{};
    });
    ASSERT_EQ(wrapper.children.size(), 1u);
    EXPECT_EQ(wrapper.children[0].generatedNameStem, "group");
    // With no children the stack is treated as a leaf, so it gets "content" sizes and no hugging,
    // while its own flow and gap stay.
    EXPECT_EQ(flexText(wrapper.children[0]),
        R"({"flow": "top", "gap": {"h": 0.0}, "hugx": false, "hugy": false, "sizex": "content", "sizey": "content", )"
        R"("stretch": {"x": 1, "y": 1}})");
}

TEST(QXMarkupNode, FramingKeepsTheOwnLayoutAndAnchorsTheNode)
{
    using Position = QXMarkupAlignment::Position;
    struct Row {
        const char* name;
        QXMarkupAlignment alignment;
        std::optional<MarkupValue> flex;
        std::string container;
        std::string framed;
    };
    // Start, centre and end become -1, 0 and 1, so {Start, End} prints as x -1 and y 1. Unlike
    // wrapping, framing leaves the baseline on the node, gives it a stretch of 0 and no sizes, and
    // lets a moved stretch of 1 stand beside hugging on the same axis. In the last row the node's
    // own "align" goes to the container, and the one from the frame's alignment takes its place
    // inside.
    const Row rows[] = {
        {"no layout, centred", QXMarkupAlignment::centre(), std::nullopt, R"({"flow": "top", "hugx": true, "hugy": true})",
            R"({"align": {"x": 0.0, "y": 0.0}, "anchored": true, "stretch": {"x": 0, "y": 0}})"},
        {"start and end, a baseline kept and hugging moved", {Position::Start, Position::End},
            dict({{"baseline", true}, {"flow", "left"}, {"sizex", cg(30)}, {"hugx", false}, {"margins", kMargins}}),
            R"({"flow": "top", "hugx": false, "hugy": true, "margins": {"b": 0.0, "l": 4.0, "r": 4.0, "t": 0.0}, )"
            R"("sizex": 30.0})",
            R"({"align": {"x": -1.0, "y": 1.0}, "anchored": true, "baseline": true, "flow": "left", )"
            R"("stretch": {"x": 0, "y": 0}})"},
        {"a stretch moves without stopping the hugging", {Position::End, Position::Start},
            dict({{"stretch", dict({{"x", integer(1)}})}, {"align", dict({{"x", cg(-1)}})}}),
            R"({"align": {"x": -1.0}, "flow": "top", "hugx": true, "hugy": true, "stretch": {"x": 1}})",
            R"({"align": {"x": 1.0, "y": -1.0}, "anchored": true, "stretch": {"x": 0, "y": 0}})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The font size is there to be missed: the container's full text below has no
        // "qxFontSize", although wrapping would have carried it up.
        MarkupDictionary attributes{{"qxFontSize", cg(13)}};
        if (row.flex)
            attributes.set("qxFlex", *row.flex);
        QXMarkupNode framed = leaf(attributes).frame(row.alignment);
        EXPECT_EQ(framed.generatedNameStem, "frame");
        // A frame carries no font size: only a wrapper stands in for the node's text.
        EXPECT_EQ(attributesText(framed), R"({"nsClass": @class(QXDrawView), "qxFlex": )" + row.container + "}");
        ASSERT_EQ(framed.children.size(), 1u);
        EXPECT_EQ(flexText(framed.children[0]), row.framed);
    }
}

TEST(QXMarkupNode, OffsetsAPopUpMenuButNotAPullDownOne)
{
    struct Row {
        const char* name;
        // An empty offset counts as zero on both axes, as the first two rows show.
        std::optional<CGPoint> offset;
        bool pullsDown;
        std::string printed;
    };
    // A pop-up menu is shifted by -16 and -12 on top of the given offset: 4 and 2 become 4 - 16 =
    // -12 and 2 - 12 = -10. A pull-down menu keeps the 4 and 2 as they are.
    const Row rows[] = {
        {"no offset, pop-up", std::nullopt, false, R"({"x": -16.0, "y": -12.0})"},
        {"no offset, pull-down", std::nullopt, true, R"({"x": 0.0, "y": 0.0})"},
        {"an offset, pop-up", CGPoint{4, 2}, false, R"({"x": -12.0, "y": -10.0})"},
        {"an offset, pull-down", CGPoint{4, 2}, true, R"({"x": 4.0, "y": 2.0})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(QXMarkupPrinter::dictionaryText(QXMarkupNode::popupMenuOffset(row.offset, row.pullsDown)), row.printed);
    }
}
