// TNQXImageMarkup: the asset and template image cells and the toggle button.
#include "TNQXImageMarkup.h"

#include "QXClasses.h"
#include "QXMarkupAssetImages.h"
#include "QXMarkupPainter.h"

#include "platform/Foundation/Bundle.h"

using platform::foundation::Value;

namespace {

// Builds markup nodes for images and toggle buttons. The two image builders each assemble a
// painter, then pass it here to become the foreground painter of an "image" node; the colour comes
// along only to decide whether the node's foreground style is locked. The toggle builders wrap
// content that already exists and bind the wrapper to a model key.
QXMarkupNode imageCell(const QXMarkupPainter& painter, const std::optional<QXMarkupColor>& color)
{
    QXMarkupNode node {QXMarkupNode::infoAttributes({}), {}, "image"};
    node.attributes.set(Value("nsClass"), Value(QXClass("QXDrawView")));
    node = node.attribute("qxForePainter", QXMarkupPainter::make(painter.attributes))
               .attribute("qxDisableOnNil", false)
               .attribute("axIsIgnored", true);
    // A tinted image keeps its own colour whatever foreground its surroundings draw in.
    if (color)
        node = node.attribute("qxForegroundStyleLocked", true);
    return node;
}

// True only when the attribute is present, holds a boolean and that boolean is true; a missing or
// non-boolean value leaves the focus effect on.
bool focusEffectDisabled(const QXMarkupNode& node)
{
    const Value* disabled = node.attributes.find("qxFocusEffectDisabled");
    return disabled && disabled->boolean() && *disabled->boolean();
}

} // namespace

QXMarkupNode TNQXImageMarkup::makeAssetImageMarkup(std::string_view name,
    const std::optional<QXMarkupColor>& color, const platform::foundation::Bundle& bundle)
{
    // A name the bundle lacks still goes to the painter: the registry may learn it later.
    (void)registerAssetImage(std::string(name), bundle);
    QXMarkupPainter painter
        = QXMarkupPainter().custom(QXClass("QXImagePainter")).image(std::string(name)).alignment(0.5, 0.5);
    // With a colour no alpha is set, so the image looks the same in key and other windows. Without
    // one, the base alpha is 50 and the "keyWindow" style raises it to 100.
    if (color)
        painter = painter.tintColor(*color);
    else
        painter
            = painter.alpha(50).style("keyWindow", QXMarkupPainter().custom(QXClass("QXPainter")).alpha(100));
    return imageCell(painter, color);
}

QXMarkupNode TNQXImageMarkup::makeTemplateImageMarkup(std::string_view valueKey,
    const std::optional<QXMarkupColor>& color, bool noUpscale, std::string_view painterClass,
    double imageFraction)
{
    QXMarkupPainter painter = QXMarkupPainter()
                                  .custom(QXClass(painterClass))
                                  .alignment(0.5, 0.5)
                                  .tintColor(color.value_or(QXMarkupColor::catalog("content")));
    if (noUpscale)
        painter = painter.setting(Value(true), "qxNoUpscale");
    if (imageFraction != 1)
        painter = painter.setting(markupCGFloat(imageFraction), "qxImageFraction");
    // The dimming goes through the artwork alpha and is set for this one painter class; any other
    // class named by the caller gets no "keyWindow" style.
    if (painterClass == kTemplateImagePainter)
        painter = painter.artworkAlpha(50).style(
            "keyWindow", QXMarkupPainter().custom(QXClass("QXPainter")).artworkAlpha(100));
    // The caller's own optional is passed on, not the "content" fallback, so a cell without an
    // explicit colour stays unlocked even though its painter has a tint.
    return imageCell(painter, color).valueKey(Value(valueKey));
}

QXMarkupNode TNQXImageMarkup::makeToggleButtonMarkup(std::string_view valueKey, const QXMarkupNode& content)
{
    QXMarkupNode node = content.wrapped(QXClass("QXBuilderButtonView"), "toggle", {});
    node = node.attribute("qxButtonType", "toggle").valueKey(Value(valueKey));
    node = node.attribute("qxDisableOnNil", false)
               .tabStop(true)
               .attribute("axIsIgnored", false)
               .attribute("axRoleDescription", "Toggle Button");
    // The flag is read from the content, since the wrapper is the node that would become
    // focusable.
    if (focusEffectDisabled(content))
        return node;
    return node.focusable(true, false, std::nullopt, false);
}

QXMarkupNode TNQXImageMarkup::makeToggleButtonMarkup(
    std::string_view valueKey, const QXMarkupContent& content)
{
    // An empty content function counts as no nodes; whatever it yields is reduced to the single
    // node the other overload wraps.
    return makeToggleButtonMarkup(
        valueKey, QXMarkupNode::reduced(content ? content() : std::vector<QXMarkupNode> {}));
}
