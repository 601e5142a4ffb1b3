// MenuMarkupAdaptationTests: the markup of a menu row adapted: the track fill replaced only on an exact match, the
// highlighted variants of the fore and text painters, tool tips moved to help, and the root made resizable.
#include "MenuMarkupAdaptation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Foundation/Array.h"

using platform::foundation::Array;

namespace {

// Called with empty attributes it makes a bare wrapper, which the tests use to place the node
// under test one level down and so check that an adaptation reaches children.
QXMarkupNode nodeWith(MarkupDictionary attributes, std::vector<QXMarkupNode> children = {})
{
    QXMarkupNode node;
    node.attributes = std::move(attributes);
    node.children = std::move(children);
    return node;
}

MarkupDictionary painter(const QXMarkupNode& node, const char* key)
{
    return markupDictionary(node.attributes, key);
}

// The alpha and the scaling flag are both part of the colour's info, and the adaptation compares
// that value as a whole. The tests vary the alpha: 50 is the standard fill, 60 is not.
QXMarkupColor fill(double alpha, bool scales)
{
    QXMarkupColor colour = QXMarkupColor::catalog("rowControlFill", alpha);
    colour.alphaScalesTemplate = scales;
    return colour;
}

} // namespace

TEST(MenuMarkupAdaptation, OnlyTheExactStandardTrackFillIsLightened)
{
    struct Case {
        const char* name;
        MarkupValue fillColor;
        bool replaced;
    };
    // A different alpha is enough to keep a fill, and so is the colour's bare name in place of its
    // info dictionary. A fill chosen for one row is therefore left as it was given.
    const Case cases[] = {
        {"the standard fill", fill(50, false).info(), true},
        {"another alpha", fill(60, false).info(), false},
        {"a string", MarkupValue("rowControlFill"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The "w" entry has nothing to do with the fill. It shows that the fill is replaced inside
        // the existing painter and the painter is not rebuilt.
        const QXMarkupNode child = nodeWith({{"qxTrackPainter", MarkupDictionary {{"qxFillColor", c.fillColor}, {"w", 3}}}});
        const QXMarkupNode adapted = adaptingTrackFillForMenu(nodeWith({}, {child}));
        const MarkupDictionary track = painter(adapted.children.at(0), "qxTrackPainter");
        EXPECT_EQ(*track.find("qxFillColor"), c.replaced ? MarkupValue(menuTrackFill().info()) : c.fillColor);
        EXPECT_EQ(*track.find("w"), MarkupValue(3)) << "the painter's other keys stay";
    }
}

TEST(MenuMarkupAdaptation, ForeAndTextPaintersInTheContentColourGetHighlightedVariants)
{
    const MarkupValue content(QXMarkupColor::content().info());
    const MarkupValue highlighted(menuHighlightContentColor().info());
    // Any colour other than the content colour would do: it serves as a font colour that gets no
    // variant and as a variant's own colour that must not be overwritten.
    const MarkupValue kept(QXMarkupColor::catalog("label").info());
    struct Case {
        const char* name;
        const char* key;
        MarkupDictionary painter;
        MarkupDictionary expectedVariant;   // Empty: no variant written.
    };
    // The variant repeats the form of the value it answers: an info dictionary gets an info
    // dictionary, the text "content" gets the text "menuHighlightContent". The two symbol colours
    // "label" and "content" become a list with one entry, the highlighted colour. A list holding
    // the number 3 is not all strings and gets no variant.
    const Case cases[] = {
        {"a content font colour", "qxForePainter", {{"qxFontColor", content}}, {{"qxFontColor", highlighted}}},
        {"the text painter too", "qxTextPainter", {{"qxFontColor", content}}, {{"qxFontColor", highlighted}}},
        {"another painter is left", "qxBackPainter", {{"qxFontColor", content}}, {}},
        {"a variant's own colour kept", "qxForePainter",
            {{"qxFontColor", content}, {"menuHighlighted", MarkupDictionary {{"qxFontColor", kept}}}}, {{"qxFontColor", kept}}},
        {"another font colour", "qxForePainter", {{"qxFontColor", kept}}, {}},
        {"symbol colours holding content", "qxForePainter",
            {{"qxSymbolColors", Array {MarkupValue("label"), MarkupValue("content")}}},
            {{"qxSymbolColors", Array {MarkupValue("menuHighlightContent")}}}},
        {"symbol colours that are not all strings", "qxForePainter",
            {{"qxSymbolColors", Array {MarkupValue("content"), MarkupValue(3)}}}, {}},
        {"a tint as a content colour", "qxForePainter", {{"qxTintColor", content}}, {{"qxTintColor", highlighted}}},
        {"a tint as the text content", "qxForePainter", {{"qxTintColor", "content"}},
            {{"qxTintColor", "menuHighlightContent"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QXMarkupNode adapted = addingMenuHighlightVariants(nodeWith({}, {nodeWith({{c.key, c.painter}})}));
        const MarkupDictionary result = painter(adapted.children.at(0), c.key);
        // Comparing the whole painter, and not just looking for a variant, also rules out an empty
        // "menuHighlighted" entry and changes to the other keys.
        if (c.expectedVariant.empty()) {
            EXPECT_EQ(result, c.painter);
            continue;
        }
        EXPECT_EQ(markupDictionary(result, "menuHighlighted"), c.expectedVariant);
    }
    // The painter's key holds a string here and not a dictionary. Such a node must come back
    // unchanged, since there is no dictionary to add a variant to.
    const QXMarkupNode notAPainter = nodeWith({{"qxForePainter", "content"}});
    EXPECT_EQ(addingMenuHighlightVariants(notAPainter), notAPainter);
}

TEST(MenuMarkupAdaptation, ToolTipsBecomeHelpUnlessHelpIsGivenAndOtherToolTipKeysGo)
{
    // The plain tip moves to "axHelp", which is free. The tip's key path finds "axHelpKeyPath"
    // taken, so it is dropped and "model.help" stays. The slider's tip has no help key to move to
    // and is dropped as well.
    const QXMarkupNode node = nodeWith({{"qxToolTip", "Mute"}, {"qxToolTipKeyPath", "model.tip"}, {"axHelpKeyPath", "model.help"},
        {"qxSliderToolTip", "Volume"}, {"qxTitle", "Mute"}});
    const QXMarkupNode adapted = movingToolTipsToHelp(nodeWith({}, {node}));
    const MarkupDictionary expected {{"axHelp", "Mute"}, {"axHelpKeyPath", "model.help"}, {"qxTitle", "Mute"}};
    // The full dictionaries are compared, so a tool tip key left behind would fail the test just
    // as a missing help key would.
    EXPECT_EQ(adapted.children.at(0).attributes, expected);

    // Here the node is the root itself. Help that is already given wins, and the tool tip is
    // removed all the same.
    const QXMarkupNode withHelp = movingToolTipsToHelp(nodeWith({{"qxToolTip", "Mute"}, {"axHelp", "Silences"}}));
    EXPECT_EQ(withHelp.attributes, (MarkupDictionary {{"axHelp", "Silences"}}));
}

TEST(MenuMarkupAdaptation, TheRootIsMadeResizable)
{
    // One call runs the whole adaptation, so the root's tool tip becomes help in the same pass.
    // The empty child shows that the two resizable keys are given to the root alone.
    const QXMarkupNode adapted = adaptMarkupForMenu(nodeWith({{"qxToolTip", "Mute"}}, {nodeWith({})}));
    EXPECT_EQ(*adapted.attributes.find("qxResizableWidth"), MarkupValue(true));
    EXPECT_EQ(*adapted.attributes.find("qxResizableHeight"), MarkupValue(true));
    EXPECT_EQ(*adapted.attributes.find("axHelp"), MarkupValue("Mute"));
    EXPECT_FALSE(adapted.children.at(0).attributes.contains("qxResizableWidth"));
}
