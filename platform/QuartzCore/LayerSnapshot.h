// platform::quartz layer snapshots: what a layer shows on screen now, a picture of it at chosen bounds, and a proxy layer that stands in for it.
#pragma once

// A layer's on-screen state is read from its presentation while it has
// animations running, so that a change begun in the middle of another starts
// from what shows; its hidden flag and contents are always the model's. A
// snapshot draws the layer alone (its sublayers included) at full opacity and
// shown, at the bounds asked, without animating anything, and puts its
// opacity, hidden flag and bounds back. Main queue only.
//
//     auto before = onScreenState(*layer);
//     auto picture = renderLayerSnapshot(*layer, before.bounds, 2, false);
//     auto proxy = makeProxyLayer(*layer, picture, 2, before.bounds, before.position);

#include <memory>
#include <optional>

#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/Path.h"
#include "platform/Foundation/Geometry.h"

namespace platform::quartz {

class Layer;

struct LayerOnScreenState {
    CGPoint position{0, 0};
    CGRect bounds{};
    double opacity = 1;
    bool hidden = false;
    // A shape layer's path.
    std::optional<graphics::Path> path;
    // The mask's frame, as it presents itself while it animates; none without a mask.
    std::optional<CGRect> maskFrame;
    std::shared_ptr<const graphics::Bitmap> contents;
};

// With `modelGeometry` the position, bounds, opacity and path are the model's even while animations run.
LayerOnScreenState onScreenState(const Layer& layer, bool modelGeometry = false);

// The layer drawn into a picture of `rect`'s size at `scale` pixels a point,
// flipped upside down when asked; none for a rectangle narrower or lower
// than a point, or a picture that cannot be made.
std::shared_ptr<const graphics::Bitmap> renderLayerSnapshot(Layer& layer, CGRect rect, CGFloat scale, bool flipped);

// A container with `layer`'s anchor point at `bounds` and `position`, cut to
// its bounds, holding one image layer that shows `picture` stretched over
// `pictureFrame` at `scale`, flipped as `layer` is.
std::shared_ptr<Layer> makeProxyLayer(const Layer& layer, std::shared_ptr<const graphics::Bitmap> picture, CGFloat scale,
    CGRect bounds, CGPoint position, CGRect pictureFrame);

} // namespace platform::quartz
