// QXMarkupScrollTests: scroll views over a list or a flex document, the stacks the document takes over, overlay
// scrollers, and where the scrollers run.
#include "QXMarkupNode.h"

#include <gtest/gtest.h>

#include "MarkupTesting.h"
#include "PrimitivesTesting.h"
#include "QXMarkupColor.h"
#include "QXMarkupFont.h"
#include "QXMarkupNodeValue.h"

using namespace markup_testing;
using platform::foundation::Value;

namespace {

// Builds a scroll view from a ready list. The block borrows the list by reference, which holds
// just as long as this call, so it has to be run before scroll returns.
QXMarkupNode scrolled(QXMarkupAxis axes, bool overlayScrollers, std::vector<QXMarkupNode> content)
{
    return QXMarkupNode::scroll(axes, overlayScrollers, [&] { return content; });
}

// Finds the document node that a scroll view holds as a value under a key, not among its children.
// The reference can point into the scroll view, so a caller that passes a temporary must copy the
// result within the same expression, as the tests do.
const QXMarkupNode& documentOf(const QXMarkupNode& scroll)
{
    const Value* held = scroll.attributes.find("qxDocumentView");
    const QXMarkupNode* document = held ? QXMarkupNodeValue::nodeIn(*held) : nullptr;
    // Stands in when there is no document, so a missing one fails the comparisons instead of
    // dereferencing null. It is static because a reference to it is returned.
    static const QXMarkupNode none{{}, {}, "none"};
    return document ? *document : none;
}

// A stack as the stack builders leave one, with the keys a document takes over and those it drops.
QXMarkupNode stackFlowing(const char* flow)
{
    // Flow, gap, painter, text style and font are keys the document takes over; the view name and
    // the accessibility title are dropped. "hugy" is false so that a test can see it being
    // overruled. The children are the same for each flow, which lets rows share one expected list.
    return QXMarkupNode{{{"nsClass", cls("QXDrawView")},
                            {"qxFlex", dict({{"flow", Value(flow)}, {"gap", dict({{"h", cg(6)}})}, {"hugy", false}})},
                            {"qxBackPainter", dict({{"nsClass", cls("QXPainter")}})},
                            {"qxForegroundStyle", Value("secondary")}, {"qxFont", Value("caption")},
                            {"qxViewName", Value("sources")}, {"axTitle", Value("Sources")}},
        {leaf({}, "first"), leaf({}, "second")}, "vstack"};
}

} // namespace

// The layout follows from the axes: scrolling along y gives a stretch on x, and scrolling along x
// one on y.
TEST(QXMarkupScroll, StretchesAcrossTheAxesItScrollsAlong)
{
    struct Row {
        const char* name;
        QXMarkupAxis axes;
        const char* flex;
    };
    // Both axes give both stretches. An empty set of axes still writes the "stretch" dictionary,
    // with nothing in it.
    const Row rows[] = {
        {"up and down", QXMarkupAxis::y, R"({"grow": 1, "stretch": {"x": 1}})"},
        {"sideways", QXMarkupAxis::x, R"({"grow": 1, "stretch": {"y": 1}})"},
        {"both ways", QXMarkupAxis::both, R"({"grow": 1, "stretch": {"x": 1, "y": 1}})"},
        {"neither way", QXMarkupAxis(), R"({"grow": 1, "stretch": {}})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QXMarkupNode scroll = scrolled(row.axes, false, {leaf()});
        EXPECT_EQ(flexText(scroll), row.flex);
        EXPECT_EQ(keyText(scroll, "nsClass"), "@class(TNQXScrollView)");
        EXPECT_EQ(scroll.generatedNameStem, "scroll");
        // The content is held as the document, so a child here would mean that it was added twice.
        EXPECT_TRUE(scroll.children.empty());
    }
}

// A lone list becomes the document itself, with no flex document around it.
TEST(QXMarkupScroll, TakesOneListNodeAsTheDocumentAsItCame)
{
    const QXMarkupNode list = leaf({{"nsClass", cls("TNQXSourceListView")}, {"qxItemHeight", cg(40)}}, "list");
    // Whole nodes are compared, so the item height and the name have to come through unchanged.
    EXPECT_EQ(documentOf(scrolled(QXMarkupAxis::y, true, {list})), list);
    // A list among other nodes is content like any other.
    const QXMarkupNode document = documentOf(scrolled(QXMarkupAxis::y, true, {list, leaf()}));
    EXPECT_EQ(keyText(document, "nsClass"), "@class(QXFlexDocumentView)");
    // Next to another node the list is wrapped like other content and keeps its place in the
    // order.
    EXPECT_EQ(document.children, (std::vector<QXMarkupNode>{list, leaf()}));
}

// A single stack with children that flows "top" or "left" is merged into the document: its
// children become the document's children. Other content is kept whole as children of a document
// that flows from the top.
TEST(QXMarkupScroll, AFlexDocumentTakesOverASingleStackAndHoldsAnyOtherContentWhole)
{
    const QXMarkupNode vertical = stackFlowing("top");
    // Has the same attributes as the vertical stack, so the lack of children is the one thing that
    // can change the outcome.
    const QXMarkupNode childless{vertical.attributes, {}, "vstack"};
    const QXMarkupNode grid = stackFlowing("grid");
    const QXMarkupNode unflexed = parent({{"qxViewName", Value("plain")}});
    const QXMarkupNode bare = parent();
    struct Row {
        const char* name;
        std::vector<QXMarkupNode> content;
        std::string attributes;
        std::vector<QXMarkupNode> children;
    };
    // Template for a document that took over a stack, with "%" where the flow goes. "hugy" is true
    // although the stack said false, and the gap comes along.
    const std::string taken = R"({"nsClass": @class(QXFlexDocumentView), "qxBackPainter": {"nsClass": @class(QXPainter)}, )"
                              R"("qxFitWidth": true, "qxFlex": {"flow": "%", "gap": {"h": 6.0}, "hugy": true, )"
                              R"("stretch": {"x": 1}}, "qxFont": "caption", "qxForegroundStyle": "secondary"})";
    // The layout of a document that took nothing over. A stack's font, painter and gap do not
    // appear here, since they stay on the stack inside.
    const std::string whole
        = R"({"nsClass": @class(QXFlexDocumentView), "qxFitWidth": true, "qxFlex": {"flow": "top", "hugy": true, )"
          R"("stretch": {"x": 1}}})";
    // Fills the flow into a copy of the template, so "left" gives "flow": "left" and the template
    // can be used again.
    auto flowing = [&](const char* flow) {
        std::string text = taken;
        text.replace(text.find('%'), 1, flow);
        return text;
    };
    // The horizontal row can expect the vertical stack's children because the helper builds the
    // same two for each flow. The last row shows that no content still gives a document, an empty
    // one.
    const Row rows[] = {
        {"a vertical stack", {vertical}, flowing("top"), vertical.children},
        {"a horizontal stack", {stackFlowing("left")}, flowing("left"), vertical.children},
        {"a stack without children", {childless}, whole, {childless}},
        {"another flow", {grid}, whole, {grid}},
        {"no layout of its own", {unflexed}, whole, {unflexed}},
        {"no attributes at all", {bare}, whole, {bare}},
        {"several nodes", {vertical, leaf()}, whole, {vertical, leaf()}},
        {"no nodes", {}, whole, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QXMarkupNode document = documentOf(scrolled(QXMarkupAxis::y, false, row.content));
        EXPECT_EQ(attributesText(document), row.attributes);
        EXPECT_EQ(document.children, row.children);
        EXPECT_EQ(document.generatedNameStem, "document");
    }
}

// The document's hugging along the scrolled axis decides over what the stack asked for, while the
// fit key names the other axis.
TEST(QXMarkupScroll, TheDocumentFitsTheAxisItDoesNotScrollAlongOverTheStacksHugging)
{
    // Both hugs are false, so a true in the result must come from the document and not from the
    // stack.
    const QXMarkupNode hugging = QXMarkupNode{{{"qxFlex", dict({{"flow", Value("left")}, {"hugx", false}, {"hugy", false}})}},
        {leaf()}, "hstack"};
    struct Row {
        const char* name;
        QXMarkupAxis axes;
        const char* flex;
        const char* fitWidth;
        const char* fitHeight;
    };
    // Scrolling along y turns "hugy" to true and fits the width; scrolling along x turns "hugx" to
    // true and fits the height. With both axes neither hug is changed and neither fit key is
    // written. An extra bit in the axes is ignored: 2 with 4 gives the same result as y alone.
    const Row rows[] = {
        {"up and down", QXMarkupAxis::y, R"({"flow": "left", "hugx": false, "hugy": true, "stretch": {"x": 1}})", "true",
            "absent"},
        {"sideways", QXMarkupAxis::x, R"({"flow": "left", "hugx": true, "hugy": false, "stretch": {"x": 1}})", "absent",
            "true"},
        {"both ways", QXMarkupAxis::both, R"({"flow": "left", "hugx": false, "hugy": false, "stretch": {"x": 1}})",
            "absent", "absent"},
        {"bits beyond the axes", QXMarkupAxis(2 | 4), R"({"flow": "left", "hugx": false, "hugy": true, "stretch": {"x": 1}})",
            "true", "absent"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QXMarkupNode document = documentOf(scrolled(row.axes, false, {hugging}));
        EXPECT_EQ(flexText(document), row.flex);
        EXPECT_EQ(keyText(document, "qxFitWidth"), row.fitWidth);
        EXPECT_EQ(keyText(document, "qxFitHeight"), row.fitHeight);
    }
}

// Scrollers are stored already compiled, one for each axis that is scrolled along, and the view's
// own scrollers are then given no width.
TEST(QXMarkupScroll, OverlayScrollersAreCompiledAsRootsAndTheHorizontalOneIsNamed)
{
    // The two texts differ in the view name alone, which is how a vertical scroller is told from a
    // horizontal one.
    const char* vertical = R"({"nsClass": @class(TNOverlayScroller), "qxViewName": "_qxswift_scrollbar_root"})";
    const char* horizontal = R"({"nsClass": @class(TNOverlayScroller), "qxViewName": "_qxswift_hscrollbar"})";
    struct Row {
        const char* name;
        QXMarkupAxis axes;
        bool overlay;
        const char* autohides;
        const char* width;
        const char* vScroller;
        const char* hScroller;
    };
    // Without overlay scrollers the view hides its own ones automatically, and the width key is
    // left out, not set to zero.
    const Row rows[] = {
        {"up and down", QXMarkupAxis::y, true, "false", "0", vertical, "absent"},
        {"sideways", QXMarkupAxis::x, true, "false", "0", "absent", horizontal},
        {"both ways", QXMarkupAxis::both, true, "false", "0", vertical, horizontal},
        {"the view's own scrollers", QXMarkupAxis::both, false, "true", "absent", "absent", "absent"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QXMarkupNode scroll = scrolled(row.axes, row.overlay, {leaf()});
        EXPECT_EQ(keyText(scroll, "qxAutohidesScrollers"), row.autohides);
        EXPECT_EQ(keyText(scroll, "qxScrollbarWidth"), row.width);
        EXPECT_EQ(keyText(scroll, "qxVScrollbar"), row.vScroller);
        EXPECT_EQ(keyText(scroll, "qxHScrollbar"), row.hScroller);
    }
    // Compiling the scroll view leaves the compiled scrollers as they are, under no path of its own.
    const MarkupDictionary compiled = scrolled(QXMarkupAxis::y, true, {leaf()}).compileInfo({3, 1}, std::nullopt, std::nullopt);
    // The scroll view is compiled at path 3, 1, yet the scroller's view name equals the one from
    // before compiling.
    EXPECT_EQ(QXMarkupPrinter::valueText(*compiled.find("qxVScrollbar")), vertical);
}

// The amount is written to the chosen edges and merged into the insets that were there, provided
// those can be read as amounts.
TEST(QXMarkupScroll, ScrollIndicatorInsetsSetTheEdgesOfTheSetAndKeepTheOthers)
{
    using Edge = QXMarkupEdgeSet;
    struct Row {
        const char* name;
        MarkupDictionary attributes;
        QXMarkupEdgeSet edges;
        const char* insets;
    };
    // Kept edges are rewritten as CGFloat, so an integer 2 comes back as 2.0. If one edge is not
    // an amount, the whole old dictionary is given up: the bottom inset of 1 is lost along with
    // the text at the top. In the last row bit 8 selects the right edge and bit 16 nothing.
    const Row rows[] = {
        {"the bottom alone", {}, Edge::bottom, R"({"b": 10.0})"},
        {"top and bottom", {}, Edge::top | Edge::bottom, R"({"b": 10.0, "t": 10.0})"},
        {"every edge", {}, Edge::all, R"({"b": 10.0, "l": 10.0, "r": 10.0, "t": 10.0})"},
        {"the last amount wins, other edges kept", {{"qxScrollIndicatorInsets", dict({{"t", cg(40)}, {"l", integer(2)}})}},
            Edge::top, R"({"l": 2.0, "t": 10.0})"},
        {"an empty set still writes what was there", {{"qxScrollIndicatorInsets", dict({{"r", cg(3)}})}}, Edge(),
            R"({"r": 3.0})"},
        {"an empty set on nothing", {}, Edge(), "{}"},
        {"a value of another kind starts afresh", {{"qxScrollIndicatorInsets", Value("10")}}, Edge::leading,
            R"({"l": 10.0})"},
        {"an edge that is no amount starts afresh", {{"qxScrollIndicatorInsets", dict({{"t", Value("x")}, {"b", cg(1)}})}},
            Edge::leading, R"({"l": 10.0})"},
        {"bits beyond the edges select nothing", {}, Edge(16 | 8), R"({"r": 10.0})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The extra key is there to show that changing the insets leaves other attributes alone.
        const QXMarkupNode node = leaf(row.attributes, "scroll").attribute("qxViewName", Value("kept"));
        const QXMarkupNode inset = node.scrollIndicatorInsets(row.edges, 10);
        EXPECT_EQ(keyText(inset, "qxScrollIndicatorInsets"), row.insets);
        EXPECT_EQ(keyText(inset, "qxViewName"), R"("kept")");
    }
    // Two calls for different edges meet in one dictionary.
    EXPECT_EQ(keyText(leaf().scrollIndicatorInsets(Edge::top, 10).scrollIndicatorInsets(Edge::bottom, 4),
                  "qxScrollIndicatorInsets"),
        R"({"b": 4.0, "t": 10.0})");
}
