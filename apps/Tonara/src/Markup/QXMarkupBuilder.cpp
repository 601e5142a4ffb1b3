// QXMarkupBuilder: the concatenation of node lists.
#include "QXMarkupBuilder.h"

// Joins the lists in order, keeping duplicates: {{a, b}, {}, {c}} gives {a, b, c}.
std::vector<QXMarkupNode> QXMarkupBuilder::flatten(const std::vector<Component>& components)
{
    std::vector<QXMarkupNode> nodes;
    for (const Component& component : components)
        nodes.insert(nodes.end(), component.begin(), component.end());
    return nodes;
}
