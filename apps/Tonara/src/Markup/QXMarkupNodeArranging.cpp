// QXMarkupNode: stretch turned into growth, alignment, groups, disclosure sections and item stacks.
#include "QXMarkupNode.h"

#include "QXClasses.h"
#include "QXMarkupFixedTemplates.h"
#include "QXMarkupLabel.h"
#include "QXMarkupModifierRuntime.h"
#include "QXMarkupNodeValue.h"

using platform::foundation::Value;

namespace {

// A stretch or grow entry counts only as a number above 0: a Boolean or a
// text is none, as for the container's own stretch (stretchesAlong).
std::optional<double> positive(const Value* value)
{
    // The negated comparison also rejects NaN, which a test for "less than or equal to 0" would
    // let through.
    if (!value || !value->isNumber() || !(value->number()->doubleValue() > 0))
        return std::nullopt;
    return value->number()->doubleValue();
}

// The label stretches inside the row and the row stretches inside its parent; without both, the
// name would not get the full width. The stem is set after stack() so that the row carries the
// caller's name.
QXMarkupNode namedRow(const char* stem)
{
    QXMarkupNode name = QXMarkupLabel::label("").valueKey(Value("name")).stretch(QXMarkupAxis::x);
    QXMarkupNode row =
        QXMarkupNode::stack("hstack", "left", MarkupDictionary{{"w", markupCGFloat(8)}}, "x", {}, {std::move(name)});
    row.generatedNameStem = stem;
    return row.stretch(QXMarkupAxis::x);
}

} // namespace

QXMarkupNode makeDeviceDetailRowMarkup()
{
    return namedRow("deviceDetailRow");
}

QXMarkupNode makeGroupMemberRowMarkup()
{
    return namedRow("groupMemberRow");
}

// Moves a positive stretch along one axis into the grow entry. A leaf with stretch x of 2, no grow
// and no sizex ends with grow 2, stretch x 0, sizex "content" and hugx false. Without a positive
// stretch on that axis the node comes back unchanged.
QXMarkupNode QXMarkupNode::stretchToGrow(std::string_view axis) const
{
    MarkupDictionary layout = flex();
    MarkupDictionary stretch = markupDictionary(layout, "stretch");
    const std::optional<double> along = positive(stretch.find(axis));
    if (!along)
        return *this;
    // A positive grow that is already there wins, and the stretch amount is then dropped.
    if (!positive(layout.find("grow")))
        layout.set(Value("grow"), markupCGFloat(*along));
    // Zeroing the entry leaves the other axis as it was, and a second call for the same axis finds
    // nothing to convert.
    stretch.set(Value(axis), markupInteger(0));
    layout.set(Value("stretch"), Value(std::move(stretch)));

    const char* sizeKey = axis == "x" ? "sizex" : "sizey";
    const char* hugKey = axis == "x" ? "hugx" : "hugy";
    // Must be read before the leaf branch writes the size key. Any entry counts as a size here,
    // not just a number.
    const bool sized = layout.find(sizeKey) != nullptr;
    if (!children.empty()) {
        // A container that grows still sizes itself from its children along the axis.
        if (!sized)
            layout.set(Value(hugKey), true);
    } else {
        // A leaf's growth starts from its content's length, which it must not hug beyond.
        if (!sized)
            layout.set(Value(sizeKey), "content");
        // Set even when the leaf has its own size, unlike the container branch, which leaves a
        // sized node's hug entry alone.
        layout.set(Value(hugKey), false);
    }
    return withFlex(std::move(layout));
}

// Edits a copy of the align dictionary, so a value set earlier for the other axis survives.
QXMarkupNode QXMarkupNode::align(std::string_view axis, double value) const
{
    MarkupDictionary layout = flex();
    MarkupDictionary alignment = markupDictionary(layout, "align");
    alignment.set(Value(axis), markupCGFloat(value));
    layout.set(Value("align"), Value(std::move(alignment)));
    return withFlex(std::move(layout));
}

// A single node is returned as it is, without a view around it, so modifiers applied to the result
// land on that node. Zero nodes, or two and more, get a plain view as their parent.
QXMarkupNode QXMarkupNode::group(const std::vector<QXMarkupNode>& nodes)
{
    if (nodes.size() == 1)
        return nodes.front();
    QXMarkupNode node;
    node.attributes = infoAttributes({});
    node.attributes.set(Value("nsClass"), Value(QXClass("QXDrawView")));
    node.children = nodes;
    node.generatedNameStem = "view";
    return node;
}

// The test asks for a number, so a sizey entry that infoNumber cannot read as one still leads to
// hugging.
QXMarkupNode QXMarkupNode::hugHeightUnlessSized() const
{
    MarkupDictionary layout = flex();
    if (infoNumber(layout.find("sizey")))
        return *this;
    return hug(QXMarkupAxis::y);
}

std::vector<QXMarkupNode> QXMarkupNode::headerAndDeferredContent(
    const QXMarkupContent& header, bool deferContent, QXMarkupNode content)
{
    QXMarkupNode head = group(header()).hugHeightUnlessSized().stretch(QXMarkupAxis::x);
    // The key goes on the content alone; the header is never deferred.
    if (deferContent)
        content = content.attribute("qxDeferContent", true);
    return {std::move(head), std::move(content)};
}

// The header and the body are stacked with no gap. The body is wrapped in a disclosure view that
// is shown on modelKey, while the header sits outside that view and so does not depend on the key.
QXMarkupNode QXMarkupNode::disclosureSection(
    std::string_view modelKey, bool deferContent, const QXMarkupContent& header, const QXMarkupContent& content)
{
    // The body is hugged and stretched before it is wrapped, so these layout entries are made on
    // the content and not on the disclosure view.
    QXMarkupNode body = group(content()).hugHeightUnlessSized().stretch(QXMarkupAxis::x);
    installMarkupModifierRuntime();
    QXMarkupNode disclosure = body.wrapped(QXClass("QXMarkupDisclosureView"), "showOnKey", {}).showOnKey(modelKey);
    std::vector<QXMarkupNode> parts = alignEach(headerAndDeferredContent(header, deferContent, std::move(disclosure)), "x", -1);
    return stack("vstack", "top", MarkupDictionary{{"h", markupCGFloat(0)}}, "y", {}, std::move(parts))
        .stretch(QXMarkupAxis::x);
}

// The container is built without children. It carries a provider dictionary instead, holding the
// key path of the items and one template node for an item.
QXMarkupNode QXMarkupNode::itemsStack(std::string_view itemsKeyPath, double spacing, const QXMarkupContent& item)
{
    const MarkupDictionary gap{{"h", markupCGFloat(spacing)}};
    std::vector<QXMarkupNode> nodes = item();
    // A single node serves as the template itself. Several are stacked with the same spacing that
    // separates the items, so one number sets both gaps.
    QXMarkupNode itemTemplate = nodes.size() == 1 ? std::move(nodes.front())
                                                  : stack("vstack", "top", gap, "y", {}, std::move(nodes)).stretch(QXMarkupAxis::x);
    QXMarkupNode container = stack("vstack", "top", gap, "y", {}, {}).stretch(QXMarkupAxis::x);
    return container.attribute("qxChildProvider",
        Value(MarkupDictionary{{"itemsKeyPath", Value(itemsKeyPath)},
            {"itemView", QXMarkupNodeValue::make(std::move(itemTemplate))}}));
}

// Each item is a device detail row inset by 2 on all four sides, which comes on top of the spacing
// between items.
QXMarkupNode QXMarkupNode::deviceDetailItemsStack(std::string_view itemsKeyPath, double spacing)
{
    return itemsStack(itemsKeyPath, spacing,
        [] { return std::vector{edgeInsets(2, 2, 2, 2, [] { return std::vector{makeDeviceDetailRowMarkup()}; })}; });
}

QXMarkupNode QXMarkupNode::edgeInsets(
    double top, double leading, double bottom, double trailing, const QXMarkupContent& content)
{
    QXMarkupNode node = reduced(content());
    MarkupDictionary layout = node.flex();
    // insets() takes leading before top and trailing before bottom, unlike this method's own
    // parameters. Passing them straight through would swap the sides.
    insets(layout, leading, top, trailing, bottom);
    return node.withFlex(std::move(layout));
}
