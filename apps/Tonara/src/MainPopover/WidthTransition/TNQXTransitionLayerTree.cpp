// TNQXTransitionLayerTree: the content's layers gathered through the view tree.
#include "TNQXTransitionLayerTree.h"

#include "platform/AppKit/View.h"
#include "platform/AppKit/ViewLayerDelegate.h"
#include "platform/QuartzCore/Layer.h"

using platform::appkit::View;
using platform::quartz::Layer;

namespace {

// Walks a view hierarchy once and records a node for each view's own layer and each plain sublayer
// found beneath it. addView recurses through the subviews, carrying the nearest enclosing recorded
// layer and an origin measured in it, then addPlainSublayers takes up the sublayers that no view
// has claimed. The queries share that map, keyed by layer address: origins stay as they were at
// construction, while visibility, opacity and sizes are read from the live view or layer at each
// call. A layer outside the map is answered from its own properties.
bool isOwnLayerOf(const View& view)
{
    const auto& layer = view.layer();
    if (!layer)
        return false;
    auto owner = platform::appkit::ViewLayerDelegate::viewOf(*layer);
    return owner.get() == &view;
}

// Where a subview's top left stands in its superview's drawing.
CGPoint treeDrawingOrigin(const View& superview, const View& subview)
{
    const CGRect bounds = superview.bounds(), frame = subview.frame();
    const CGFloat x = frame.origin.x - bounds.origin.x;
    // In an unflipped superview y grows upwards, so it is turned over: with a bounds height of
    // 100, a subview at y 10 with height 20 stands 70 below the top.
    const CGFloat y = superview.isFlipped() ? frame.origin.y - bounds.origin.y
                                            : bounds.size.height - (frame.origin.y - bounds.origin.y) - frame.size.height;
    return {x, y};
}

} // namespace

TNQXTransitionLayerTree::TNQXTransitionLayerTree(View& content)
{
    if (!isOwnLayerOf(content))
        return;
    m_root = content.layer();
    addView(content, nullptr, CGPointMake(0, 0));
}

void TNQXTransitionLayerTree::addView(View& view, const std::shared_ptr<Layer>& parent, CGPoint origin)
{
    std::shared_ptr<Layer> own = isOwnLayerOf(view) ? view.layer() : nullptr;
    // A layer is entered once; a view whose layer is already recorded is treated like a view
    // without one, and its subviews go to the parent's layer.
    if (own && !m_nodes.count(own.get())) {
        Node& entry = m_nodes[own.get()];
        entry.parent = parent;
        entry.view = view.weak_from_this();
        entry.origin = origin;
        if (parent)
            m_nodes[parent.get()].children.push_back(own);
    } else {
        own = nullptr;
    }
    const auto& holder = own ? own : parent;
    for (const auto& subview : view.subviews()) {
        const CGPoint at = treeDrawingOrigin(view, *subview);
        // Below a recorded layer the origin starts afresh; otherwise it adds up, so a subview at
        // (5, 5) in a layerless view at (10, 20) stands at (15, 25).
        addView(*subview, holder, own ? at : CGPointMake(origin.x + at.x, origin.y + at.y));
    }
    // This must follow the subviews: run earlier, it could record their layers as plain ones, and
    // addView would then refuse them.
    if (own)
        addPlainSublayers(own);
}

void TNQXTransitionLayerTree::addPlainSublayers(const std::shared_ptr<Layer>& layer)
{
    for (const auto& sublayer : layer->sublayers()) {
        if (m_nodes.count(sublayer.get()))
            continue;
        Node& entry = m_nodes[sublayer.get()];
        entry.parent = layer;
        m_nodes[layer.get()].children.push_back(sublayer);
        addPlainSublayers(sublayer);
    }
}

const TNQXTransitionLayerTree::Node* TNQXTransitionLayerTree::node(const Layer& layer) const
{
    auto found = m_nodes.find(&layer);
    return found == m_nodes.end() ? nullptr : &found->second;
}

std::vector<std::shared_ptr<Layer>> TNQXTransitionLayerTree::children(const Layer& layer) const
{
    const Node* entry = node(layer);
    return entry ? entry->children : layer.sublayers();
}

std::shared_ptr<Layer> TNQXTransitionLayerTree::parent(const Layer& layer) const
{
    const Node* entry = node(layer);
    return entry ? entry->parent.lock() : layer.superlayer();
}

std::shared_ptr<View> TNQXTransitionLayerTree::view(const Layer& layer) const
{
    const Node* entry = node(layer);
    return entry ? entry->view.lock() : nullptr;
}

CGPoint TNQXTransitionLayerTree::position(const Layer& layer) const
{
    const Node* entry = node(layer);
    if (!entry || entry->view.expired())
        return layer.position();
    const CGPoint anchor = layer.anchorPoint();
    const CGRect own = layer.bounds();
    // With origin (20, 10), anchor (0.5, 0.5) and size 100 by 40 the position is (70, 30).
    return {entry->origin.x + anchor.x * own.size.width, entry->origin.y + anchor.y * own.size.height};
}

CGRect TNQXTransitionLayerTree::bounds(const Layer& layer) const
{
    if (auto owner = view(layer)) {
        const CGRect viewBounds = owner->bounds();
        return CGRectMake(viewBounds.origin.x, viewBounds.origin.y, layer.bounds().size.width, layer.bounds().size.height);
    }
    return layer.bounds();
}

CGPoint TNQXTransitionLayerTree::layerSpace(const Layer& layer, CGPoint point) const
{
    if (!view(layer))
        return point;
    // The offset between both positions is carried over: with standing (70, 30) and model (50,
    // 20), the point (80, 30) becomes (60, 20).
    const CGPoint standing = position(layer), model = layer.position();
    return {point.x - standing.x + model.x, point.y - standing.y + model.y};
}

bool TNQXTransitionLayerTree::shownNow(const Layer& layer) const
{
    if (auto owner = view(layer))
        return !owner->isHidden() && owner->alphaValue() > 0.001;
    return !layer.isHidden() && layer.opacity() > 0.001;
}

bool TNQXTransitionLayerTree::hiddenNow(const Layer& layer) const
{
    if (auto owner = view(layer))
        return owner->isHidden();
    return layer.isHidden();
}

double TNQXTransitionLayerTree::opacityNow(const Layer& layer) const
{
    if (auto owner = view(layer))
        return owner->alphaValue();
    return layer.opacity();
}
