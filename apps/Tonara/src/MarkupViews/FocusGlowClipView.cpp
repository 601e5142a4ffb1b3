// FocusGlowClipView: its cutting layer, set up once.
#include "FocusGlowClipView.h"

#include "platform/QuartzCore/Layer.h"

// Makes an empty-framed clip view ready for use, adopting its backing layer first because the
// masking is set on that layer.
std::shared_ptr<FocusGlowClipView> FocusGlowClipView::create()
{
    auto clip = std::make_shared<FocusGlowClipView>(PassKey());
    clip->adoptBackingLayer();
    if (const auto& layer = clip->layer())
        layer->setMasksToBounds(true);
    clip->setClipsToBounds(true);
    return clip;
}

FocusGlowClipView::FocusGlowClipView(PassKey)
    : View(CGRectZero)
{
}
