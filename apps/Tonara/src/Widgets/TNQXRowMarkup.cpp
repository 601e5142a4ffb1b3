// TNQXRowMarkup: the switch row, the icon slot, the star, the icon cell, the volume readout and the images they draw.
#include "TNQXRowMarkup.h"

#include "QXClasses.h"
#include "QXMarkupBuilder.h"
#include "QXMarkupLabel.h"
#include "QXMarkupPainter.h"
#include "QXElement.h"
#include "QXModelBase.h"
#include "QXView.h"
#include "QXWidgetMarkup.h"
#include "TNQXImageMarkup.h"
#include "TNVolumeFade.h"
#include "platform/AppKit/AccessibilityObject.h"
#include "platform/CoreGraphics/FontWeights.h"
#include "platform/Foundation/Bundle.h"

using platform::foundation::Value;

namespace {

// Builds the small markup trees that rows are made of, each bound to the model through a key and
// not through a value it reads itself. The switch row nests a switch in a stack and wraps both in
// one toggle of the same key, so the two follow the same state. The icon slot and the star lay two
// layers over each other and let one key decide which is seen. The volume part reads a fade from
// the model when asked, and its reset action writes back through the view's binding.
constexpr double kShrunk = 0.001;
constexpr double kDenyHitTestWithSubtree = 2;

// Returns the node with hit testing denied, so a picture laid in a row takes no clicks from the
// control around it. The constant is a double and is cast because the attribute is stored as an
// integer.
QXMarkupNode denyHitTest(const QXMarkupNode& node)
{
    return node.attribute("qxDenyHitTest", markupInteger(int64_t(kDenyHitTestWithSubtree)));
}

// Lays the nodes over each other about a common centre; a later one lies over an earlier one, so
// the order of `layers` matters.
QXMarkupNode centred(std::vector<QXMarkupNode> layers)
{
    return QXMarkupNode::zstack(QXMarkupAlignment::centre(), [&] { return layers; });
}

} // namespace

// Works on a copy: the painter's other styles are kept and only the "on" style is set, so a switch
// with its own painter keeps its look while off.
QXMarkupNode TNQXRowMarkup::withOnKnob(const QXMarkupNode& node)
{
    const QXMarkupNode toggle = node.attribute("axIsIgnored", true).tabStop(false);
    QXMarkupPainter fore;
    // A painter attribute that is absent, or is there but is no dictionary, both lead to the plain
    // painter.
    if (const Value* current = toggle.attributes.find("qxForePainter"); current && current->dictionary())
        fore = QXMarkupPainter(*current->dictionary());
    else
        fore = QXMarkupPainter().custom(QXClass("QXPainter"));
    // The track is the row's picture of the state; the knob's cut-out would show the row behind it.
    const QXMarkupPainter knobWhileOn =
        QXMarkupPainter::pressedFill(QXMarkupColor::catalog("windowBackground"), 12).setting(Value(false), "tnPunchOut");
    return toggle.attribute("qxForePainter", QXMarkupPainter::make(fore.style("on", knobWhileOn).attributes));
}

std::vector<QXMarkupNode> TNQXRowMarkup::makeSwitchRowContent(
    std::string_view key, const QXMarkupColor& onColor, const QXMarkupContent& content, double width, double height)
{
    // `width` and `height` are the size of the switch alone; the row takes its own size from its
    // content.
    const QXMarkupNode toggle = withOnKnob(QXMarkupNode::toggleSwitch(key, CGSize{width, height}, onColor));
    std::vector<QXMarkupNode> nodes{toggle};
    // An empty content function is allowed and leaves the switch as the only node; calling it
    // without this test would throw.
    for (QXMarkupNode& node : content ? content() : std::vector<QXMarkupNode>{})
        nodes.push_back(std::move(node));
    return nodes;
}

QXMarkupNode TNQXRowMarkup::makeSwitchRowMarkup(
    std::string_view key, const std::string& title, double width, double height, const RoleDescriber& describe)
{
    std::vector<QXMarkupNode> content = makeSwitchRowContent(key, QXMarkupColor::catalog("AccentColor"),
        [&] { return std::vector{QXMarkupLabel::label(title)}; }, width, height);
    const QXMarkupNode row =
        QXMarkupNode::stack("hstack", "left", MarkupDictionary{{"w", markupCGFloat(8)}}, "x", {}, std::move(content));
    // A given describer replaces the platform's lookup entirely. When it returns nothing the
    // platform is not asked after all; the row falls back to the word "switch" below.
    const std::optional<std::string> words = describe
        ? describe(platform::appkit::kAccessibilityCheckBoxRole, platform::appkit::kAccessibilitySwitchSubrole)
        : platform::appkit::accessibilityRoleDescription(
              platform::appkit::kAccessibilityCheckBoxRole, platform::appkit::kAccessibilitySwitchSubrole);
    // The row's toggle uses the same key as the switch inside it. The inner switch is out of
    // accessibility, so assistive software meets one control and not two.
    return TNQXImageMarkup::makeToggleButtonMarkup(key, row)
        .attribute("axRoleDescription", Value(words.value_or("switch")));
}

QXMarkupNode TNQXRowMarkup::iconSlot(std::string_view imageKey, std::string_view busyKey)
{
    QXMarkupNode image = TNQXImageMarkup::makeTemplateImageMarkup(
        imageKey, QXMarkupColor::catalog("content"), false, TNQXImageMarkup::kTemplateImagePainter, 1)
            .size(20, 16)
            .attribute("axIsIgnored", true);
    std::vector<QXMarkupNode> layers;
    // Without a busy key there is nothing to hide on, so the image stands alone and no spinner is
    // made.
    if (busyKey.empty()) {
        layers.push_back(image);
    } else {
        // Image and spinner read the same key in opposite senses, so one of them gives way as the
        // other appears.
        layers.push_back(image.hideOnKey(busyKey));
        layers.push_back(QXMarkupNode::spinner(std::string(busyKey)).size(20, 16));
    }
    // The stack repeats the 20 by 16 of its layers, so the slot keeps its place in the row
    // whichever layer shows.
    return denyHitTest(centred(std::move(layers)).size(20, 16)).attribute("axIsIgnored", true);
}

QXMarkupNode TNQXRowMarkup::makeFavoriteImageMarkup(const QXMarkupColor& color)
{
    // Clipping is off because the star's spring overshoots its full size, and the excess would be
    // cut at the edges.
    return denyHitTest(
        TNQXImageMarkup::makeAssetImageMarkup("favorite", color, *platform::foundation::Bundle::mainBundle())
            .stretch(QXMarkupAxis::both).attribute("qxClipsToBounds", false));
}

QXMarkupNode TNQXRowMarkup::makeFavoriteStarMarkup(
    const QXMarkupColor& color, std::string_view key, const QXMarkupNode& offContent)
{
    // When the key turns true this layer goes from 0.001 to 1 with a damping of 0.45, below 1, so
    // it swings past full size before it settles. Turning false it shrinks faster (0.15 against
    // 0.35) and with a damping of 1, so without a swing.
    const QXMarkupNode filled = QXWidgetMarkup::scale(makeFavoriteImageMarkup(color).valueKey(Value(key)), 1)
                                    .attribute("qxScaleOff", markupCGFloat(kShrunk))
                                    .attribute("qxScaleValueDriven", true)
                                    .attribute("qxAnimationResponse", markupCGFloat(0.35))
                                    .attribute("qxAnimationDamping", markupCGFloat(0.45))
                                    .attribute("qxScaleOffResponse", markupCGFloat(0.15))
                                    .attribute("qxScaleOffDamping", markupCGFloat(1));
    // The scales are the reverse of the filled star's: 0.001 while the key is true and 1 while it
    // is false. Both layers must use the same key, or both could show at once.
    const QXMarkupNode empty = QXWidgetMarkup::scale(offContent.valueKey(Value(key)), kShrunk)
                                   .attribute("qxScaleOff", markupCGFloat(1))
                                   .attribute("qxScaleValueDriven", true)
                                   .attribute("qxScaleDuration", markupCGFloat(0.15))
                                   .attribute("qxScaleOffDuration", markupCGFloat(0.15));
    return centred({filled, empty}).stretch(QXMarkupAxis::both).attribute("qxClipsToBounds", false).size(22, 22);
}

QXMarkupNode TNQXRowMarkup::makeIconCellContent(std::string_view imageKey)
{
    return TNQXImageMarkup::makeTemplateImageMarkup(
        imageKey, QXMarkupColor::catalog("content"), true, TNQXImageMarkup::kTemplateImagePainter, 1)
        .size(30, 28)
        .attribute("axIsIgnored", true)
        .flexAnchor(QXMarkupAnchor::Left);
}

QXMarkupNode TNQXRowMarkup::makeVolumeReadoutMarkup(
    const QXMarkupNode& valueNode, const QXMarkupColor& color, const ReadoutStyling& styling)
{
    QXMarkupNode percent = QXMarkupLabel::textStyle(QXMarkupLabel::label("%"), color, QXMarkupHAlign::Leading,
        QXMarkupVAlign::Centre, 4, std::nullopt, 11, platform::graphics::kFontWeightRegular);
    // The styling runs before the size, the hit testing and the accessibility attribute are set,
    // so these three hold whatever it returns.
    if (styling)
        percent = styling(percent);
    percent = denyHitTest(percent.size(10, 15)).attribute("axIsIgnored", true);
    // Only the "%" is taken out of accessibility; the value node keeps whatever it was given, so
    // the number can still be read out.
    const QXMarkupNode stack = QXMarkupNode::stack(
        "hstack", "left", MarkupDictionary{{"w", markupCGFloat(1)}}, "x", {}, {denyHitTest(valueNode), percent});
    return stack.hug(QXMarkupAxis::both).flexAnchor(QXMarkupAnchor::Right);
}

// The answer is 0 both for a model that cannot fade and for one with no fade running, so a caller
// can't tell the two apart.
double TNQXRowMarkup::volumeFadeDuration(const QXModelBase& model)
{
    const auto* fading = dynamic_cast<const TNVolumeFadeProviding*>(&model);
    if (!fading)
        return 0;
    const std::optional<TNVolumeFade> fade = fading->runningVolumeFade();
    return fade ? fade->duration : 0;
}

std::shared_ptr<QXModelBaseDoubleBinding> TNQXRowMarkup::volumeFadeDurationBinding()
{
    // The binding keeps no duration of its own; its function asks the model it is handed each time
    // it is called.
    return std::make_shared<QXModelBaseDoubleBinding>(
        "volumeFadeDuration", [](QXModelBase& model) { return volumeFadeDuration(model); });
}

void TNQXRowMarkup::readoutResetAction(const std::shared_ptr<platform::appkit::View>& view)
{
    // A null view, or one that is no QXView, has no binding to write to and is passed over. The
    // value is written as true and not toggled, so a repeated press asks for the same thing.
    if (auto bound = std::dynamic_pointer_cast<QXView>(view))
        bound->vlHelper().editModelValue(Value(true), true);
}
