// VLAUViewTree: the tree walk, the platform remote view's repair and the constraint analysis of editor views.
#include "VLAUViewTree.h"

#include "VLAURemoteView.h"

#include "platform/AppKit/SystemRemoteView.h"
#include "platform/ObjectRuntime/ClassRegistry.h"
#include "platform/QuartzCore/Layer.h"

using platform::appkit::LayoutAttribute;
using platform::appkit::LayoutConstraint;
using platform::appkit::LayoutRelation;
using platform::appkit::View;
using platform::quartz::Layer;

// For a view A with layer La, a subview B and B's layer Lb under La, the visitor gets A, La, Lb,
// B, then Lb again, as long as neither layer is a mere backing layer.
void VLAUTraverseLayers(View& view, const VLAUTreeVisitor& visitor)
{
    visitor(VLAUTreeObject{&view, nullptr});
    if (const auto& layer = view.layer())
        VLAUTraverseLayers(*layer, visitor);
    // A visitor may change the tree: walk a copy of the subview list.
    const auto subviews = view.subviews();
    // The copy keeps each listed subview alive, so one that a visitor takes out is still walked,
    // while one added during this loop is not.
    for (const auto& subview : subviews)
        VLAUTraverseLayers(*subview, visitor);
}

void VLAUTraverseLayers(Layer& layer, const VLAUTreeVisitor& visitor)
{
    if (layer.className().find("NSViewBacking") == std::string::npos)
        visitor(VLAUTreeObject{nullptr, &layer});
    const auto sublayers = layer.sublayers();
    for (const auto& sublayer : sublayers)
        VLAUTraverseLayers(*sublayer, visitor);
}

std::shared_ptr<VLAURemoteView> VLAURemoteViewWithin(const std::shared_ptr<View>& view)
{
    if (!view)
        return nullptr;
    if (auto remote = std::dynamic_pointer_cast<VLAURemoteView>(view))
        return remote;
    for (const auto& subview : view->subviews())
        if (auto remote = VLAURemoteViewWithin(subview))
            return remote;
    return nullptr;
}

bool VLAUIsRemoteView(const View& view)
{
    if (!platform::runtime::ClassRegistry::lookUpClass(platform::appkit::kSystemRemoteViewClassName))
        return false;
    return dynamic_cast<const platform::appkit::SystemRemoteView*>(&view) != nullptr;
}

void VLAUEnsureFunctionalRemoteView(View& view)
{
    View* remote = nullptr;
    VLAUTraverseLayers(view, [&](const VLAUTreeObject& object) {
        // The walk has no early stop, so this test makes the first match win. The raw pointer
        // stays good after the walk because this visitor changes nothing in the tree.
        if (!remote && object.view && VLAUIsRemoteView(*object.view))
            remote = object.view;
    });
    if (!remote)
        return;
    VLAURaiseAboveOverlappingLayers(*remote);
    if (const auto& layer = remote->layer()) {
        // Set only where clipping is off, so a second call on the same layers finds nothing left
        // to change here.
        if (!layer->masksToBounds())
            layer->setMasksToBounds(true);
        for (const auto& sublayer : layer->sublayers())
            if (!sublayer->masksToBounds())
                sublayer->setMasksToBounds(true);
    }
}

bool VLAULayoutAttributeMatchesOrientation(LayoutAttribute attribute, VLAULayoutOrientation orientation)
{
    switch (attribute) {
    case LayoutAttribute::Left:
    case LayoutAttribute::Right:
    case LayoutAttribute::Leading:
    case LayoutAttribute::Trailing:
    case LayoutAttribute::Width:
    case LayoutAttribute::CenterX:
        return orientation == VLAULayoutOrientation::Horizontal;
    case LayoutAttribute::Top:
    case LayoutAttribute::Bottom:
    case LayoutAttribute::Height:
    case LayoutAttribute::CenterY:
        return orientation == VLAULayoutOrientation::Vertical;
    default:
        return false;
    }
}

// AppKit keeps a constraint between a view and its superview or sibling on a common ancestor, so
// such a pin lies above `view` and is not in the list; the walk goes downward only.
std::vector<std::shared_ptr<LayoutConstraint>> VLAUConstraintsInViewTree(const View& view)
{
    std::vector<std::shared_ptr<LayoutConstraint>> constraints = view.constraints();
    for (const auto& subview : view.subviews()) {
        auto below = VLAUConstraintsInViewTree(*subview);
        constraints.insert(constraints.end(), below.begin(), below.end());
    }
    return constraints;
}

namespace {

bool isAutoresizingMaskConstraint(const LayoutConstraint& constraint)
{
    // AppKit turns an autoresizing mask into constraints of this class; if they counted, a view
    // laid out by its mask alone would look tied. The match is on the exact name.
    return constraint.className() == "NSAutoresizingMaskLayoutConstraint";
}

bool touches(const LayoutConstraint& constraint, const View& view, VLAULayoutOrientation orientation)
{
    // Each item is paired with its own attribute: view.width = 2 * view.height ties the view along
    // both axes, while subview.width = 100 does not tie it at all.
    return (constraint.firstItem().get() == &view
               && VLAULayoutAttributeMatchesOrientation(constraint.firstAttribute(), orientation))
        || (constraint.secondItem().get() == &view
            && VLAULayoutAttributeMatchesOrientation(constraint.secondAttribute(), orientation));
}

} // namespace

bool VLAUHasLayoutConstraintsForOrientation(const View& view, VLAULayoutOrientation orientation)
{
    for (const auto& constraint : VLAUConstraintsInViewTree(view))
        if (!isAutoresizingMaskConstraint(*constraint) && touches(*constraint, view, orientation))
            return true;
    return false;
}

bool VLAUHasResizableConstraintsForOrientation(const View& view, VLAULayoutOrientation orientation)
{
    const bool vertical = orientation == VLAULayoutOrientation::Vertical;
    const LayoutAttribute size = vertical ? LayoutAttribute::Height : LayoutAttribute::Width;
    bool touched = false;
    for (const auto& constraint : VLAUConstraintsInViewTree(view)) {
        if (isAutoresizingMaskConstraint(*constraint))
            continue;
        // Noted without leaving the loop, since a required fixed size may still come later in the
        // list and must win.
        touched = touched || touches(*constraint, view, orientation);
        // A height of 400 at priority 1000 fixes the vertical axis; the same at 999, a minimum
        // height, or a height tied to another view's does not, and only counts as touching.
        const bool fixedSize = constraint->priority() >= platform::appkit::kLayoutPriorityRequired
            && constraint->relation() == LayoutRelation::Equal && constraint->firstItem().get() == &view
            && constraint->firstAttribute() == size && constraint->secondAttribute() == LayoutAttribute::NotAnAttribute;
        if (fixedSize)
            return false;
    }
    if (!touched)
        return true;
    // Both must be optional: a required hugging priority would keep the view from growing past its
    // intrinsic size, and a required compression resistance from shrinking below it.
    return view.contentHuggingPriority(vertical) < platform::appkit::kLayoutPriorityRequired
        && view.contentCompressionResistancePriority(vertical) < platform::appkit::kLayoutPriorityRequired;
}

bool VLAUHasResizableConstraints(const View& view)
{
    return VLAUHasResizableConstraintsForOrientation(view, VLAULayoutOrientation::Horizontal)
        && VLAUHasResizableConstraintsForOrientation(view, VLAULayoutOrientation::Vertical);
}
