// TNQXPopoverModifiers: the context-menu button, the column caption, spacing, scale and the width-progress
// wrappers.
#include "TNQXPopoverModifiers.h"

#include "QXClasses.h"
#include "QXMarkupLabel.h"
#include "QXMarkupModifierRuntime.h"

#include "platform/CoreGraphics/FontWeights.h"

using platform::foundation::Value;

namespace {

// Builds small markup nodes and modifies copies of given ones, leaving the node passed in
// untouched. The two padding functions share one helper that picks the flex entry to write, and
// the two width-dependent wrappers share another that installs the modifier runtime and wraps the
// node in a common view class. What tells expanded from compact content is the attribute set on
// that wrapper afterwards.
constexpr double kCaptionHeight = 10;
// How far a caption's text may run past each side of its column.
constexpr double kCaptionOverhang = 40;

QXMarkupNode padded(const QXMarkupNode& node, double top, double bottom)
{
    // Returning here keeps zero edges out of the flex dictionary. If just one amount is 0, both
    // edges are still passed on.
    if (top == 0 && bottom == 0)
        return node;
    MarkupDictionary flex = node.flex();
    const bool toInsets = !node.attributes.contains("qxBackPainter") && !node.children.empty();
    // Left and right are passed as 0, since the callers here space vertically.
    QXMarkupNode::addEdges(flex, toInsets ? "insets" : "margins", 0, top, 0, bottom);
    return node.withFlex(std::move(flex));
}

QXMarkupNode widthProgressContent(const QXMarkupNode& node, std::string stem)
{
    // The wrapper relies on the modifier runtime, so it is installed here and callers need not
    // remember to. This runs on each wrapping, so the call has to tolerate repeats.
    installMarkupModifierRuntime();
    return node.wrapped(QXClass("TNQXWidthProgressContentView"), std::move(stem), {});
}

} // namespace

QXMarkupNode TNQXPopoverModifiers::makeContextMenuButtonMarkup(
    std::string_view title, QXMarkupViewAction action, std::vector<QXMarkupNode> content)
{
    QXMarkupNode node {QXMarkupNode::infoAttributes({}), std::move(content), "contextButton"};
    // The view class is set by name on a plain node, so the name must match the class exactly.
    node.attributes.set(Value("nsClass"), Value(QXClass("TNQXContextMenuBuilderActionButtonView")));
    node = node.attribute("qxTitle", Value(title)).size(150, 30).onPress(std::move(action));
    node = node.attribute("qxDisableOnNil", false).attribute("axIsIgnored", false);
    // An empty title still goes into qxTitle, but axTitle is left out instead of being set to an
    // empty string.
    if (!title.empty())
        node = node.attribute("axTitle", Value(title));
    // A keyboard stop like any button, with its ring.
    return node.focusRing(true, false, std::nullopt, false);
}

QXMarkupNode TNQXPopoverModifiers::makeColumnCaptionMarkup(std::string_view text, double width)
{
    QXMarkupNode label = QXMarkupLabel::textStyle(QXMarkupLabel::label(std::string(text)),
        QXMarkupColor::catalog("secondaryContent"), QXMarkupHAlign::Centre, QXMarkupVAlign::Centre, 4,
        std::nullopt, 11, platform::graphics::kFontWeightRegular);
    // For "Boost" in a column of 24 the label is 24 + 2 × 40 = 104 wide, centred in a caption of
    // 24, so it sticks out 40 on each side.
    label = label.size(width + 2 * kCaptionOverhang, std::nullopt);
    QXMarkupNode caption
        = QXMarkupNode::zstack(QXMarkupAlignment::centre(), [&] { return std::vector {label}; });
    caption = caption.size(width, kCaptionHeight);
    // Clipping would cut the label back to the column and undo the overhang.
    return caption.attribute("qxClipsToBounds", false).attribute("axIsIgnored", true);
}

QXMarkupNode TNQXPopoverModifiers::paddingTop(const QXMarkupNode& node, double amount)
{
    return padded(node, amount, 0);
}

QXMarkupNode TNQXPopoverModifiers::padding(const QXMarkupNode& node, double top, double bottom)
{
    return padded(node, top, bottom);
}

QXMarkupNode TNQXPopoverModifiers::scale(const QXMarkupNode& node, double scale)
{
    return node.attribute("qxScale", markupCGFloat(scale))
        .attribute("qxWantsLayer", true)
        .attribute("qxClipsToBounds", false);
}

QXMarkupNode TNQXPopoverModifiers::makeWidthProgressMarkup(
    const QXMarkupNode& node, bool enabled, bool easeIn)
{
    // Not enabled means no wrapper at all, so the content then shows in both widths.
    if (!enabled)
        return node;
    return widthProgressContent(node, "expandedContent")
        .attribute("qxExpandedContent", true)
        .attribute("qxWidthProgressEaseIn", easeIn);
}

QXMarkupNode TNQXPopoverModifiers::makeCompactOnlyMarkup(const QXMarkupNode& node, bool enabled)
{
    if (!enabled)
        return node;
    // Same view class as the expanded wrapper; this attribute and the stem are what differ, and no
    // easing is set.
    return widthProgressContent(node, "compactContent").attribute("qxCompactContent", true);
}

QXMarkupNode TNQXPopoverModifiers::makeCompactContentMarkup(const QXMarkupNode& node)
{
    return makeCompactOnlyMarkup(node, true);
}
