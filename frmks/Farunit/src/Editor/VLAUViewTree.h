// VLAUViewTree: what the editor code needs around foreign editor views: a walk over a mixed tree of views and
// layers, the platform's own remote view recognised and repaired, the remote view of our remote views found, and
// whether an editor's layout constraints let it be resized along an axis.
#pragma once

// Main thread.

#include "platform/AppKit/LayoutConstraint.h"
#include "platform/AppKit/View.h"

#include <functional>
#include <memory>
#include <vector>

namespace platform::quartz {
class Layer;
}

class VLAURemoteView;

// One object of a walk: a view or a layer, never both.
struct VLAUTreeObject {
    platform::appkit::View* view = nullptr;
    platform::quartz::Layer* layer = nullptr;
};
using VLAUTreeVisitor = std::function<void(const VLAUTreeObject&)>;

// Depth first and pre-order: a view, then its layer's tree, then its subviews;
// a layer, then its sublayers. Layers that only back a view ("NSViewBacking"
// in their class name) are not reported, but their sublayers are. A layer can
// be reached twice (as a view's layer and as a sublayer): visitors must not mind.
void VLAUTraverseLayers(platform::appkit::View& view, const VLAUTreeVisitor& visitor);
void VLAUTraverseLayers(platform::quartz::Layer& layer, const VLAUTreeVisitor& visitor);

// The view itself when it is one of our remote views, else the first one among
// its subviews' trees, depth first; none in a plain tree.
std::shared_ptr<VLAURemoteView> VLAURemoteViewWithin(const std::shared_ptr<platform::appkit::View>& view);

enum class VLAULayoutOrientation { Horizontal = 0, Vertical = 1 };

// Whether the view is the platform's own remote view (or of a class derived
// from it); never while the platform has no such class.
bool VLAUIsRemoteView(const platform::appkit::View& view);
// Finds the first platform remote view in the tree, raises it above the
// sibling layers that overlap it and makes its layer and that layer's direct
// sublayers clip to their bounds, so a foreign editor neither draws over the
// container's own views nor spills out of it.
void VLAUEnsureFunctionalRemoteView(platform::appkit::View& view);

// The attributes that move or size a view along the orientation.
bool VLAULayoutAttributeMatchesOrientation(platform::appkit::LayoutAttribute attribute, VLAULayoutOrientation orientation);
// The view's own constraints, then those of each subview's tree in subview order.
std::vector<std::shared_ptr<platform::appkit::LayoutConstraint>> VLAUConstraintsInViewTree(const platform::appkit::View& view);
// Whether a constraint of the tree (not one made from an autoresizing mask) ties the view along the orientation.
bool VLAUHasLayoutConstraintsForOrientation(const platform::appkit::View& view, VLAULayoutOrientation orientation);
// No required fixed size along the axis, and either nothing ties the view
// along it or its hugging and compression resistance there are both optional.
bool VLAUHasResizableConstraintsForOrientation(const platform::appkit::View& view, VLAULayoutOrientation orientation);
bool VLAUHasResizableConstraints(const platform::appkit::View& view);
