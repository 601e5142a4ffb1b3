// QXMarkupPaddingTests: where padding goes, how it accumulates, and the edge edits.
#include "QXMarkupNode.h"

#include <functional>

#include <gtest/gtest.h>

#include "MarkupTesting.h"

using namespace markup_testing;

// Padding has two possible targets: insets for a container without a back painter, margins for a
// leaf or for a container that has one. The arguments run leading, top, trailing, bottom,
// horizontal, vertical, and the last two are added to both edges of their axis.
TEST(QXMarkupNode, PadsIntoInsetsOrMarginsAndAddsUp)
{
    // Only the presence of the qxBackPainter key matters for choosing the target; the corner
    // radius just gives the painter some content.
    const MarkupValue backPainter = dict({{"qxCornerRadius", cg(4)}});
    using Edit = std::function<QXMarkupNode(const QXMarkupNode&)>;
    struct Row {
        const char* name;
        QXMarkupNode node;
        Edit edit;
        // The text shows number types as well as values: an integer prints as 4, a CGFloat as 4.0.
        // "absent" stands for a node with no layout at all.
        std::string after;
    };
    // Old and new amounts are summed edge by edge. With l at 4, padding(10, 0, 0, 8, 0, 0) gives l
    // 4 + 10 = 14 and b 8, and all four edges are written as CGFloats. When every sum to add is
    // zero, as in 10 - 10 on both sides, nothing is written and l stays the integer 4. A stored
    // true counts as 1, so t becomes 1 + 1 = 2, while "wide" counts as 0 and the unknown key z is
    // dropped.
    const Row rows[] = {
        {"nothing to add leaves even a missing layout missing", leaf(),
            [](const QXMarkupNode& n) { return n.paddingUniform(0); }, "absent"},
        {"amounts that cancel change nothing", parentWithFlex(dict({{"insets", dict({{"l", integer(4)}})}})),
            [](const QXMarkupNode& n) { return n.padding(10, 0, 10, 0, -10, 0); }, R"({"insets": {"l": 4}})"},
        // The horizontal amount reaches the trailing edge as well, so a leading amount alone does not cancel it.
        {"a horizontal amount cancels one edge only", leaf(),
            [](const QXMarkupNode& n) { return n.padding(10, 0, 0, 0, -10, 0); },
            R"({"margins": {"b": 0.0, "l": 0.0, "r": -10.0, "t": 0.0}})"},
        {"a container without a back painter: insets", parent(),
            [](const QXMarkupNode& n) { return n.paddingUniform(8); },
            R"({"insets": {"b": 8.0, "l": 8.0, "r": 8.0, "t": 8.0}})"},
        {"a leaf: margins", leaf(), [](const QXMarkupNode& n) { return n.paddingUniform(8); },
            R"({"margins": {"b": 8.0, "l": 8.0, "r": 8.0, "t": 8.0}})"},
        {"a container with a back painter: margins", parent({{"qxBackPainter", backPainter}}),
            [](const QXMarkupNode& n) { return n.paddingUniform(8); },
            R"({"margins": {"b": 8.0, "l": 8.0, "r": 8.0, "t": 8.0}})"},
        {"edges add to what is there", parentWithFlex(dict({{"insets", dict({{"l", integer(4)}})}})),
            [](const QXMarkupNode& n) { return n.padding(10, 0, 0, 8, 0, 0); },
            R"({"insets": {"b": 8.0, "l": 14.0, "r": 0.0, "t": 0.0}})"},
        {"a horizontal amount goes to both sides", parent(),
            [](const QXMarkupNode& n) { return n.padding(0, 0, 0, 0, 5, 0); },
            R"({"insets": {"b": 0.0, "l": 5.0, "r": 5.0, "t": 0.0}})"},
        {"negative amounts are not clamped", leaf(), [](const QXMarkupNode& n) { return n.padding(0, 0, 0, 0, -20, 0); },
            R"({"margins": {"b": 0.0, "l": -20.0, "r": -20.0, "t": 0.0}})"},
        {"leading padding twice", parent(), [](const QXMarkupNode& n) { return n.paddingLeading(14).paddingLeading(14); },
            R"({"insets": {"b": 0.0, "l": 28.0, "r": 0.0, "t": 0.0}})"},
        {"a vertical amount beside an edge", leaf(), [](const QXMarkupNode& n) { return n.padding(0, 1, 0, 0, 0, 2.5); },
            R"({"margins": {"b": 2.5, "l": 0.0, "r": 0.0, "t": 3.5}})"},
        {"components that are not numbers count 0",
            leafWithFlex(dict({{"margins", dict({{"l", "wide"}, {"t", true}, {"z", cg(9)}})}})),
            [](const QXMarkupNode& n) { return n.paddingUniform(1); },
            R"({"margins": {"b": 1.0, "l": 1.0, "r": 1.0, "t": 2.0}})"},
        {"a layout that is not a dictionary is replaced", leafWithFlex("tight"),
            [](const QXMarkupNode& n) { return n.paddingLeading(3); },
            R"({"margins": {"b": 0.0, "l": 3.0, "r": 0.0, "t": 0.0}})"},
        // The target is chosen when padding is applied: a back painter added later moves nothing.
        {"padding before and after a back painter is split", parent(),
            [&](const QXMarkupNode& n) {
                // The 2 goes to insets because no back painter is there yet, and the 3 goes to
                // margins once the key exists. The two are never summed into 5.
                return n.paddingUniform(2).attribute("qxBackPainter", backPainter).paddingUniform(3);
            },
            R"({"insets": {"b": 2.0, "l": 2.0, "r": 2.0, "t": 2.0}, "margins": {"b": 3.0, "l": 3.0, "r": 3.0, "t": 3.0}})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The edit returns a new node and leaves the row's node as it was, which lets the children
        // be compared afterwards.
        QXMarkupNode after = row.edit(row.node);
        EXPECT_EQ(flexText(after), row.after);
        // Padding changes the layout only; it does not wrap the node or add a child.
        EXPECT_EQ(after.children, row.node.children);
    }
}

// These helpers work directly on a layout dictionary and take the edges in the order left, top,
// right, bottom. The caller picks insets or margins, so no back painter is consulted.
TEST(QXMarkupNode, EdgeEditsWriteAllFourEdges)
{
    struct Row {
        const char* name;
        MarkupDictionary flex;
        std::function<void(MarkupDictionary&)> edit;
        std::string after;
    };
    // Unlike padding on a node, addEdges writes even when all amounts are zero: the integer 5
    // under margins gives way to four zeros. With l at 4, adding 2 gives 6, and z is lost because
    // the edges are rebuilt from the four known keys. The text "2" counts as 0, so t ends as 2 and
    // not 4.
    const Row rows[] = {
        {"insets over a text component", {{"insets", dict({{"t", "2"}, {"l", cg(0)}})}},
            [](MarkupDictionary& f) { QXMarkupNode::insets(f, 1, 2, 3, 4); },
            R"({"insets": {"b": 4.0, "l": 1.0, "r": 3.0, "t": 2.0}})"},
        {"margins beside insets", {{"insets", dict({{"l", cg(1)}})}},
            [](MarkupDictionary& f) { QXMarkupNode::margins(f, 0, -4, 0, -4); },
            R"({"insets": {"l": 1.0}, "margins": {"b": -4.0, "l": 0.0, "r": 0.0, "t": -4.0}})"},
        {"other keys of the edges are dropped", {{"insets", dict({{"l", integer(4)}, {"z", integer(9)}})}},
            [](MarkupDictionary& f) { QXMarkupNode::addEdges(f, "insets", 2, 0, 0, 0); },
            R"({"insets": {"b": 0.0, "l": 6.0, "r": 0.0, "t": 0.0}})"},
        {"edges that are not a dictionary", {{"margins", integer(5)}},
            [](MarkupDictionary& f) { QXMarkupNode::addEdges(f, "margins", 0, 0, 0, 0); },
            R"({"margins": {"b": 0.0, "l": 0.0, "r": 0.0, "t": 0.0}})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The edit changes its argument in place and the row is const, so it gets a copy.
        MarkupDictionary flex = row.flex;
        row.edit(flex);
        EXPECT_EQ(QXMarkupPrinter::dictionaryText(flex), row.after);
    }
}
