// TNQXOutputGroupChipView: the layer set-up, the shadow's look by appearance and its capsule path, and the markup.
#include "TNQXOutputGroupChipView.h"

#include <mutex>

#include "QXClasses.h"
#include "QXMarkupAlignment.h"
#include "QXMarkupColor.h"
#include "QXMarkupFont.h"
#include "QXMarkupSymbolOptions.h"
#include "QXObjectFromInfo.h"
#include "platform/AppKit/Appearance.h"
#include "platform/CoreGraphics/FontWeights.h"
#include "platform/CoreGraphics/Path.h"
#include "platform/QuartzCore/Layer.h"

using platform::foundation::Value;

// Keeps a capsule-shaped shadow on the view's own layer in step with its size and appearance, and
// builds the markup that lays a symbol over that capsule. create makes the layer first, then
// styles and fits the shadow; later an appearance change restyles it and a frame change refits it.
// Both steps return early while there is no layer. The markup refers to the view by class name, so
// the builder registers the class before it makes the nodes.
std::shared_ptr<TNQXOutputGroupChipView> TNQXOutputGroupChipView::create(CGRect frame)
{
    auto chip = std::make_shared<TNQXOutputGroupChipView>(PassKey{}, frame);
    chip->setWantsLayer(true);
    chip->adoptBackingLayer();
    chip->layer()->setMasksToBounds(false);
    // This call and the next need the layer adopted above; made earlier, they would return without
    // setting anything.
    chip->applyShadowStyle();
    chip->layout();
    return chip;
}

// make_shared needs a public constructor; the private PassKey keeps outside code from calling it,
// so a chip comes from create with its layer set up.
TNQXOutputGroupChipView::TNQXOutputGroupChipView(PassKey, CGRect frame) : QXDrawView(frame) { }

void TNQXOutputGroupChipView::viewDidChangeEffectiveAppearance()
{
    QXDrawView::viewDidChangeEffectiveAppearance();
    applyShadowStyle();
}

void TNQXOutputGroupChipView::viewFrameDidChange(CGRect oldFrame)
{
    QXDrawView::viewFrameDidChange(oldFrame);
    // Plain views have no deferred layout pass here: a new frame lays out at once.
    layout();
}

void TNQXOutputGroupChipView::layout()
{
    const auto& backing = layer();
    if (!backing)
        return;
    const CGRect rect = bounds();
    platform::graphics::Path capsule;
    // Half the height as radius gives round ends: a 20 by 20 chip gets radius 10, a circle. The
    // path has fixed coordinates and does not follow the bounds by itself, so it is rebuilt here
    // at a new size.
    capsule.addRoundedRect(rect, rect.size.height / 2);
    backing->setShadowPath(std::move(capsule));
}

void TNQXOutputGroupChipView::applyShadowStyle()
{
    const auto& backing = layer();
    if (!backing)
        return;
    const auto look = effectiveAppearance();
    // Without an appearance there is no match, and the comparison below then gives an opacity of
    // 0, as in the light look.
    const std::optional<std::string> match = look
        ? look->bestMatchFromAppearancesWithNames({platform::appkit::kAppearanceNameDarkAqua, platform::appkit::kAppearanceNameAqua})
        : std::nullopt;
    backing->setShadowColor(platform::graphics::Color::black());
    // Of the shadow's values only the opacity depends on the appearance; the others are set again
    // to the same values.
    backing->setShadowOpacity(match == platform::appkit::kAppearanceNameDarkAqua ? kDarkShadowOpacity : 0);
    backing->setShadowRadius(1);
    backing->setShadowOffset(CGSizeMake(0, -1));
}

std::vector<QXMarkupNode> outputGroupChipMarkup(const std::string& symbolName)
{
    TNQXRegisterOutputGroupChipView();
    QXMarkupNode background;
    background.generatedNameStem = "outputGroupChip";
    background = background.attribute("nsClass", Value(QXClass("TNQXOutputGroupChipView")))
                     .selectableBackground(QXMarkupColor::catalog("systemGray", 50), std::nullopt, 1000)
                     .attribute("qxWantsLayer", true)
                     .attribute("qxClipsToBounds", false)
                     .attribute("axIsIgnored", true)
                     .stretch(QXMarkupAxis::both);
    QXMarkupSymbolOptions options{.color = QXMarkupColor::catalog("content"), .scale = 1, .size = 13};
    // The options take the weight as an index, so the semibold constant is mapped to the nearest
    // one.
    options.weightIndex = QXMarkupFont::nearestWeight(platform::graphics::kFontWeightSemibold);
    QXMarkupNode symbol = QXMarkupNode::symbol(symbolName, options)
                              .attribute("axIsIgnored", true)
                              .stretch(QXMarkupAxis::both);
    return {background, symbol};
}

QXMarkupNode outputGroupChip(const std::string& symbolName)
{
    // The block captures symbolName by reference, so it has to run before zstack returns.
    return QXMarkupNode::zstack(QXMarkupAlignment::centre(), [&] { return outputGroupChipMarkup(symbolName); }).size(20, 20);
}

void TNQXRegisterOutputGroupChipView()
{
    static std::once_flag registered;
    // The order matters: the base classes are declared first, then this class with QXDrawView as
    // its parent, then the factory bound to its name. Later calls, one for each chip built, skip
    // the block.
    std::call_once(registered, [] {
        QXDeclareClasses();
        platform::runtime::ClassRegistry::declareClass("TNQXOutputGroupChipView", "QXDrawView");
        QXRegisterInfoClass("TNQXOutputGroupChipView", [] { return TNQXOutputGroupChipView::create(); });
    });
}
