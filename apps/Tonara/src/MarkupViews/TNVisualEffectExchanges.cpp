// TNVisualEffectExchanges: the accent tint over the effect views' layer update, and its installer.
#include "TNVisualEffectExchanges.h"

#include "platform/AppKit/SystemAccent.h"
#include "platform/AppKit/VisualEffectView.h"
#include "platform/QuartzCore/Layer.h"

#include "MWAppThemeCenter.h"

using platform::appkit::VisualEffectView;

namespace {

// Layers an accent tint over the effect views' update through a keyed hook: each update runs the
// previous implementation, then tintLayerTree recolours the view's layers from the top down. The
// same key installs the tint and takes it out.
constexpr const char* kInstallKey = "tnUpdateLayer";

void tnUpdateLayer(const std::function<void(VisualEffectView&)>& previous, VisualEffectView& view)
{
    // Must come first: the tint recolours the backgrounds this update leaves, and an update
    // running later could overwrite it.
    previous(view);
    const auto& layer = view.layer();
    if (!layer)
        return;
    tintLayerTree(*layer, view, platform::appkit::SystemAccent::isGraphite(),
        MWAppThemeCenter::sharedCenter().accentForCurrentTheme());
}

} // namespace

void TNVisualEffectExchanges::vlDoSwizzle(const std::function<void()>& installDraggingAdjustment)
{
    auto& slot = VisualEffectView::updateLayerHook();
    if (slot.isMissing())
        return;
    slot.install(kInstallKey, tnUpdateLayer);
    // An empty function is allowed and skipped, since calling one would throw.
    if (installDraggingAdjustment)
        installDraggingAdjustment();
}

void TNVisualEffectExchanges::restoreForTesting()
{
    // Only the tint is undone; what the dragging adjustment installed stays.
    VisualEffectView::updateLayerHook().restore(kInstallKey);
}

void tintLayerTree(platform::quartz::Layer& layer, const VisualEffectView& view, bool graphite,
    const platform::graphics::Color& accent)
{
    // A layer the platform left clear is no part of the material's colour.
    if (layer.backgroundColor() && view.isEmphasized())
        layer.setBackgroundColor(graphite ? accent.withAlpha(TNVisualEffectExchanges::kGraphiteAccentAlpha) : accent);
    for (const auto& sublayer : layer.sublayers())
        tintLayerTree(*sublayer, view, graphite, accent);
}
