// QXMarkupNode: the text, toggle and segment buttons of the primitives.
#include "QXMarkupNode.h"

#include "QXBuilderAction.h"
#include "QXClasses.h"
#include "QXMarkupButtonFaces.h"
#include "QXMarkupColor.h"
#include "QXMarkupFixedTemplates.h"
#include "QXMarkupFont.h"
#include "QXMarkupModifierRuntime.h"
#include "QXMarkupPainter.h"

using platform::foundation::Value;

// The weight is stored as a name, not a number: nearestWeight() snaps the value to a known weight,
// whose name is then looked up. Only the horizontal alignment is a parameter; the vertical one is
// fixed at 0.5.
QXMarkupPainter QXMarkupButtonFaces::labelPainter(
    const char* colour, double fontSize, double fontWeight, double horizontalAlign)
{
    return QXMarkupPainter()
        .custom(QXClass("QXStringPainter"))
        .fontColor(QXMarkupColor::catalog(colour))
        .fontSize(fontSize)
        .setting(Value(QXMarkupFont::weightNames().at(QXMarkupFont::nearestWeight(fontWeight))), "qxFontWeight")
        .setting(markupCGFloat(horizontalAlign), "qxHAlign")
        .setting(markupCGFloat(0.5), "qxVAlign")
        .lineBreakMode(4);
}

// A painter of the base class with no settings. Setting it is different from leaving the key out,
// because it replaces a painter set earlier under the same key.
MarkupValue QXMarkupButtonFaces::emptyPainter()
{
    return QXMarkupPainter::make(MarkupDictionary{{"nsClass", Value(QXClass("QXPainter"))}});
}

// For buttons whose look comes from the content inside them: the title is emptied and both
// painters are replaced, so the button adds no drawing of its own.
QXMarkupNode QXMarkupButtonFaces::untitledWithPlainPainters(const QXMarkupNode& node)
{
    return node.attribute("qxTitle", "")
        .attribute("qxBackPainter", emptyPainter())
        .attribute("qxForePainter", emptyPainter());
}

// The key is set on the node that is passed in, not on a wrapper. Callers that want a clickable
// button must therefore call this before they wrap the content.
QXMarkupNode QXMarkupButtonFaces::contentOutOfHitTesting(const QXMarkupNode& content)
{
    installMarkupModifierRuntime();
    return content.attribute("qxDenyHitTest", markupInteger(2));
}

// Shared base of the push, segment and key-equivalent buttons, which override parts of it
// afterwards. A null action is stored as an empty value, and qxDisableOnNil is set to false beside
// it.
QXMarkupNode QXMarkupNode::textButton(std::string_view title, bool plain, std::shared_ptr<QXBuilderAction> action)
{
    const QXMarkupPainter back = plain ? QXMarkupPainter::rowControlBackground() : QXMarkupPainter::defaultButtonBack();
    QXMarkupPainter fore = QXMarkupButtonFaces::labelPainter("content", 13, 0.18, 0.5);
    // Only the button with the default back changes its label colour for the key window and the
    // disabled state; a plain one keeps the content colour throughout.
    if (!plain) {
        fore = fore.style("keyWindow", QXMarkupPainter().fontColor(QXMarkupColor::catalog("pureWhite")))
                   .style("disabled", QXMarkupPainter().fontColor(QXMarkupColor::catalog("secondaryContent")));
    }

    QXMarkupNode node{infoAttributes({}), {}, "button"};
    node.attributes.set(Value("nsClass"), Value(QXClass("QXBuilderActionButtonView")));
    node = node.attribute("qxTitle", Value(title)).size(150, 24);
    // The colours and the font are fixed by the painters here, and the two lock keys go with them.
    // A caller that wants the font to follow its surroundings has to set qxFontLocked again, as
    // segmentButton() does.
    node = node.attribute("qxBackPainter", QXMarkupPainter::make(back.attributes))
               .attribute("qxForePainter", QXMarkupPainter::make(fore.attributes))
               .attribute("qxForegroundStyleLocked", true)
               .attribute("qxFontLocked", true)
               .attribute("qxBuilderAction", action ? Value(std::move(action)) : Value())
               .attribute("qxDisableOnNil", false);
    // The node has no children at this point, so the search for inner rings finds nothing and this
    // comes down to focusable() on the button itself.
    node = node.focusRing(true, false, std::nullopt, false);
    // An untitled button is described by whoever gives it its content.
    if (!title.empty())
        node = node.axTitle(title);
    return node;
}

// A childless toggle of 28 by 28 that draws its own face through painters, in contrast to
// toggleButton(), whose face is the content it is given.
QXMarkupNode QXMarkupNode::valueToggleButton(std::string_view valueKey)
{
    QXMarkupNode node{infoAttributes({}), {}, "toggle"};
    node.attributes.set(Value("nsClass"), Value(QXClass("QXBuilderButtonView")));
    node = node.attribute("qxButtonType", "toggle").valueKey(Value(valueKey)).size(28, 28);
    const QXMarkupPainter back =
        QXMarkupPainter::plain().fillColor(QXMarkupColor::catalog("secondaryBack")).cornerRadius(5);
    node = node.attribute("qxBackPainter", QXMarkupPainter::make(back.attributes))
               .attribute("qxForePainter",
                   QXMarkupPainter::make(QXMarkupButtonFaces::labelPainter("content", 12, 0.2, 0.5).attributes))
               .attribute("qxFontLocked", true)
               .attribute("qxDisableOnNil", false)
               .tabStop(true)
               .attribute("axIsIgnored", false)
               .attribute("axRoleDescription", "Toggle Button");
    return node.focusRing(true, false, std::nullopt, false);
}

// The content becomes the button's children directly, with no wrapper between, and flexFlow lays
// it out from the top. No size or painters are set here.
QXMarkupNode QXMarkupNode::toggleButton(std::string_view valueKey, const QXMarkupContent& content)
{
    QXMarkupNode node{infoAttributes({}), content(), "toggle"};
    node.attributes.set(Value("nsClass"), Value(QXClass("QXBuilderButtonView")));
    node = node.attribute("qxButtonType", "toggle").valueKey(Value(valueKey)).flexFlow("top");
    node = node.attribute("qxDisableOnNil", false)
               .tabStop(true)
               .attribute("axIsIgnored", false)
               .attribute("axRoleDescription", "Toggle Button");
    // focusable() and not focusRing(), so ring keys inside the content stay on the nodes that have
    // them.
    return node.focusable(true, false, std::nullopt, false);
}

// The member row is built anew inside the content callback, and its label shows the "name" of
// whatever model it is bound to.
QXMarkupNode QXMarkupNode::groupMemberToggleButton(std::string_view valueKey)
{
    return toggleButton(valueKey, [] { return std::vector{makeGroupMemberRowMarkup()}; });
}

QXMarkupNode QXMarkupNode::segmentValue(const QXMarkupSegmentValue& value) const
{
    return attribute("qxSegmentValue", value.value);
}

// Width and height are stored together as one dictionary under a single key, so a later call
// replaces both.
QXMarkupNode QXMarkupNode::knobSize(double width, double height) const
{
    return attribute("qxLogicalKnobSize",
        Value(MarkupDictionary{{"w", markupCGFloat(width)}, {"h", markupCGFloat(height)}}));
}

// Starts from a plain textButton and then overrides its class, painters, font lock and title. The
// overrides must come after that call, or the defaults would replace them.
QXMarkupNode QXMarkupNode::segmentButton(std::string_view title, const QXMarkupSegmentValue& value,
    std::string_view valueKey, const std::optional<std::string>& showOnKey, double fontSize, double fontWeight,
    const std::optional<std::string>& accessibilityTitle, bool inactive,
    std::function<void(const std::shared_ptr<platform::appkit::View>& view)> action)
{
    // The callback is wrapped even when it is empty, so textButton receives a non-null action and
    // stores it; running it then does nothing.
    auto builderAction = QXBuilderAction::initWithViewBlock(
        [action = std::move(action)](const std::shared_ptr<platform::appkit::View>& view) {
            if (action)
                action(view);
        });
    QXMarkupNode node = textButton(title, true, std::move(builderAction));
    node.attributes.set(Value("nsClass"), Value(QXClass("TNQXSegmentButtonView")));
    node = node.attribute("qxButtonType", "toggle").valueKey(Value(valueKey)).segmentValue(value);
    // The font size is written twice, as a key for the segment view and inside the label painter.
    // Both come from the same parameter and have to stay equal.
    node = node.attribute("qxSegmentFontSize", markupCGFloat(fontSize))
               .attribute("qxBackPainter", QXMarkupButtonFaces::emptyPainter())
               .attribute("qxForePainter",
                   QXMarkupPainter::make(QXMarkupButtonFaces::labelPainter(
                       inactive ? "secondaryContent" : "content", fontSize, fontWeight, 0.5)
                                             .attributes))
               .attribute("qxSegmentInactive", inactive);
    // A segment in the markup's default font takes the font of the selector around it.
    const QXMarkupFont& standard = QXMarkupFont::standard();
    // Replaces the true that textButton set. The comparison is exact: passing just the standard
    // size and weight gives false, and a change to either one locks the font.
    node = node.attribute("qxFontLocked", fontSize != standard.size || fontWeight != standard.weight);
    // Equal growth of 1 shares the selector's width among its segments, and the stretch on y fills
    // its height, in place of the 150 by 24 that textButton starts from.
    node = node.grow(1).stretch(QXMarkupAxis::y).tabStop(true);
    // An accessibility title, even an empty one, takes the place of the visible title that
    // textButton may already have set.
    node = node.axTitle(accessibilityTitle ? std::string_view(*accessibilityTitle) : title);
    // Without a key no show condition is written, so the segment does not depend on the model for
    // being visible.
    if (showOnKey)
        node = node.showOnKey(*showOnKey);
    return node;
}
