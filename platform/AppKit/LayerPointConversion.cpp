// platform::appkit::convertPointBetweenLayers: through the layer trees and, between them, the views that own their roots.
#include "platform/AppKit/LayerPointConversion.h"

#include "platform/AppKit/View.h"
#include "platform/AppKit/ViewLayerDelegate.h"
#include "platform/QuartzCore/Layer.h"
#include "platform/QuartzCore/LayerGeometry.h"

namespace platform::appkit {
namespace {

// A point of a view's layer (from its top left, y downwards) in the view's bounds.
CGPoint layerToBounds(const View& view, CGPoint point)
{
    const CGRect bounds = view.bounds();
    const CGFloat y = view.isFlipped() ? point.y + bounds.origin.y : bounds.size.height - point.y + bounds.origin.y;
    return {point.x + bounds.origin.x, y};
}

} // namespace

CGPoint convertPointBetweenLayers(CGPoint point, const quartz::Layer& from, const quartz::Layer& to)
{
    const quartz::Layer& fromRoot = quartz::rootLayer(from);
    const quartz::Layer& toRoot = quartz::rootLayer(to);
    CGPoint inRoot = quartz::convertLayerPointToRoot(point, from);
    if (&fromRoot != &toRoot) {
        const auto fromView = ViewLayerDelegate::viewOf(fromRoot);
        const auto toView = ViewLayerDelegate::viewOf(toRoot);
        if (fromView && toView) {
            const CGPoint inWindow = fromView->convertPointToView(layerToBounds(*fromView, inRoot), nullptr);
            inRoot = toView->convertPointToLayer(toView->convertPointFromView(inWindow, nullptr));
        }
    }
    return quartz::convertLayerPointFromRoot(inRoot, to);
}

} // namespace platform::appkit
