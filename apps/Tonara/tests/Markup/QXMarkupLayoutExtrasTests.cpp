// QXMarkupLayoutExtrasTests: the drawing node, spacer, rule, overlays, host containers, the face row, one root, and the painter tweaks.
#include "QXMarkupNode.h"

#include <gtest/gtest.h>

#include "MarkupTesting.h"
#include "QXClasses.h"
#include "QXMarkup.h"
#include "QXMarkupColor.h"
#include "QXMarkupPainter.h"

using namespace markup_testing;
using platform::foundation::Value;

namespace {

// Copies the nodes into the closure, so the content can be run more than once and after the
// caller's vector is gone.
QXMarkupContent yielding(std::vector<QXMarkupNode> nodes)
{
    return [nodes] { return nodes; };
}

// kLabel has no qxFlex and kBadge has one with a width and a stretch; the tests use the pair to
// cover a node without and with a layout.
const QXMarkupNode kLabel = leaf({{"qxTitle", "Speakers"}}, "label");
const QXMarkupNode kBadge = leaf({{"qxFlex", dict({{"sizex", cg(8)}, {"stretch", dict({{"y", integer(1)}})}})}}, "badge");

} // namespace

TEST(QXMarkupNode, SmallBuildersWriteExactlyTheirKeys)
{
    const QXMarkupColor accent = QXMarkupColor::hex(0x3478F6FF);
    // Stored as its painter dictionary: with the increased-contrast look every filled plain painter gets.
    const std::string fillPainter = QXMarkupPrinter::dictionaryText(QXMarkupPainter(MarkupDictionary{
        {"nsClass", Value(QXClass("QXPainter"))}, {"qxFillColor", Value(accent.info())}, {"qxCornerRadius", cg(0)}})
                                                                         .info());
    struct Row {
        const char* name;
        QXMarkupNode built;
        std::string printed;
    };
    // The spacer's sizes print as a whole 0 and the rule's height as 1.0, so the stored number
    // kind is part of the result. The rule's second argument, 1, becomes sizey, with both hug
    // flags off and a stretch along x only.
    const Row rows[] = {
        {"the drawing node", QXMarkupNode::drawView(), "draw {\"nsClass\": @class(QXDrawView)}\n"},
        {"the spacer grows with weight 1 and denies hits to all it holds", QXMarkupNode::spacer(),
            "spacer {\"nsClass\": @class(TNQXFlexSpacerView), \"qxDenyHitTest\": 2, \"qxFlex\": {\"_qxGrowBasis\": "
            "[\"x\", \"y\"], \"grow\": 1.0, \"sizex\": 0, \"sizey\": 0, \"stretch\": {\"x\": 0}}}\n"},
        {"the one-point rule", QXMarkupNode::backgroundColor(accent, 1),
            "draw {\"axIsIgnored\": true, \"nsClass\": @class(QXDrawView), \"qxBackPainter\": " + fillPainter
                + ", \"qxFlex\": {\"hugx\": false, \"hugy\": false, \"sizey\": 1.0, \"stretch\": {\"x\": 1, \"y\": 0}}}\n"},
        {"the empty view behind rows", QXMarkupNode::view(), "view {\"nsClass\": @class(QXDrawView)}\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(QXMarkupPrinter::nodeText(row.built), row.printed);
        EXPECT_TRUE(row.built.children.empty());
    }
}

TEST(QXMarkupNode, OverlaysLayTheirLayersOverTheWrappedNode)
{
    // A plain placeholder, not a format string: layerText replaces the two characters %s in a copy
    // of the text.
    const std::string layer = "{\"nsClass\": @class(QXDrawView), \"qxClipsToBounds\": %s, \"qxDenyHitTest\": 1, "
                              "\"qxFlex\": {\"anchored\": true, \"hugx\": false, \"hugy\": false, \"sizex\": 0.0, "
                              "\"sizey\": 0.0, \"stretch\": {\"x\": 1, \"y\": 1}}}";
    auto layerText = [&](bool clips) {
        std::string text = layer;
        text.replace(text.find("%s"), 2, clips ? "true" : "false");
        return text;
    };
    struct Row {
        const char* name;
        bool clips;
        std::vector<QXMarkupNode> layers;
        const char* containerClipping;  // "absent", or the printed value
    };
    // With clipping on, the container gets no key at all, while the layers spell out true. The row
    // without layers shows that the container's own false depends on the argument and not on there
    // being layers.
    const Row rows[] = {
        {"clipping on: only the layers say so", true, {kBadge, kLabel}, "absent"},
        {"clipping off: the container and every layer", false, {kBadge, kLabel}, "false"},
        {"no layers: the wrapped node alone", false, {}, "false"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The same wrapping without layers or extra attributes is the yardstick: the overlay must
        // have its layout and its first child, whatever the layers bring.
        const QXMarkupNode wrappedAlone = kLabel.wrapped(QXClass("QXDrawView"), "overlay", {});
        const QXMarkupNode overlay = QXMarkupNode::overlay(row.clips, kLabel, yielding(row.layers));
        EXPECT_EQ(overlay.generatedNameStem, "overlay");
        const MarkupValue* clipping = overlay.attributes.find("qxClipsToBounds");
        EXPECT_EQ(clipping ? QXMarkupPrinter::valueText(*clipping) : "absent", row.containerClipping);
        EXPECT_EQ(flexText(overlay), flexText(wrappedAlone));
        // One child for the wrapped node and one per layer. ASSERT ends the test before the loop
        // below could index past the end.
        ASSERT_EQ(overlay.children.size(), row.layers.size() + 1);
        EXPECT_EQ(overlay.children.front(), wrappedAlone.children.front()) << "the wrapped node comes first";
        for (size_t i = 0; i < row.layers.size(); ++i) {
            // Child 0 is the wrapped node, so layer i is child i + 1: kBadge at 1, kLabel at 2.
            const QXMarkupNode& laid = overlay.children[i + 1];
            EXPECT_EQ(laid.generatedNameStem, "overlayLayer");
            EXPECT_EQ(attributesText(laid), layerText(row.clips));
            ASSERT_EQ(laid.children.size(), 1u);
            EXPECT_EQ(laid.children.front(), row.layers[i].anchored()) << "block order, each anchored";
        }
    }
}

TEST(QXMarkupNode, AnOverlayLayerChangesOnlyTheAnchoringOfItsNode)
{
    struct Row {
        const char* name;
        QXMarkupNode node;
        std::string nodeFlex;
    };
    // Anchoring is added to the layout there is: kBadge keeps sizex 8.0 and its stretch. A qxFlex
    // such as the string "tight" cannot be added to, so a new dictionary holding only anchored
    // takes its place.
    const Row rows[] = {
        {"a layout of its own", kBadge, R"({"anchored": true, "sizex": 8.0, "stretch": {"y": 1}})"},
        {"no layout", kLabel, R"({"anchored": true})"},
        {"a layout that is not a dictionary", leafWithFlex(MarkupValue("tight")), R"({"anchored": true})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QXMarkupNode layer = QXMarkupNode::overlayLayer(row.node, true);
        ASSERT_EQ(layer.children.size(), 1u);
        const QXMarkupNode& held = layer.children.front();
        EXPECT_EQ(flexText(held), row.nodeFlex);
        // qxFlex is taken out of copies of both sides, so the comparison covers the attributes
        // that must stay as they were.
        MarkupDictionary others = held.attributes;
        others.remove(Value("qxFlex"));
        MarkupDictionary originalOthers = row.node.attributes;
        originalOthers.remove(Value("qxFlex"));
        EXPECT_EQ(QXMarkupPrinter::dictionaryText(others), QXMarkupPrinter::dictionaryText(originalOthers));
        // The layer denies hits with 1, where the spacer writes 2.
        EXPECT_EQ(QXMarkupPrinter::valueText(*layer.attributes.find("qxDenyHitTest")), "1");
    }
}

TEST(QXMarkupNode, AHostContainerTakesTheOuterLayoutAndLeavesTheNodeAlone)
{
    // One layout holding both kinds of key. Only anchored and sizex are expected on the container;
    // flow, gap, baseline, insets and custom must not be copied out.
    const MarkupValue ownAndOuter = dict({{"flow", "left"}, {"gap", dict({{"w", cg(4)}})}, {"sizex", cg(20)},
        {"anchored", true}, {"baseline", true}, {"insets", dict({{"l", cg(2)}})}, {"custom", true}});
    struct Row {
        const char* name;
        QXMarkupNode node;
        MarkupDictionary attributes;
        std::string containerAttributes;
    };
    // The container's class and qxFlex win over the caller's: sizey 99 and QXDrawView leave no
    // trace, while another key such as qxPopoverControllerKey passes through. Without a layout on
    // the node, an empty qxFlex is still written.
    const Row rows[] = {
        {"own layout keys stay with the node", parentWithFlex(ownAndOuter), {{"qxPopoverControllerKey", "popoverController"}},
            R"({"nsClass": @class(QXMarkupPresentationHostView), "qxFlex": {"anchored": true, "sizex": 20.0}, )"
            R"("qxPopoverControllerKey": "popoverController"})"},
        {"the caller's layout is replaced", leafWithFlex(dict({{"stretch", dict({{"x", integer(1)}})}})),
            {{"qxFlex", dict({{"sizey", cg(99)}})}, {"nsClass", Value(QXClass("QXDrawView"))}},
            R"({"nsClass": @class(QXMarkupPresentationHostView), "qxFlex": {"stretch": {"x": 1}}})"},
        {"a node without layout gives an empty one", kLabel, {},
            R"({"nsClass": @class(QXMarkupPresentationHostView), "qxFlex": {}})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QXMarkupNode host =
            QXMarkupNode::hostContainer(QXClass("QXMarkupPresentationHostView"), "popover", row.attributes, row.node);
        EXPECT_EQ(host.generatedNameStem, "popover");
        EXPECT_EQ(attributesText(host), row.containerAttributes);
        ASSERT_EQ(host.children.size(), 1u);
        // The node is held whole, so in the first row anchored and sizex now stand on both the
        // container and the node.
        EXPECT_EQ(host.children.front(), row.node);
    }
}

TEST(QXMarkupNode, TheFaceRowAndTheSingleRoot)
{
    // hstack gives a vector even for its one row node; the children keep the order of the block
    // and print two spaces further in.
    const auto face = QXMarkupNode::hstack(yielding({kLabel, kBadge}));
    ASSERT_EQ(face.size(), 1u);
    EXPECT_EQ(QXMarkupPrinter::nodeText(face.front()),
        "hstack {\"nsClass\": @class(QXDrawView), \"qxFlex\": {\"flow\": \"left\", \"gap\": {\"w\": 0.0}, \"hugx\": "
        "false, \"hugy\": false, \"insets\": {\"b\": 0.0, \"l\": 14.0, \"r\": 0.0, \"t\": 0.0}, \"stretch\": {\"x\": 1, "
        "\"y\": 1}}}\n"
        "  label {\"qxTitle\": \"Speakers\"}\n"
        "  badge {\"qxFlex\": {\"sizex\": 8.0, \"stretch\": {\"y\": 1}}}\n");

    // Unlike the reduction of a block (gap 0, stem "group"), several roots stand 8 apart in a "vstack".
    struct Row {
        const char* name;
        std::vector<QXMarkupNode> nodes;
        std::string printed;
    };
    // A single node comes back unwrapped, and an empty vector still gives a root, a stack with no
    // children, so the caller has one node in all three cases.
    const Row rows[] = {
        {"one node: that very node", {kBadge}, QXMarkupPrinter::nodeText(kBadge)},
        {"two nodes", {kLabel, kLabel},
            "vstack {\"nsClass\": @class(QXDrawView), \"qxFlex\": {\"flow\": \"top\", \"gap\": {\"h\": 8.0}, \"hugx\": "
            "true, \"hugy\": true}}\n  label {\"qxTitle\": \"Speakers\"}\n  label {\"qxTitle\": \"Speakers\"}\n"},
        {"none", {},
            "vstack {\"nsClass\": @class(QXDrawView), \"qxFlex\": {\"flow\": \"top\", \"gap\": {\"h\": 8.0}, \"hugx\": "
            "true, \"hugy\": true}}\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(QXMarkupPrinter::nodeText(QXMarkupNode::singleRoot(row.nodes)), row.printed);
    }
    EXPECT_NE(QXMarkupPrinter::nodeText(QXMarkupNode::singleRoot({kLabel, kLabel})),
        QXMarkupPrinter::nodeText(QXMarkupNode::reduced({kLabel, kLabel})));
}

TEST(QXMarkupNode, InlineMarkupAndRoundedBackgroundsEditThePainterThereIs)
{
    // One painter as a dictionary and one made by QXMarkupPainter::make, since both forms can
    // stand under a painter key and have to be edited.
    const MarkupValue text = dict({{"nsClass", Value(QXClass("QXStringPainter"))}, {"qxFontSize", cg(11)}});
    const MarkupValue filled = QXMarkupPainter::make(
        QXMarkupPainter::plain().fillColor(QXMarkupColor::hex(0x101010FF)).attributes);
    struct Row {
        const char* name;
        QXMarkupNode node;
        bool inlineMarkup;  // else rounded to 6
        std::string printed;
    };
    // The two edits treat a missing painter differently: inline markup leaves the node alone,
    // rounding creates a plain painter. Rounding writes 6.0 twice, in the painter and on the node
    // itself. A value that is no painter, such as the integer 3, is dropped for a plain one.
    const Row rows[] = {
        {"no fore painter: unchanged", kLabel, true, R"({"qxTitle": "Speakers"})"},
        {"a fore painter dictionary gains the flag", leaf({{"qxForePainter", text}}), true,
            R"({"qxForePainter": {"nsClass": @class(QXStringPainter), "qxFontSize": 11.0, "qxUseInlineMarkup": true}})"},
        {"a fore painter that is no painter becomes a plain one", leaf({{"qxForePainter", integer(3)}}), true,
            R"({"qxForePainter": {"nsClass": @class(QXPainter), "qxUseInlineMarkup": true}})"},
        {"no back painter: a plain one, rounded", kLabel, false,
            R"({"qxBackPainter": {"nsClass": @class(QXPainter), "qxCornerRadius": 6.0}, "qxCornerRadius": 6.0, )"
            R"("qxTitle": "Speakers"})"},
        {"a painter object keeps its fill", QXMarkupNode{{{"qxBackPainter", filled}}, {}, "draw"}, false,
            "{\"qxBackPainter\": "
                + QXMarkupPrinter::dictionaryText(
                    QXMarkupPainter::plain().fillColor(QXMarkupColor::hex(0x101010FF)).cornerRadius(6).info())
                + ", \"qxCornerRadius\": 6.0}"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QXMarkupNode changed = row.inlineMarkup ? row.node.inlineMarkup() : row.node.roundedBackground(6);
        EXPECT_EQ(attributesText(changed), row.printed);
        EXPECT_EQ(changed.children, row.node.children);
    }
}

TEST(QXMarkup, HugsAnyMarkupValueAlongTheGivenAxes)
{
    // A stretch on both axes, so hugging has something to undo: a hugged axis gets its hug flag
    // and its stretch goes from 1 to 0.
    const QXMarkupNode stretched = leafWithFlex(dict({{"stretch", dict({{"x", integer(1)}, {"y", integer(1)}})}}));
    struct Row {
        const char* name;
        QXMarkupNode node;
        QXMarkupAxis axes;
        std::string flex;
    };
    // QXMarkupAxis() names no axis. Even then the stretch dictionary is written back, so a node
    // without a layout gains one with an empty stretch: such a call still changes the node.
    const Row rows[] = {
        {"both axes", stretched, QXMarkupAxis::both, R"({"hugx": true, "hugy": true, "stretch": {"x": 0, "y": 0}})"},
        {"no axis: no hugging, the stretch still stored", stretched, QXMarkupAxis(), R"({"stretch": {"x": 1, "y": 1}})"},
        {"no axis and no stretch: an empty one stored", kLabel, QXMarkupAxis(), R"({"stretch": {}})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(flexText(QXMarkup::hug(row.node, row.axes)), row.flex);
        // A vector of one must give the same result as the bare node.
        EXPECT_EQ(flexText(QXMarkup::hug(std::vector{row.node}, row.axes)), row.flex);
    }
}
