// TNQXBoostToggleFace: the boost toggle's disc, backdrop and chevrons, and the chevrons' order.
#include "TNQXBoostToggleFace.h"

#include <algorithm>
#include <mutex>

#include "QXClasses.h"
#include "QXDrawView.h"
#include "QXMarkupColor.h"
#include "QXMarkupPainter.h"
#include "QXMarkupSymbolOptions.h"
#include "QXObjectFromInfo.h"
#include "QXWidgetMarkup.h"
#include "platform/AppKit/View.h"
#include "platform/ObjectRuntime/ClassRegistry.h"

using platform::foundation::Value;

namespace {

// Builds the boost toggle's face as three layers that share one model key: a disc and a backdrop
// scaled in opposite directions, and a column of chevrons. makeBoostToggleFace takes them from
// makeBoostToggleLayers, anchors each and wraps them in a single drawing view. Both chevron
// classes are reached through QXWidgetMarkup::viewClass, so their names resolve before
// registration, and TNQXRegisterBoostToggleViews then gives a maker to a class still without one.
constexpr double kScaleSeconds = 0.15;
// Just above zero, where a scale still has an inverse; a 24-point disc shrinks to 0.024 points.
constexpr double kShrunk = 0.001;
constexpr double kBlackWeight = 8;

// Full size at `onScale` while the value at `key` is on, at `offScale` while off.
QXMarkupNode valueScaled(const QXMarkupNode& node, std::string_view key, double onScale, double offScale)
{
    // QXWidgetMarkup::scale supplies the scale while on and the layer; the off scale, the key and
    // the times added here complete the other end of the change.
    return QXWidgetMarkup::scale(node, onScale)
        .attribute("qxScaleOff", markupCGFloat(offScale))
        .valueKey(Value(key))
        .attribute("qxScaleValueDriven", true)
        .attribute("qxScaleDuration", markupCGFloat(kScaleSeconds))
        .attribute("qxScaleOffDuration", markupCGFloat(kScaleSeconds));
}

} // namespace

QXMarkupNode TNQXBoostToggleFace::makeBoostChevron(std::string_view key)
{
    QXMarkupNode chevron = QXMarkupNode::symbol("chevron.compact.up",
        {.color = QXMarkupColor::catalog("content"), .onColor = QXMarkupColor::catalog("accentContent"), .size = 11,
            .weightIndex = kBlackWeight});
    return chevron.valueKey(Value(key))
        .attribute("nsClass", Value(QXWidgetMarkup::viewClass("TNQXBoostChevronView")))
        .size(15, 6)
        .attribute("qxWantsLayer", true)
        .attribute("qxClipsToBounds", false)
        .attribute("qxDenyHitTest", markupInteger(2));
}

QXMarkupNode TNQXBoostToggleFace::makeBoostChevronColumn(std::string_view key)
{
    // Three chevrons 6 points high with a spacing of -1 come to 3 * 6 - 2 = 16, the height set
    // below; a new chevron size or count has to keep this sum.
    QXMarkupNode column = QXMarkupNode::stack("vstack", "top", MarkupDictionary{{"h", markupCGFloat(-1)}}, "y", {},
        {makeBoostChevron(key), makeBoostChevron(key), makeBoostChevron(key)});
    return column.attribute("nsClass", Value(QXWidgetMarkup::viewClass("TNQXBoostChevronsView")))
        .valueKey(Value(key))
        .size(16, 16)
        .padding(1, 0, 0, 0, 0, 0)
        .attribute("qxClipsToBounds", false);
}

std::vector<QXMarkupNode> TNQXBoostToggleFace::makeBoostToggleLayers(std::string_view key)
{
    const QXMarkupNode disc =
        valueScaled(QXMarkupNode::circle(QXMarkupColor::catalog("AccentColor"), std::nullopt, 0).size(24, 24), key, 1,
            kShrunk);
    QXMarkupNode backdrop = QXMarkupNode::drawView().size(24, 24).attribute(
        "qxBackPainter", QXMarkupPainter::make(QXMarkupPainter::rowControlBackground().attributes));
    // The scales are swapped against the disc's: while on, the backdrop is at 0.001 and the disc
    // at 1, and the other way round while off.
    backdrop = valueScaled(backdrop, key, kShrunk, 1);
    return {disc, backdrop, makeBoostChevronColumn(key)};
}

QXMarkupNode TNQXBoostToggleFace::makeBoostToggleFace(std::string_view key)
{
    std::vector<QXMarkupNode> layers = makeBoostToggleLayers(key);
    // Over one another, in the middle of the toggle, not one below the other.
    for (QXMarkupNode& layer : layers)
        layer = layer.anchored();
    MarkupDictionary layout{{"flow", "top"}, {"hugx", true}, {"hugy", true}};
    // Read from the layers before they are moved into the face, after which the vector can no
    // longer be relied on.
    if (auto stretch = QXMarkupNode::stretchFromChildren(layers, "y"))
        layout.set(Value("stretch"), Value(std::move(*stretch)));
    QXMarkupNode face{QXMarkupNode::infoAttributes({}), std::move(layers), "boostFace"};
    face.attributes.set(Value("nsClass"), Value(QXClass("QXDrawView")));
    face = face.withFlex(std::move(layout)).stretch(QXMarkupAxis::both);
    return face.attribute("qxDenyHitTest", markupInteger(2));
}

std::vector<std::shared_ptr<platform::appkit::View>> TNQXBoostToggleFace::sortedTopDown(
    std::vector<std::shared_ptr<platform::appkit::View>> chevrons, bool flipped)
{
    const double sign = flipped ? -1 : 1;
    // Unflipped, a larger y is higher, so chevrons at 0, 5 and 10 come out as 10, 5, 0; flipped,
    // the sign turns the comparison and they come out as 0, 5, 10.
    std::stable_sort(chevrons.begin(), chevrons.end(), [sign](const auto& a, const auto& b) {
        return CGRectGetMinY(a->frame()) * sign > CGRectGetMinY(b->frame()) * sign;
    });
    return chevrons;
}

void TNQXRegisterBoostToggleViews()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        // Both names go through the runtime first, which binds the makers it knows, so the test
        // below sees a maker that is already registered and leaves it in place.
        QXWidgetMarkup::viewClass("TNQXBoostChevronsView");
        QXWidgetMarkup::viewClass("TNQXBoostChevronView");
        for (const char* name : {"TNQXBoostChevronsView", "TNQXBoostChevronView"}) {
            // Asked of the registry itself: the runtime's own lookup binds every maker it knows first.
            auto declared = platform::runtime::ClassRegistry::lookUpClass(name);
            if (!declared || !declared->hasMaker())
                QXRegisterInfoClass(name, [] { return std::make_shared<QXDrawView>(); });
        }
    });
}
