// TNQXCardMarkup: the shadow, border, edge, card and section builders.
#include "TNQXCardMarkup.h"

#include "platform/CoreGraphics/FontWeights.h"

#include "QXClasses.h"
#include "QXMarkupLabel.h"
#include "QXMarkupPainter.h"

using platform::foundation::Value;

namespace {

// Composes the look of cards and sections by adding attributes to markup nodes or wrapping them.
// The section card shows how the builders depend on each other: it is clipped, then overlaid with
// the edge highlight, which is itself a border on an empty view, and shadowed last. A node counts
// as a clip-shape host only if its attribute is present, is a boolean and is true; this decides
// whether shadow() needs a wrapper.
bool isClipShapeHost(const QXMarkupNode& node)
{
    const MarkupValue* host = node.attributes.find("qxClipShapeHost");
    return host && host->boolean() && *host->boolean();
}

} // namespace

QXMarkupNode TNQXCardMarkup::shadow(const QXMarkupNode& node, const QXMarkupColor& color, double blur, double offset)
{
    QXMarkupNode shadowed = isClipShapeHost(node) ? node.wrapped(QXClass("QXDrawView"), "shadow", {}) : node;
    // Clipping is turned off on the node that carries the shadow. For a clip-shape host that is
    // the wrapper, so the host inside keeps clipping its own content.
    return shadowed.attribute("qxViewShadow", Value(QXMarkupNode::blur(color, blur, offset)))
        .attribute("qxWantsLayer", true)
        .attribute("qxClipsToBounds", false);
}

QXMarkupNode TNQXCardMarkup::border(const QXMarkupNode& node, const QXMarkupColor& color, double width)
{
    // Starts from a plain painter and takes over the existing one if it resolves to a dictionary.
    // Its fill and corners then survive, and only frame colour and stroke width are replaced.
    MarkupDictionary painter = QXMarkupPainter::plain().attributes;
    if (const MarkupValue* existing = node.attributes.find("qxBackPainter")) {
        const MarkupValue info = QXMarkupPainter::infoValue(*existing);
        if (info.dictionary())
            painter = *info.dictionary();
    }
    const QXMarkupPainter stroked = QXMarkupPainter(painter).frameColor(color).strokeWidth(width);
    return node.attribute("qxBackPainter", QXMarkupPainter::make(stroked.attributes));
}

QXMarkupNode TNQXCardMarkup::edgeHighlight(double cornerRadius)
{
    // The rounding is applied before the border, because border() builds on whatever back painter
    // the node already has.
    return border(QXMarkupNode::drawView().roundedBackground(cornerRadius), QXMarkupColor::catalog("pureWhite", 15), 0.5)
        .stretch(QXMarkupAxis::both)
        .attribute("qxClipsToBounds", false)
        .attribute("qxDenyHitTest", int64_t(2));
}

QXMarkupNode TNQXCardMarkup::sourceSectionCard(std::string_view expandedKey, const QXMarkupContent& header,
    const QXMarkupContent& content, double cornerRadius)
{
    const QXMarkupColor back = QXMarkupColor::catalog("secondaryBack");
    QXMarkupNode card = QXMarkupNode::disclosureSection(expandedKey, false, header, content)
                            .selectableBackground(back, std::nullopt, cornerRadius)
                            .stretch(QXMarkupAxis::x);
    // The clip uses the same colour and radius as the background, so content cannot show past the
    // card's corners.
    card = card.clipShape(QXMarkupPainter::plain().fillColor(back).cornerRadius(cornerRadius));
    // The radius is captured by value, as the closure may run after this function has returned.
    card = QXMarkupNode::overlay(false, card, [cornerRadius] { return std::vector {edgeHighlight(cornerRadius)}; });
    return shadow(card, QXMarkupColor::hex(0x000000, 25), 1, 1);
}

std::vector<QXMarkupNode> TNQXCardMarkup::settingsSection(const std::string& title, const QXMarkupContent& content)
{
    const QXMarkupNode heading = QXMarkupLabel::textStyle(QXMarkupLabel::label(title), QXMarkupColor::content(),
        QXMarkupHAlign::Leading, QXMarkupVAlign::Centre, 4, std::nullopt, 14, platform::graphics::kFontWeightBold)
                                     .size(std::nullopt, 18)
                                     .stretch(QXMarkupAxis::x)
                                     .accessibilityElement(QXMarkupAccessibilityChildren::Combine)
                                     .accessibilityRole("AXHeading");
    // The content closure is called here, at once; later changes to what it would return need a
    // new section.
    const QXMarkupNode body = QXMarkupNode::stack("vstack", "top", MarkupDictionary {{"h", markupCGFloat(8)}}, "y", {},
        QXMarkupNode::alignEach(content(), "x", -1))
                                  .padding(0, 0, 0, 0, 10, 10)
                                  .stretch(QXMarkupAxis::x);
    return {heading, body};
}
