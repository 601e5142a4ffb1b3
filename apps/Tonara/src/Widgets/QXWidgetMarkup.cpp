// QXWidgetMarkup: editing flags, wrapping labels, springs, animated values, the device icon and label stacks.
#include "QXWidgetMarkup.h"

#include "MWOperatingSystem.h"
#include "QXClasses.h"
#include "QXMarkupColor.h"
#include "QXMarkupLabel.h"
#include "QXMarkupModifierRuntime.h"
#include "platform/CoreGraphics/FontWeights.h"
#include "platform/ObjectRuntime/ClassRegistry.h"

using platform::foundation::Value;

namespace {

// Builds markup nodes by chaining modifiers, each taking a node and handing back another, so the
// caller's node is left as it was. The composed builders rest on the small ones: labelStack aligns
// and pads what labelStackRows returns, the device icon goes through editable and viewClass, and
// animatedValueKey ends in animationSpring. Nodes that need the modifier run time have it
// installed while they are built.
QXMarkupNode styledText(const std::string& text, const char* colour, double size)
{
    return QXMarkupLabel::textStyle(QXMarkupLabel::label(text), QXMarkupColor::catalog(colour), QXMarkupHAlign::Leading,
        QXMarkupVAlign::Centre, 4, std::nullopt, size, platform::graphics::kFontWeightRegular);
}

} // namespace

QXMarkupNode QXWidgetMarkup::editable(const QXMarkupNode& node, bool editable)
{
    return node.attribute("qxIsEditable", editable).attribute("qxEditable", editable);
}

QXMarkupNode QXWidgetMarkup::wrappingLabel(const QXMarkupNode& node, bool wraps)
{
    if (!wraps)
        return node;
    // The flex is edited as a copy, so the change reaches the label through withFlex; without that
    // last step the label would keep its old height rules.
    QXMarkupNode label = node.attribute("nsClass", Value(QXClass("TNQXWrappingLabelView")));
    MarkupDictionary flex = label.flex();
    QXMarkupNode::flexNoHeight(flex);
    return label.withFlex(std::move(flex));
}

QXMarkupNode QXWidgetMarkup::animationSpring(const QXMarkupNode& node, double response, double damping)
{
    return node.attribute("qxAnimationResponse", markupCGFloat(response))
        .attribute("qxAnimationDamping", markupCGFloat(damping));
}

QXMarkupNode QXWidgetMarkup::animatedValueKey(
    const QXMarkupNode& node, std::string_view key, double response, double damping, bool unchanged)
{
    // Returning here also skips the run time's installation and sets no value key.
    if (unchanged)
        return node;
    installMarkupModifierRuntime();
    return animationSpring(node.valueKey(Value(key)).attribute("qxAnimationValueDriven", true), response, damping);
}

QXMarkupNode QXWidgetMarkup::sharedDeviceIcon(std::string_view valueKey, double width, double height)
{
    QXMarkupNode icon{QXMarkupNode::infoAttributes({}), {}, "sharedDeviceIcon"};
    // viewClass rather than QXClass, since it declares the artwork view's name when the runtime
    // does not know it yet.
    icon.attributes.set(Value("nsClass"), Value(viewClass("QXArtView")));
    icon = editable(icon.valueKey(Value(valueKey)), false);
    installMarkupModifierRuntime();
    return icon.attribute("qxInactiveOpacity", markupCGFloat(0.5)).size(width, height).attribute("axIsIgnored", true);
}

std::vector<QXMarkupNode> QXWidgetMarkup::labelStackRows(
    const std::string& title, const std::optional<std::string>& valueKey, const std::optional<std::string>& secondary)
{
    QXMarkupNode titleRow = styledText(title, "content", 15);
    if (valueKey)
        titleRow = titleRow.valueKey(Value(*valueKey));
    std::vector<QXMarkupNode> rows{titleRow.stretch(QXMarkupAxis::x)};
    if (secondary)
        rows.push_back(styledText(*secondary, "secondaryContent", 11).fitContent(true, true));
    return rows;
}

QXMarkupNode QXWidgetMarkup::labelStack(
    const std::string& title, const std::optional<std::string>& valueKey, const std::optional<std::string>& secondary)
{
    std::vector<QXMarkupNode> rows = labelStackRows(title, valueKey, secondary);
    // The alignment is put on here, so a caller that takes labelStackRows directly has to align
    // the rows itself.
    for (QXMarkupNode& row : rows)
        row = row.align("x", -1);
    const QXMarkupNode stack =
        QXMarkupNode::stack("vstack", "top", MarkupDictionary{{"h", markupCGFloat(2)}}, "y", {}, std::move(rows));
    return stack.paddingUniform(MWOperatingSystemSupports2600() ? 12 : 10).stretch(QXMarkupAxis::x);
}

QXMarkupNode QXWidgetMarkup::scale(const QXMarkupNode& node, double onScale)
{
    // A node scaled above 1 reaches past its bounds, so clipping is switched off along with the
    // scale.
    return node.attribute("qxScale", markupCGFloat(onScale))
        .attribute("qxWantsLayer", true)
        .attribute("qxClipsToBounds", false);
}

QXMarkupClass QXWidgetMarkup::viewClass(std::string_view name)
{
    if (QXMarkupClass found = QXClass(name))
        return found;
    // A name declared here can get its maker later: TNQXRegisterBoostToggleViews calls this first,
    // then binds a maker to a class that has none.
    return platform::runtime::ClassRegistry::declareClass(name, "QXDrawView");
}
