// platform::quartz::convertLayerPoint: each step between a layer and its superlayer, and its inverse.
#include "platform/QuartzCore/LayerGeometry.h"

#include <optional>
#include <vector>

#include "platform/CoreGraphics/AffineTransform.h"
#include "platform/QuartzCore/Layer.h"

namespace platform::quartz {
namespace {

// `point` of `layer` moved by `transform`'s affine part about the layer's anchor point, or back again.
CGPoint aboutAnchor(CGPoint point, const Layer& layer, const CGAffineTransform& transform)
{
    // The anchor point is a fraction of the size, so it is multiplied out before it can be
    // subtracted from a point.
    const CGRect frame = layer.frame();
    const CGPoint anchor{layer.anchorPoint().x * frame.size.width, layer.anchorPoint().y * frame.size.height};
    // The anchor becomes the origin while the transform runs. With an anchor at (50, 50) and a
    // scale of 2, (60, 50) becomes (10, 0), then (20, 0), and ends at (70, 50).
    const CGPoint moved = CGPointApplyAffineTransform(CGPointMake(point.x - anchor.x, point.y - anchor.y), transform);
    return {moved.x + anchor.x, moved.y + anchor.y};
}

// The inverse of an affine transform; none for one folded flat.
std::optional<CGAffineTransform> inverted(const CGAffineTransform& t)
{
    const CGFloat determinant = CGAffineTransformDeterminant(t);
    if (determinant == 0)
        return std::nullopt;
    // The last two terms undo the translation after the linear part is inverted: scale 2 with tx
    // 10 gives scale 0.5 with tx -5, so 20 goes back to 5.
    return CGAffineTransform {t.d / determinant, -t.b / determinant, -t.c / determinant, t.a / determinant,
        (t.c * t.ty - t.d * t.tx) / determinant, (t.b * t.tx - t.a * t.ty) / determinant};
}

// The order is fixed: scale and transform act about the anchor, then position places the anchor in
// the superlayer. With size 100 by 100, anchor point (0.5, 0.5), scale 2, an identity transform
// and position (200, 200), the point (60, 50) lands on (220, 200).
CGPoint toSuperlayer(CGPoint point, const Layer& layer, const Layer* superlayer)
{
    const CGRect frame = layer.frame();
    const CGPoint anchor{layer.anchorPoint().x * frame.size.width, layer.anchorPoint().y * frame.size.height};
    const double scale = layer.scale();
    CGPoint moved{(point.x - anchor.x) * scale, (point.y - anchor.y) * scale};
    moved = CGPointApplyAffineTransform(moved, CATransform3DGetAffineTransform(layer.transform()));
    const CGPoint position = layer.position();
    moved = CGPointMake(moved.x + position.x, moved.y + position.y);
    // The flip needs the position added first, because it mirrors within the superlayer's height:
    // at height 300, y 20 becomes 280.
    if (superlayer && superlayer->isGeometryFlipped())
        moved.y = superlayer->bounds().size.height - moved.y;
    // Outside the flip, as drawing applies it: the superlayer's transform of its sublayers.
    if (superlayer && !CATransform3DIsIdentity(superlayer->sublayerTransform()))
        moved = aboutAnchor(moved, *superlayer, CATransform3DGetAffineTransform(superlayer->sublayerTransform()));
    return moved;
}

// Takes the steps in the opposite order to toSuperlayer, beginning with the superlayer's sublayer
// transform and ending with the anchor.
CGPoint fromSuperlayer(CGPoint point, const Layer& layer, const Layer* superlayer)
{
    if (superlayer && !CATransform3DIsIdentity(superlayer->sublayerTransform())) {
        // A sublayer transform without an inverse is skipped, and the point goes on unchanged.
        if (auto back = inverted(CATransform3DGetAffineTransform(superlayer->sublayerTransform())))
            point = aboutAnchor(point, *superlayer, *back);
    }
    // Mirroring is its own inverse, so the formula is the same as on the way up: 280 goes back to
    // 20.
    if (superlayer && superlayer->isGeometryFlipped())
        point.y = superlayer->bounds().size.height - point.y;
    const CGPoint position = layer.position();
    CGPoint moved{point.x - position.x, point.y - position.y};
    const CGAffineTransform affine = CATransform3DGetAffineTransform(layer.transform());
    const CGFloat determinant = CGAffineTransformDeterminant(affine);
    // A layer folded flat has no inverse: its points are left where the fold put them.
    if (determinant != 0) {
        // Both lines below need the old x and y; without the copy, the second would read the x
        // just written by the first.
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
    // A layer without a superlayer is its own root.
    const Layer* step = &layer;
    while (auto superlayer = step->superlayer())
        step = superlayer.get();
    return *step;
}

CGPoint convertLayerPointToRoot(CGPoint point, const Layer& layer)
{
    const Layer* step = &layer;
    while (auto superlayer = step->superlayer()) {
        // Each result is in the superlayer's space, which is the space the next step up expects.
        point = toSuperlayer(point, *step, superlayer.get());
        step = superlayer.get();
    }
    return point;
}

CGPoint convertLayerPointFromRoot(CGPoint point, const Layer& layer)
{
    // Superlayers can only be followed upwards, but this conversion has to run downwards, so the
    // path is collected first. For C in B in root A it holds C, B and is walked as B, C. The root
    // has no step of its own.
    std::vector<const Layer*> chain;
    for (const Layer* step = &layer; step->superlayer(); step = step->superlayer().get())
        chain.push_back(step);
    for (auto step = chain.rbegin(); step != chain.rend(); ++step)
        point = fromSuperlayer(point, **step, (*step)->superlayer().get());
    return point;
}

CGPoint convertLayerPoint(CGPoint point, const Layer& from, const Layer& to)
{
    // Goes through the root even for siblings. Both layers should share that root, since the point
    // in between is read as being in the root space of each.
    return convertLayerPointFromRoot(convertLayerPointToRoot(point, from), to);
}

} // namespace platform::quartz
