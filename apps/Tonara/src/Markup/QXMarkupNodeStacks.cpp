// QXMarkupNode: stacks, overlays, the reduction of content to one node, and the flex host.
#include "QXMarkupNode.h"

#include "QXClasses.h"

using platform::foundation::Value;

// Builds container nodes whose qxFlex dictionary holds flow, hugging, gap and stretch. The
// children are adjusted first, because the container's stretch is worked out from them. stack is
// the common builder behind vstack and frameHost, while zstack writes its own layout with its
// children anchored. reduced passes a single node through and groups any other number, and
// vstackBlock and keyed rely on it.
QXMarkupNode QXMarkupNode::stack(std::string stem, std::string_view flow, const std::optional<MarkupDictionary>& gap,
    std::string_view mainAxis, const MarkupDictionary& extraLayout, std::vector<QXMarkupNode> children)
{
    for (QXMarkupNode& child : children)
        child = child.stretchToGrow(mainAxis);

    MarkupDictionary layout{{"flow", Value(flow)}, {"hugx", true}, {"hugy", true}};
    if (gap)
        layout.set(Value("gap"), Value(*gap));
    // Extra entries win over the defaults and the gap, and a null value removes a key: a null hugx
    // leaves a stack that does not hug across.
    for (const auto& entry : extraLayout) {
        if (entry.value.isNull())
            layout.remove(entry.key);
        else
            layout.set(entry.key, entry.value);
    }
    // Stretch comes from the children alone, so a stretch entry in extraLayout is overwritten or
    // removed here.
    if (auto stretch = stretchFromChildren(children, mainAxis))
        layout.set(Value("stretch"), Value(std::move(*stretch)));
    else
        layout.remove(Value("stretch"));

    QXMarkupNode node;
    node.attributes.set(Value("qxFlex"), Value(std::move(layout)));
    node.attributes.set(Value("nsClass"), Value(QXClass("QXDrawView")));
    node.children = std::move(children);
    node.generatedNameStem = std::move(stem);
    return node;
}

QXMarkupNode QXMarkupNode::vstack(std::vector<QXMarkupNode> nodes)
{
    QXMarkupNode node = stack("vstack", "top", MarkupDictionary{{"h", markupCGFloat(0)}}, "y", {},
        alignEach(std::move(nodes), "x", 0));
    node.generatedNameStem = "group";
    return node;
}

QXMarkupNode QXMarkupNode::reduced(const std::vector<QXMarkupNode>& nodes)
{
    // An empty list falls through as well and gives a group without children, so callers get a
    // node in every case.
    if (nodes.size() == 1)
        return nodes.front();
    return vstack(nodes);
}

std::vector<QXMarkupNode> QXMarkupNode::vstackBlock(const QXMarkupContent& content)
{
    return {reduced(content())};
}

std::optional<MarkupDictionary> QXMarkupNode::stretchFromChildren(
    const std::vector<QXMarkupNode>& children, std::optional<std::string_view> flowAxis)
{
    MarkupDictionary stretch;
    for (const char* axis : {"x", "y"}) {
        for (const QXMarkupNode& child : children) {
            // One stretching child settles an axis. The break leaves the inner loop only, so the
            // other axis is still checked.
            if (stretchesAlong(child.attributes, axis, flowAxis)) {
                stretch.set(Value(axis), markupInteger(1));
                break;
            }
        }
    }
    // No value, rather than an empty dictionary, tells the caller to leave the stretch key out.
    if (stretch.empty())
        return std::nullopt;
    return stretch;
}

std::vector<QXMarkupNode> QXMarkupNode::alignEach(std::vector<QXMarkupNode> nodes, std::string_view axis, double value)
{
    // Zero means leave alone, not align to zero, so nodes that already carry an alignment keep it.
    if (value == 0)
        return nodes;
    for (QXMarkupNode& node : nodes)
        node = node.align(axis, value);
    return nodes;
}

QXMarkupNode QXMarkupNode::anchored() const
{
    MarkupDictionary layout = flex();
    layout.set(Value("anchored"), true);
    return withFlex(std::move(layout));
}

QXMarkupNode QXMarkupNode::zstack(QXMarkupAlignment alignment, const QXMarkupContent& content)
{
    std::vector<QXMarkupNode> children = content();
    children = alignEach(std::move(children), "x", alignment.horizontalAlign());
    children = alignEach(std::move(children), "y", alignment.verticalAlign());
    for (QXMarkupNode& child : children)
        child = child.anchored();

    MarkupDictionary layout{{"flow", "top"}, {"hugx", true}, {"hugy", true}};
    // An overlay has no flow axis, so none is passed when the children are checked.
    if (auto stretch = stretchFromChildren(children, std::nullopt))
        layout.set(Value("stretch"), Value(std::move(*stretch)));

    QXMarkupNode node;
    node.attributes = infoAttributes(MarkupDictionary{{"qxFlex", Value(std::move(layout))}});
    node.attributes.set(Value("nsClass"), Value(QXClass("QXDrawView")));
    node.children = std::move(children);
    node.generatedNameStem = "zstack";
    return node;
}

QXMarkupNode QXMarkupNode::keyed(std::string_view key, const MarkupValue& value, const QXMarkupContent& content)
{
    // With several nodes the attribute lands on the group around them, not on each node.
    return reduced(content()).attribute(key, value);
}

QXMarkupNode QXMarkupNode::frameHost(double width, double height, bool leaveSizeOpen, std::vector<QXMarkupNode> content)
{
    // Unlike the reduction to one node, several nodes keep the stack's own stem here.
    QXMarkupNode host = content.size() == 1
        ? std::move(content.front())
        : stack("vstack", "top", MarkupDictionary{{"h", markupCGFloat(0)}}, "y", {}, alignEach(std::move(content), "x", 0));
    // The class is overwritten even when the host is the caller's single node, whose own view
    // class is then lost; its children and other attributes stay.
    host.attributes.set(Value("nsClass"), Value(QXClass("MarkupFlexHostView")));
    if (!leaveSizeOpen) {
        MarkupDictionary frame{{"x", markupCGFloat(0)}, {"y", markupCGFloat(0)}, {"w", markupCGFloat(width)},
            {"h", markupCGFloat(height)}};
        // The frame starts at 0, 0 in the host's attributes. With leaveSizeOpen set, a qxFrameRect
        // already on a single node is left as it is.
        writeAttribute(host.attributes, "qxFrameRect", Value(std::move(frame)));
    }
    return host;
}
