// TNQXShapeMask: cutting a view's layer to an outline drawn in another layer's space, as popovers cut what they show
// to their shape; and what a popover's content offers to cut other views to its outline.
#pragma once

// Masks change inside a transaction with actions off and reuse the layer's
// shape mask, so an outline that follows a resize neither animates nor makes
// layers. Main thread.
//
//     TNQXApplyShapeMask(*overlay, backgroundShape->path(), backgroundShape);
//     if (auto* shaped = dynamic_cast<TNQXPopoverMaskSyncing*>(host.get())) shaped->syncPopoverMask(*overlay);

#include <memory>
#include <optional>

#include "platform/CoreGraphics/AffineTransform.h"
#include "platform/CoreGraphics/Path.h"
#include "platform/Foundation/Geometry.h"

namespace platform::appkit {
class View;
}
namespace platform::quartz {
class Layer;
class ShapeLayer;
}

// Cuts `target` to `path`, drawn in `source`'s coordinates. `target` gets a
// layer. Without a path or a source, or when either layer is not more than a
// point each way, the mask goes; when the path cannot be carried into the
// target's space, the mask stays as it was.
void TNQXApplyShapeMask(platform::appkit::View& target, const std::optional<platform::graphics::Path>& path,
    const std::shared_ptr<platform::quartz::Layer>& source);

// Both sides more than a point: an outline converted into a smaller layer would not survive.
bool TNQXWiderAndTallerThanAPoint(const platform::quartz::Layer& layer);
// The transform that carries `source`'s unit square onto where it lies in `target`.
CGAffineTransform TNQXLayerTransformBetween(const platform::quartz::Layer& source, const platform::quartz::Layer& target);
// The layer's shape mask, reused, else a new one; not yet installed.
std::shared_ptr<platform::quartz::ShapeLayer> TNQXReusedShapeMask(const platform::quartz::Layer& layer);

// A view that cuts its content to a popover's outline and can cut another view to the same outline.
class TNQXPopoverMaskSyncing {
public:
    virtual ~TNQXPopoverMaskSyncing() = default;
    // Masks `view` to the outline as it stands now; removes its mask when there is none.
    virtual void syncPopoverMask(platform::appkit::View& view) = 0;
};
