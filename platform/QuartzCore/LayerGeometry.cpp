// platform::quartz::convertLayerPoint: each step between a layer and its superlayer, and its inverse.
#include "platform/QuartzCore/LayerGeometry.h"

#include <vector>

#include "platform/CoreGraphics/AffineTransform.h"
#include "platform/QuartzCore/Layer.h"

namespace platform::quartz {
namespace {

CGPoint toSuperlayer(CGPoint point, const Layer& layer, const Layer* superlayer)
{
    const CGRect frame = layer.frame();
    const CGPoint anchor{layer.anchorPoint().x * frame.size.width, layer.anchorPoint().y * frame.size.height};
    const double scale = layer.scale();
    CGPoint moved{(point.x - anchor.x) * scale, (point.y - anchor.y) * scale};
    moved = CGPointApplyAffineTransform(moved, CATransform3DGetAffineTransform(layer.transform()));
    const CGPoint position = layer.position();
    moved = CGPointMake(moved.x + position.x, moved.y + position.y);
    if (superlayer && superlayer->isGeometryFlipped())
        moved.y = superlayer->bounds().size.height - moved.y;
    return moved;
}

CGPoint fromSuperlayer(CGPoint point, const Layer& layer, const Layer* superlayer)
{
    if (superlayer && superlayer->isGeometryFlipped())
        point.y = superlayer->bounds().size.height - point.y;
    const CGPoint position = layer.position();
    CGPoint moved{point.x - position.x, point.y - position.y};
    const CGAffineTransform affine = CATransform3DGetAffineTransform(layer.transform());
    const CGFloat determinant = CGAffineTransformDeterminant(affine);
    // A layer folded flat has no inverse: its points are left where the fold put them.
    if (determinant != 0) {
        const CGPoint unmoved{moved.x, moved.y};
        moved.x = (affine.d * unmoved.x - affine.c * unmoved.y) / determinant;
        moved.y = (-affine.b * unmoved.x + affine.a * unmoved.y) / determinant;
    }
    const double scale = layer.scale();
    if (scale != 0)
        moved = CGPointMake(moved.x / scale, moved.y / scale);
    const CGRect frame = layer.frame();
    return {moved.x + layer.anchorPoint().x * frame.size.width, moved.y + layer.anchorPoint().y * frame.size.height};
}

} // namespace

const Layer& rootLayer(const Layer& layer)
{
    const Layer* step = &layer;
    while (auto superlayer = step->superlayer())
        step = superlayer.get();
    return *step;
}

CGPoint convertLayerPointToRoot(CGPoint point, const Layer& layer)
{
    const Layer* step = &layer;
    while (auto superlayer = step->superlayer()) {
        point = toSuperlayer(point, *step, superlayer.get());
        step = superlayer.get();
    }
    return point;
}

CGPoint convertLayerPointFromRoot(CGPoint point, const Layer& layer)
{
    std::vector<const Layer*> chain;
    for (const Layer* step = &layer; step->superlayer(); step = step->superlayer().get())
        chain.push_back(step);
    for (auto step = chain.rbegin(); step != chain.rend(); ++step)
        point = fromSuperlayer(point, **step, (*step)->superlayer().get());
    return point;
}

CGPoint convertLayerPoint(CGPoint point, const Layer& from, const Layer& to)
{
    return convertLayerPointFromRoot(convertLayerPointToRoot(point, from), to);
}

} // namespace platform::quartz
