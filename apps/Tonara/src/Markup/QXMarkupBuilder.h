// QXMarkupBuilder: joins the nodes a content block writes one after another into one list.
#pragma once

// Each statement of a block contributes a node or a list of nodes; the block's
// result is all of them in order. Nothing is dropped, merged or reordered.
//
//     QXMarkupContent content = [&] { return QXMarkupBuilder::buildBlock(title, rows, footer); };

#include <concepts>
#include <vector>

#include "QXMarkupNode.h"

class QXMarkupBuilder {
public:
    using Component = std::vector<QXMarkupNode>;

    // The components' nodes, the first component's first; no components give an empty list.
    template<class... Components>
        requires((std::convertible_to<const Components&, const QXMarkupNode&>
                     || std::convertible_to<const Components&, const Component&>)
            && ...)
    static std::vector<QXMarkupNode> buildBlock(const Components&... components)
    {
        std::vector<QXMarkupNode> nodes;
        (append(nodes, components), ...);
        return nodes;
    }
    // The same concatenation, for content received as several lists.
    static std::vector<QXMarkupNode> flatten(const std::vector<Component>& components);

private:
    static void append(std::vector<QXMarkupNode>& nodes, const QXMarkupNode& node) { nodes.push_back(node); }
    static void append(std::vector<QXMarkupNode>& nodes, const Component& component)
    {
        nodes.insert(nodes.end(), component.begin(), component.end());
    }
};
