// QXMarkupNode: padding, and the insets and margins it adds to.
#include "QXMarkupNode.h"

namespace {

// Padding goes where it shows as space around the node's drawing: outside a
// node that paints its own back (insets would pull the painting in with the
// children) and outside a leaf, which has no children to inset.
QXMarkupNode padded(const QXMarkupNode& node, double leading, double top, double trailing, double bottom)
{
    if (leading == 0 && top == 0 && trailing == 0 && bottom == 0)
        return node;
    const char* target = node.attributes.contains("qxBackPainter") ? "margins"
        : node.children.empty()                                    ? "margins"
                                                                   : "insets";
    MarkupDictionary flex = node.flex();
    QXMarkupNode::addEdges(flex, target, leading, top, trailing, bottom);
    return node.withFlex(std::move(flex));
}

} // namespace

QXMarkupNode QXMarkupNode::paddingUniform(double amount) const
{
    return padded(*this, amount, amount, amount, amount);
}

QXMarkupNode QXMarkupNode::padding(
    double leading, double top, double trailing, double bottom, double horizontal, double vertical) const
{
    return padded(*this, leading + horizontal, top + vertical, trailing + horizontal, bottom + vertical);
}

QXMarkupNode QXMarkupNode::paddingLeading(double amount) const
{
    return padded(*this, amount, 0, 0, 0);
}

void QXMarkupNode::insets(MarkupDictionary& flex, double leading, double top, double trailing, double bottom)
{
    addEdges(flex, "insets", leading, top, trailing, bottom);
}

void QXMarkupNode::margins(MarkupDictionary& flex, double leading, double top, double trailing, double bottom)
{
    addEdges(flex, "margins", leading, top, trailing, bottom);
}
