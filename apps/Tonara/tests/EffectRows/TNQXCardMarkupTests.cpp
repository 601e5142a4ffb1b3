// TNQXCardMarkupTests: the shadow on plain and clipped nodes, the border over a missing or filled back painter, the
// white edge, the source section card's layers and the settings section's heading and body, as compiled goldens.
#include "TNQXCardMarkup.h"

#include <gtest/gtest.h>

#include "QXClasses.h"
#include "QXMarkupPainter.h"
#include "QXMarkupPrinter.h"

using platform::foundation::Value;

namespace {

// Reads the attribute as stored on the node itself, before any compiling. A string value prints
// with its own quotes, so a stored name is expected as "\"plain\"", while the bare word absent
// means the key was not found.
std::string keyText(const QXMarkupNode& node, const char* key)
{
    const MarkupValue* value = node.attributes.find(key);
    return value ? QXMarkupPrinter::valueText(*value) : "absent";
}

// Looks the key up in the node's compiled dictionary instead of its stored attributes. The
// dictionary is held in a local because the pointer found in it must stay valid until its text is
// made.
std::string compiledText(const QXMarkupNode& node, const char* key)
{
    const MarkupDictionary info = node.compileInfo();
    const MarkupValue* value = info.find(key);
    return value ? QXMarkupPrinter::valueText(*value) : "absent";
}

// A bare draw view carrying a name, so that a test can tell which node came through a builder and
// whether its earlier attributes survived.
QXMarkupNode named(const char* name)
{
    return QXMarkupNode::drawView().attribute("qxViewName", Value(name));
}

} // namespace

// Covers both paths of the shadow builder: a plain node takes the shadow keys itself, while a node
// with a clip shape becomes the one child of a new, unclipped node that carries the shadow.
TEST(TNQXCardMarkup, AShadowSitsOnTheNodeOrOnAnUnclippedWrapperOfAClippedOne)
{
    QXDeclareClasses();
    const QXMarkupNode plain = TNQXCardMarkup::shadow(named("plain"), QXMarkupColor::hex(0x000000, 25), 1, 1);
    EXPECT_EQ(keyText(plain, "qxViewName"), "\"plain\"") << "the node keeps what it had";
    EXPECT_EQ(keyText(plain, "qxWantsLayer"), "true");
    EXPECT_EQ(keyText(plain, "qxClipsToBounds"), "false");
    // The arguments 1 and 1 come out as a blur of 1.0 and an offset of -1.0, so the offset changes
    // sign on its way into the dictionary. The colour 0x000000 prints as the integer 0 and the
    // opacity stays on its 0 to 100 scale as 25.0.
    EXPECT_EQ(keyText(plain, "qxViewShadow"), R"({"nsClass": @class(QXColor), "qxAlpha": 25.0, "qxBlur": 1.0, "qxOffset": -1.0, "qxP3HexColor": 0})");

    const QXMarkupNode clipped = named("clipped").clipShape(QXMarkupPainter::plain().cornerRadius(8));
    const QXMarkupNode shadowed = TNQXCardMarkup::shadow(clipped, QXMarkupColor::hex(0x000000, 25), 1, 1);
    EXPECT_EQ(shadowed.generatedNameStem, "shadow");
    // The class prints wrapped as @class(...), hence a search for the name inside the text and not
    // an equality.
    EXPECT_EQ(keyText(shadowed, "nsClass").find("QXDrawView") != std::string::npos, true);
    ASSERT_EQ(shadowed.children.size(), 1u);
    EXPECT_EQ(keyText(shadowed.children[0], "qxClipShapeHost"), "true");
    EXPECT_EQ(keyText(shadowed.children[0], "qxViewShadow"), "absent") << "the clipping view would clip it away";
    // Compared with the plain node's text and not with a second literal, so the two paths cannot
    // drift apart in colour, blur or offset.
    EXPECT_EQ(keyText(shadowed, "qxViewShadow"), keyText(plain, "qxViewShadow"));
}

TEST(TNQXCardMarkup, ABorderStrokesTheBackPainterAndKeepsItsFill)
{
    QXDeclareClasses();
    // Each row pairs a starting node with the whole painter expected after the border. The two
    // texts differ by qxFillColor alone: a border that dropped an existing fill, or invented one
    // for the bare node, would fail its row.
    struct Row {
        const char* name;
        QXMarkupNode node;
        const char* painter;
    };
    const Row rows[] = {
        {"no back painter", named("bare"), R"({"increasedContrast": {"qxDSLGeneratedContrast": true, "qxFrameColor": {"+": "contrastStroke"}}, "nsClass": @class(QXPainter), "qxFrameColor": {"+": "pureWhite", "qxAlpha": 15.0}, "qxStrokeWidth": 0.5})"},
        {"a filled one", named("filled").attribute("qxBackPainter",
                             QXMarkupPainter::make(QXMarkupPainter::plain().fillColor(QXMarkupColor::catalog("secondaryBack")).attributes)),
            R"({"increasedContrast": {"qxDSLGeneratedContrast": true, "qxFrameColor": {"+": "contrastStroke"}}, "nsClass": @class(QXPainter), "qxFillColor": {"+": "secondaryBack"}, "qxFrameColor": {"+": "pureWhite", "qxAlpha": 15.0}, "qxStrokeWidth": 0.5})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The opacity 15 and width 0.5 reappear as qxAlpha 15.0 and qxStrokeWidth 0.5. The
        // increasedContrast entry is not asked for here: the border adds it by itself, with
        // contrastStroke as the frame colour.
        const QXMarkupNode bordered = TNQXCardMarkup::border(row.node, QXMarkupColor::catalog("pureWhite", 15), 0.5);
        EXPECT_EQ(keyText(bordered, "qxBackPainter"), row.painter);
    }
}

TEST(TNQXCardMarkup, TheEdgeHighlightIsAnUnclippedHairlineThatTakesNoClicks)
{
    QXDeclareClasses();
    const QXMarkupNode edge = TNQXCardMarkup::edgeHighlight(20);
    // The radius 20 passed in becomes qxCornerRadius 20.0; the rest matches the painter of a bare
    // node bordered with pureWhite at 15 and a 0.5 stroke. There is no fill, so what lies beneath
    // the edge stays visible.
    EXPECT_EQ(compiledText(edge, "qxBackPainter"), R"({"increasedContrast": {"qxDSLGeneratedContrast": true, "qxFrameColor": {"+": "contrastStroke"}}, "nsClass": @class(QXPainter), "qxCornerRadius": 20.0, "qxFrameColor": {"+": "pureWhite", "qxAlpha": 15.0}, "qxStrokeWidth": 0.5})");
    // Stretching on both axes with hugging off lets the edge take the size of what it is laid
    // over, having no content of its own to size it.
    EXPECT_EQ(compiledText(edge, "qxFlex"), R"({"hugx": false, "hugy": false, "stretch": {"x": 1, "y": 1}})");
    EXPECT_EQ(keyText(edge, "qxClipsToBounds"), "false");
    EXPECT_EQ(keyText(edge, "qxDenyHitTest"), "2");
}

TEST(TNQXCardMarkup, ASourceSectionCardIsShadowedOutsideItsClipWithTheEdgeOverIt)
{
    QXDeclareClasses();
    // The header and the content are passed as callables returning node lists, one node each here,
    // so the counts checked below come from the card's own structure.
    const QXMarkupNode card = TNQXCardMarkup::sourceSectionCard(
        "systemExpanded", [] { return std::vector {named("header")}; }, [] { return std::vector {named("rows")}; }, 20);
    // Outside in: the shadow on the unclipped overlay, the clip, the filled section; the edge laid over the clip.
    EXPECT_EQ(card.generatedNameStem, "overlay");
    EXPECT_EQ(keyText(card, "qxViewShadow"),
        R"({"nsClass": @class(QXColor), "qxAlpha": 25.0, "qxBlur": 1.0, "qxOffset": -1.0, "qxP3HexColor": 0})");
    EXPECT_EQ(keyText(card, "qxClipsToBounds"), "false");
    // Fatal on a wrong count, because the lines after it index into the children; the same holds
    // for the other size asserts.
    ASSERT_EQ(card.children.size(), 2u);
    const QXMarkupNode& clip = card.children[0];
    EXPECT_EQ(keyText(clip, "qxClipShapeHost"), "true");
    ASSERT_EQ(clip.children.size(), 1u);
    EXPECT_EQ(keyText(clip.children[0], "qxBackPainter"),
        R"({"nsClass": @class(QXPainter), "qxCornerRadius": 20.0, "qxFillColor": {"+": "secondaryBack"}})");
    ASSERT_EQ(clip.children[0].children.size(), 2u) << "header and content";
    // The first argument ends up as the show key of the second child, which ties the content's
    // visibility to "systemExpanded". The header is the first child and carries the section's own
    // title row.
    EXPECT_EQ(keyText(clip.children[0].children[1], "qxShowOnKey"), R"("systemExpanded")");
    const QXMarkupNode& layer = card.children[1];
    ASSERT_EQ(layer.children.size(), 1u);
    // Compares whole nodes, with the same radius of 20 that was given to the card. The edge's own
    // keys are pinned by its separate test, so a deliberate change to them needs no edit here.
    EXPECT_EQ(layer.children[0], TNQXCardMarkup::edgeHighlight(20).anchored());
}

TEST(TNQXCardMarkup, ASettingsSectionIsAnEighteenPointHeadingAndALeadingAlignedBody)
{
    QXDeclareClasses();
    const std::vector<QXMarkupNode> section
        = TNQXCardMarkup::settingsSection("Audio", [] { return std::vector {named("first"), named("second")}; });
    ASSERT_EQ(section.size(), 2u);
    // A node prints on one line with its children indented by two spaces below it, and the text
    // ends in a line break, which is why the raw string closes on a line of its own. Re-indenting
    // these literals changes what is compared.
    EXPECT_EQ(QXMarkupPrinter::nodeText(section[0]), R"(accessibilityElement {"axChildren": "combine", "axIsIgnored": false, "axRole": "AXHeading", "nsClass": @class(QXMarkupAccessibilityHostView), "qxFlex": {"flow": "top", "hugx": false, "hugy": false, "sizey": 18.0, "stretch": {"x": 1, "y": 0}}}
  label {"axIsIgnored": false, "axTitle": "Audio", "nsClass": @class(TNQXLabelView), "qxDefaultValue": "Audio", "qxFlex": {"hugx": false, "hugy": false, "sizex": "content", "sizey": 18.0, "stretch": {"x": 1, "y": 1}}, "qxFont": @font(14 pt, weight 0.5), "qxFontLocked": true, "qxForePainter": {"nsClass": @class(QXStringPainter), "qxFontColor": {"+": "content"}, "qxFontSize": 14.0, "qxFontWeight": "bold", "qxHAlign": 0.0, "qxLineBreakMode": 4, "qxVAlign": 0.5}, "qxForegroundStyleLocked": false, "qxLiveMeasure": true}
)");
    // The body keeps 8 points between its children and 10 on each side. Both children gain an x
    // alignment of -1.0, though neither was built with one: the section adds it to the nodes the
    // callable returned.
    EXPECT_EQ(QXMarkupPrinter::nodeText(section[1]), R"(vstack {"nsClass": @class(QXDrawView), "qxFlex": {"flow": "top", "gap": {"h": 8.0}, "hugx": false, "hugy": true, "insets": {"b": 10.0, "l": 10.0, "r": 10.0, "t": 10.0}, "stretch": {"x": 1}}}
  draw {"nsClass": @class(QXDrawView), "qxFlex": {"align": {"x": -1.0}}, "qxViewName": "first"}
  draw {"nsClass": @class(QXDrawView), "qxFlex": {"align": {"x": -1.0}}, "qxViewName": "second"}
)");
}
