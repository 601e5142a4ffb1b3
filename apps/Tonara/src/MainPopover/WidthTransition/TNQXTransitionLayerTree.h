// TNQXTransitionLayerTree: the layers of a popover's content as one tree, for a width change to read and animate:
// each view's own layer under the nearest enclosing view's layer, then the plain sublayers, with the facts the
// transition asks of each.
#pragma once

// Views draw their layers in place, and layers of subviews are not
// sublayers here; this tree puts them where they stand: a view's own layer
// lies under the layer of its nearest superview that has one, at the view's
// place there (views without a layer are passed through), followed by the
// layer's own sublayers. Positions and bounds of a view's own layer are in
// that superview's layer (top left, y downwards); those of a plain layer are
// its own. Animations of a view's own layer move it from where it stands in
// the view, so a position of the tree becomes the layer's own by
// layerSpace(). Built afresh when the views change. Main queue only.
//
//     TNQXTransitionLayerTree tree(*window->contentView());
//     for (const auto& layer : tree.children(*tree.root())) ...

#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/Foundation/Geometry.h"

namespace platform::appkit {
class View;
}
namespace platform::quartz {
class Layer;
}

class TNQXTransitionLayerTree {
public:
    explicit TNQXTransitionLayerTree(platform::appkit::View& content);

    // The content view's own layer; none when it has none.
    const std::shared_ptr<platform::quartz::Layer>& root() const { return m_root; }
    bool contains(const platform::quartz::Layer& layer) const { return m_nodes.count(&layer) != 0; }
    std::vector<std::shared_ptr<platform::quartz::Layer>> children(const platform::quartz::Layer& layer) const;
    std::shared_ptr<platform::quartz::Layer> parent(const platform::quartz::Layer& layer) const;
    // The view whose own layer this is; none for a plain layer.
    std::shared_ptr<platform::appkit::View> view(const platform::quartz::Layer& layer) const;

    // Model geometry now, in the parent's layer.
    CGPoint position(const platform::quartz::Layer& layer) const;
    CGRect bounds(const platform::quartz::Layer& layer) const;
    // A position of the tree as the layer's own model space holds it.
    CGPoint layerSpace(const platform::quartz::Layer& layer, CGPoint position) const;

    // Shown: a view's own layer while the view is not hidden and its alpha is above 0.001, else the layer's own flag and opacity.
    bool shownNow(const platform::quartz::Layer& layer) const;
    bool hiddenNow(const platform::quartz::Layer& layer) const;
    double opacityNow(const platform::quartz::Layer& layer) const;

private:
    struct Node {
        std::weak_ptr<platform::quartz::Layer> parent;
        std::weak_ptr<platform::appkit::View> view;
        CGPoint origin{0, 0};   // A view's layer: where the view stands in the parent's layer.
        std::vector<std::shared_ptr<platform::quartz::Layer>> children;
    };
    void addView(platform::appkit::View& view, const std::shared_ptr<platform::quartz::Layer>& parent, CGPoint origin);
    void addPlainSublayers(const std::shared_ptr<platform::quartz::Layer>& layer);
    const Node* node(const platform::quartz::Layer& layer) const;

    std::shared_ptr<platform::quartz::Layer> m_root;
    std::unordered_map<const platform::quartz::Layer*, Node> m_nodes;
};
