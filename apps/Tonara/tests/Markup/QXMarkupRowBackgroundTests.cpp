// QXMarkupRowBackgroundTests: how a row and its background layers share the row's layout.
#include "QXMarkupNode.h"

#include <gtest/gtest.h>

#include "MarkupTesting.h"

using namespace markup_testing;
using platform::foundation::Value;

namespace {

// Wraps a fixed list of nodes as a content block, the form the builder takes.
QXMarkupContent yielding(std::vector<QXMarkupNode> nodes)
{
    // The list is captured by copy because the parameter ends with this call, while the block is
    // run later.
    return [nodes] { return nodes; };
}

} // namespace

// Layout that concerns the surroundings goes to the new container, and the node inside is set to
// fill it. Keys that arrange the node's own content stay with the node.
TEST(QXMarkupNode, ARowBackgroundMovesTheOuterLayoutToItsContainer)
{
    struct Row {
        const char* name;
        // Empty means that the node is built without a layout dictionary.
        std::optional<MarkupValue> flex;
        std::string container;
        std::string node;
    };
    // A numeric length of zero or more moves out and leaves "none", so a width of 200 is held by
    // the container alone. "content" and -1 move without leaving anything. The inner stretch on x
    // is 1, except when "hugx" is the Boolean true and no stretch on x is given: then it is 0. An
    // integer 1 for "hugx" is copied but does not count as hugging.
    const Row rows[] = {
        {"no layout", std::nullopt, R"({"flow": "top"})", R"({"hugx": true, "hugy": true, "stretch": {"x": 1, "y": 1}})"},
        {"a numeric width becomes none", dict({{"sizex", cg(200)}}), R"({"flow": "top", "sizex": 200.0})",
            R"({"hugx": true, "hugy": true, "sizex": "none", "stretch": {"x": 1, "y": 1}})"},
        {"a zero height counts as a length", dict({{"sizey", integer(0)}}), R"({"flow": "top", "sizey": 0})",
            R"({"hugx": true, "hugy": true, "sizey": "none", "stretch": {"x": 1, "y": 1}})"},
        {"a content width moves and leaves none", dict({{"sizex", "content"}, {"sizey", cg(-1)}}),
            R"({"flow": "top", "sizex": "content", "sizey": -1.0})",
            R"({"hugx": true, "hugy": true, "stretch": {"x": 1, "y": 1}})"},
        {"hugging without stretching keeps to the content", dict({{"hugx", true}}), R"({"flow": "top", "hugx": true})",
            R"({"hugx": true, "hugy": true, "stretch": {"x": 0, "y": 1}})"},
        {"hugging and stretching fills", dict({{"hugx", true}, {"stretch", dict({{"x", integer(1)}})}}),
            R"({"flow": "top", "hugx": true, "stretch": {"x": 1}})",
            R"({"hugx": true, "hugy": true, "stretch": {"x": 1, "y": 1}})"},
        {"a hug that is not the Boolean true does not count", dict({{"hugx", integer(1)}, {"hugy", false}}),
            R"({"flow": "top", "hugx": 1, "hugy": false})", R"({"hugx": true, "hugy": true, "stretch": {"x": 1, "y": 1}})"},
        {"margins move, insets stay",
            dict({{"margins", dict({{"l", cg(4)}})}, {"insets", dict({{"t", cg(2)}})}, {"anchored", true}}),
            R"({"anchored": true, "flow": "top", "margins": {"l": 4.0}})",
            R"({"hugx": true, "hugy": true, "insets": {"t": 2.0}, "stretch": {"x": 1, "y": 1}})"},
        {"own flow and baseline stay; the container flows top", dict({{"flow", "left"}, {"baseline", true}, {"gap", cg(3)}}),
            R"({"flow": "top"})",
            R"({"baseline": true, "flow": "left", "gap": 3.0, "hugx": true, "hugy": true, "stretch": {"x": 1, "y": 1}})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QXMarkupNode node = row.flex ? parentWithFlex(*row.flex, "row") : parent({}, "row");
        // The empty block adds no layers, so the rows look at the split of the layout by itself.
        const QXMarkupNode background = node.rowBackground(yielding({}));
        EXPECT_EQ(background.generatedNameStem, "background");
        EXPECT_EQ(QXMarkupPrinter::valueText(*background.attributes.find("nsClass")), "@class(QXDrawView)");
        EXPECT_EQ(flexText(background), row.container);
        ASSERT_EQ(background.children.size(), 1u) << "an empty block leaves the node alone inside";
        const QXMarkupNode& inside = background.children.front();
        EXPECT_EQ(flexText(inside), row.node);
        // The node's own children are untouched, since just its layout is rewritten.
        EXPECT_EQ(inside.children, node.children);
        EXPECT_EQ(inside.generatedNameStem, "row");
    }
}

// Layers precede the row among the children, in the order the block gives them, and each is
// anchored and stretched over the container.
TEST(QXMarkupNode, BackgroundLayersComeFirstInBlockOrderWithTheirOwnLayoutKeysOnly)
{
    // Each key meets a different fate: the flow and the custom key are kept, the margins are
    // dropped, and the width of 30 is replaced by "none".
    const QXMarkupNode material = leafWithFlex(
        dict({{"flow", "left"}, {"margins", dict({{"l", cg(1)}})}, {"sizex", cg(30)}, {"custom", true}}), "material");
    // Has no layout at all, so the layer's layout is written from nothing and its other key must
    // survive.
    const QXMarkupNode clickArea = leaf({{"qxCanMoveWindow", true}}, "view");
    const QXMarkupNode row = parentWithFlex(dict({{"sizey", cg(24)}}), "row");
    const QXMarkupNode background = row.rowBackground(yielding({material, clickArea}));
    ASSERT_EQ(background.children.size(), 3u);
    EXPECT_EQ(background.children[0].generatedNameStem, "material");
    EXPECT_EQ(flexText(background.children[0]),
        R"({"anchored": true, "custom": true, "flow": "left", "sizex": "none", "sizey": "none", "stretch": {"x": 1, "y": 1}})");
    EXPECT_EQ(attributesText(background.children[1]),
        R"({"qxCanMoveWindow": true, "qxFlex": {"anchored": true, "sizex": "none", "sizey": "none", "stretch": {"x": 1, "y": 1}}})");
    EXPECT_EQ(background.children[2].generatedNameStem, "row");
    // The container's height of 24 comes from the row. The layer's width of 30 does not reach it.
    EXPECT_EQ(flexText(background), R"({"flow": "top", "sizey": 24.0})");
}
