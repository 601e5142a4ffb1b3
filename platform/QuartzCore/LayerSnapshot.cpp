// platform::quartz layer snapshots: on-screen state, pictures and proxy layers.
#include "platform/QuartzCore/LayerSnapshot.h"

#include <cmath>

#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/QuartzCore/Layer.h"
#include "platform/QuartzCore/MediaTime.h"
#include "platform/QuartzCore/ShapeLayer.h"
#include "platform/QuartzCore/Transaction.h"

namespace platform::quartz {

LayerOnScreenState onScreenState(const Layer& layer, bool modelGeometry)
{
    LayerOnScreenState state;
    state.hidden = layer.isHidden();
    state.contents = layer.contents();
    const bool presented = !modelGeometry && !layer.animationKeys().empty();
    // Only a shape layer has a path to report; for other layers state.path stays empty.
    const auto* shape = dynamic_cast<const ShapeLayer*>(&layer);
    if (presented) {
        const auto shown = layer.presentation(CACurrentMediaTime());
        state.position = shown.position;
        state.bounds = shown.bounds;
        state.opacity = shown.opacity;
        if (shape)
            state.path = shown.path;
    } else {
        state.position = layer.position();
        state.bounds = layer.bounds();
        state.opacity = layer.opacity();
        if (shape)
            state.path = shape->path();
    }
    if (const auto& mask = layer.mask()) {
        // The mask is judged by its own animations, whatever the layer's are and even when
        // modelGeometry is set.
        if (mask->animationKeys().empty()) {
            state.maskFrame = mask->frame();
        } else {
            const auto shown = mask->presentation(CACurrentMediaTime());
            const CGPoint anchor = mask->anchorPoint();
            // Presented values hold position and bounds but are not asked for a frame, so it is
            // worked out: position (50, 50), anchor (0.5, 0.5) and size 40 by 20 give the origin
            // (30, 40).
            state.maskFrame = CGRectMake(shown.position.x - anchor.x * shown.bounds.size.width,
                shown.position.y - anchor.y * shown.bounds.size.height, shown.bounds.size.width, shown.bounds.size.height);
        }
    }
    return state;
}

std::shared_ptr<const graphics::Bitmap> renderLayerSnapshot(Layer& layer, CGRect rect, CGFloat scale, bool flipped)
{
    // Written as negated comparisons so that NaN is refused too.
    if (!(rect.size.width >= 1) || !(rect.size.height >= 1) || !(scale > 0) || !std::isfinite(scale))
        return nullptr;
    // Rounded up so that a partly covered last pixel is kept: 10.3 points at scale 2 are 20.6,
    // hence 21 pixels.
    const int width = int(std::ceil(rect.size.width * scale));
    const int height = int(std::ceil(rect.size.height * scale));
    auto picture = graphics::Bitmap::create(width, height);
    if (!picture.ok())
        return nullptr;
    Transaction::begin();
    // Without this the temporary values below, and their restoring, could start implicit
    // animations.
    Transaction::setDisableActions(true);
    const double opacity = layer.opacity();
    const bool hidden = layer.isHidden();
    const CGRect frame = layer.frame();
    const CGPoint position = layer.position();
    layer.setOpacity(1);
    layer.setHidden(false);
    layer.setFrame(CGRectMake(frame.origin.x, frame.origin.y, rect.size.width, rect.size.height));
    {
        graphics::CairoDrawingContext context(*picture, scale);
        if (flipped) {
            // Together the two calls map y to height - y, so the top row lands at the bottom.
            context.translate(0, rect.size.height);
            context.scale(1, -1);
        }
        // The layer's own origin at the picture's: its place in its superlayer is not part of the picture.
        const CGPoint anchor = layer.anchorPoint();
        const auto shown = layer.presentation(CACurrentMediaTime());
        // Cancels the layer's offset in its superlayer: with anchor 0.5, width 100 and position 80
        // the left edge is at 30, and the shift is 50 - 80 = -30.
        context.translate(anchor.x * shown.bounds.size.width - shown.position.x, anchor.y * shown.bounds.size.height - shown.position.y);
        layer.render(context);
    }
    layer.setFrame(frame);
    // Set after the frame, since setting a frame also moves the position; this puts back the exact
    // saved value.
    layer.setPosition(position);
    layer.setHidden(hidden);
    layer.setOpacity(opacity);
    Transaction::commit();
    return graphics::Bitmap::freeze(std::move(*picture));
}

std::shared_ptr<Layer> makeProxyLayer(const Layer& layer, std::shared_ptr<const graphics::Bitmap> picture, CGFloat scale,
    CGRect bounds, CGPoint position, CGRect pictureFrame)
{
    auto container = Layer::create();
    container->setName("tnProxy");
    // The anchor comes before the frame and the position after it, because a frame is turned into
    // a position through the anchor and would overwrite one set earlier.
    container->setAnchorPoint(layer.anchorPoint());
    container->setFrame(CGRectMake(0, 0, bounds.size.width, bounds.size.height));
    container->setPosition(position);
    container->setMasksToBounds(true);
    auto image = Layer::create();
    image->setContents(std::move(picture));
    image->setContentsScale(scale);
    image->setContentsGravity(ContentsGravity::Resize);
    // With the anchor at the corner, the image's position is simply the origin of pictureFrame.
    image->setAnchorPoint(CGPointMake(0, 0));
    image->setFrame(pictureFrame);
    image->setGeometryFlipped(layer.isGeometryFlipped());
    container->addSublayer(image);
    return container;
}

} // namespace platform::quartz
