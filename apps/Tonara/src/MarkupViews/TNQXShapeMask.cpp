// TNQXShapeMask: the conversion of the outline and the reused mask layer.
#include "TNQXShapeMask.h"

#include "platform/AppKit/LayerPointConversion.h"
#include "platform/AppKit/View.h"
#include "platform/CoreGraphics/PathTransform.h"
#include "platform/QuartzCore/ShapeLayer.h"
#include "platform/QuartzCore/Transaction.h"

using platform::quartz::Layer;
using platform::quartz::ShapeLayer;
using platform::quartz::Transaction;

// Carries an outline from one layer's space into another's and installs it there as the mask.
// TNQXApplyShapeMask makes sure the target has a layer, then drops the mask if either layer fails
// this strict size test. Otherwise it converts the path and puts it into the reused shape.
bool TNQXWiderAndTallerThanAPoint(const Layer& layer)
{
    return layer.bounds().size.width > 1 && layer.bounds().size.height > 1;
}

CGAffineTransform TNQXLayerTransformBetween(const Layer& source, const Layer& target)
{
    using platform::appkit::convertPointBetweenLayers;
    const CGPoint p00 = convertPointBetweenLayers(CGPointMake(0, 0), source, target);
    const CGPoint p10 = convertPointBetweenLayers(CGPointMake(1, 0), source, target);
    const CGPoint p01 = convertPointBetweenLayers(CGPointMake(0, 1), source, target);
    // If (0,0) lands on (10,20), (1,0) on (12,20) and (0,1) on (10,23), this gives {2, 0, 0, 3,
    // 10, 20}.
    return {p10.x - p00.x, p10.y - p00.y, p01.x - p00.x, p01.y - p00.y, p00.x, p00.y};
}

std::shared_ptr<ShapeLayer> TNQXReusedShapeMask(const Layer& layer)
{
    // A mask of another class fails the cast and is replaced.
    if (auto shape = std::dynamic_pointer_cast<ShapeLayer>(layer.mask()))
        return shape;
    return ShapeLayer::create();
}

void TNQXApplyShapeMask(platform::appkit::View& target, const std::optional<platform::graphics::Path>& path,
    const std::shared_ptr<Layer>& source)
{
    target.adoptBackingLayer();
    const auto& layer = target.layer();
    if (!layer)
        return;
    if (!path || !source || !TNQXWiderAndTallerThanAPoint(*source) || !TNQXWiderAndTallerThanAPoint(*layer)) {
        layer->setMask(nullptr);
        return;
    }
    auto moved = platform::graphics::copyByTransformingPath(*path, TNQXLayerTransformBetween(*source, *layer));
    // Leaves before the transaction begins, so none stays open.
    if (!moved)
        return;
    Transaction::begin();
    Transaction::setDisableActions(true);
    auto shape = TNQXReusedShapeMask(*layer);
    shape->setFrame(layer->bounds());
    shape->setPath(std::move(*moved));
    // Masking goes by alpha, so the fill must be opaque for the content to show.
    shape->setFillColor(platform::graphics::Color::white());
    layer->setMask(shape);
    Transaction::commit();
}
