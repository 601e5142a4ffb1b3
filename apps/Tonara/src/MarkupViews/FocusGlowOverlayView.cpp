// FocusGlowOverlayView: its layer, set up once.
#include "FocusGlowOverlayView.h"

#include "platform/QuartzCore/Layer.h"

namespace {
// The layer redraws when marked, as the platform's "on set needs display" policy.
constexpr int64_t kRedrawOnSetNeedsDisplay = 1;
}

std::shared_ptr<FocusGlowOverlayView> FocusGlowOverlayView::create()
{
    auto overlay = std::make_shared<FocusGlowOverlayView>(PassKey());
    overlay->adoptBackingLayer();
    overlay->setLayerContentsRedrawPolicy(kRedrawOnSetNeedsDisplay);
    if (const auto& layer = overlay->layer()) {
        layer->setMasksToBounds(false);
        layer->setContentsGravity(platform::quartz::ContentsGravity::Resize);
    }
    overlay->setAlphaValue(0);
    overlay->setHidden(true);
    return overlay;
}

FocusGlowOverlayView::FocusGlowOverlayView(PassKey)
    : View(CGRectZero)
{
}
