// QXMarkupNode: the small builders: drawing node, spacer, rule, overlays, host containers, the face row, one root, painter tweaks.
#include "QXMarkupNode.h"

#include "QXClasses.h"
#include "QXMarkupColor.h"
#include "QXMarkupInfoReading.h"
#include "QXMarkupModifierRuntime.h"
#include "QXMarkupPainter.h"

using platform::foundation::Value;

namespace {

QXMarkupNode plainNode(const char* className, std::string stem)
{
    QXMarkupNode node;
    // This assignment replaces the whole dictionary, so the class can only be set after it.
    node.attributes = QXMarkupNode::infoAttributes({});
    node.attributes.set(Value("nsClass"), Value(QXClass(className)));
    node.generatedNameStem = std::move(stem);
    return node;
}

// The attributes of a painter held under `key`: a painter object's own, a
// plain dictionary as it is, else a fresh plain painter's.
MarkupDictionary painterAttributes(const MarkupDictionary& attributes, std::string_view key)
{
    // A value that is neither a painter object nor a dictionary is treated like a missing one. The
    // result is returned by value, so callers can edit it without touching the painter held by the
    // node.
    const Value* held = attributes.find(key);
    if (held) {
        if (auto painter = held->objectAs<QXMarkupPainter>())
            return painter->attributes;
        if (const MarkupDictionary* dictionary = markup_info::infoDictionary(held))
            return *dictionary;
    }
    return QXMarkupPainter::plain().attributes;
}

} // namespace

QXMarkupNode QXMarkupNode::drawView()
{
    return plainNode("QXDrawView", "draw");
}

QXMarkupNode QXMarkupNode::spacer()
{
    // Through flexGrow, an axis with no size of its own gets length 0 before the growth factor
    // applies.
    QXMarkupNode node = plainNode("TNQXFlexSpacerView", "spacer").grow(1);
    // The spacer's denial is read by the view behaviours, so they must be in before any view is made.
    installMarkupModifierRuntime();
    return node.attribute("qxDenyHitTest", markupInteger(2));
}

// Makes a new coloured bar instead of tinting an existing node. Its height is fixed, its width
// stretches, and it is marked as ignored for accessibility.
QXMarkupNode QXMarkupNode::backgroundColor(const QXMarkupColor& color, double height)
{
    MarkupDictionary fill{
        {"nsClass", Value(QXClass("QXPainter"))},
        {"qxFillColor", Value(color.info())},
        {"qxCornerRadius", markupCGFloat(0)},
    };
    return drawView()
        .attribute("qxBackPainter", QXMarkupPainter::make(std::move(fill)))
        .size(std::nullopt, height)
        .stretch(QXMarkupAxis::x)
        .attribute("axIsIgnored", true);
}

// Layers are appended after the children the wrapper already has, in the order the closure returns
// them. The closure is called without a check, so it must be set.
QXMarkupNode QXMarkupNode::overlay(bool clipsToBounds, const QXMarkupNode& node, const QXMarkupContent& layers)
{
    QXMarkupNode container = node.wrapped(QXClass("QXDrawView"), "overlay", {});
    // Clipping is the container's default, so only turning it off is written.
    if (!clipsToBounds)
        container = container.attribute("qxClipsToBounds", false);
    // The layers made below carry qxDenyHitTest, so the behaviours must be installed here too.
    installMarkupModifierRuntime();
    for (const QXMarkupNode& layer : layers())
        container.children.push_back(overlayLayer(layer, clipsToBounds));
    return container;
}

// Gives `node` a layer of its own. The layer has zero lengths and a stretch of 1 on both axes, so
// its size comes from stretching and not from a length of its own, and `node` is anchored inside
// it.
QXMarkupNode QXMarkupNode::overlayLayer(const QXMarkupNode& node, bool clipsToBounds)
{
    MarkupDictionary layout{
        {"anchored", true},
        {"stretch", Value(MarkupDictionary{{"x", markupInteger(1)}, {"y", markupInteger(1)}})},
        {"sizex", markupCGFloat(0)},
        {"sizey", markupCGFloat(0)},
        {"hugx", false},
        {"hugy", false},
    };
    QXMarkupNode layer;
    layer.attributes = infoAttributes(MarkupDictionary{
        {"qxFlex", Value(std::move(layout))},
        {"qxClipsToBounds", clipsToBounds},
        {"qxDenyHitTest", markupInteger(1)},
    });
    layer.attributes.set(Value("nsClass"), Value(QXClass("QXDrawView")));
    layer.children = {node.anchored()};
    layer.generatedNameStem = "overlayLayer";
    return layer;
}

// Moves a copy of the node's outer layout, such as its size, stretch and growth, onto a container,
// so that a parent can lay the container out as it would the node. The node becomes the only child
// with its own attributes unchanged.
QXMarkupNode QXMarkupNode::hostContainer(
    const QXMarkupClass& viewClass, std::string stem, const MarkupDictionary& attributes, const QXMarkupNode& node)
{
    // The keys that say how the node lays out its own children stay with it alone.
    MarkupDictionary outer = node.flex();
    for (const std::string& key : ownLayoutKeys())
        outer.remove(Value(key));

    MarkupDictionary containerAttributes = attributes;
    // Set after the caller's attributes are copied, so a qxFlex among them is replaced by the
    // node's layout.
    containerAttributes.set(Value("qxFlex"), Value(std::move(outer)));
    QXMarkupNode container;
    container.attributes = infoAttributes(containerAttributes);
    // An unset class removes the key altogether, including one that came in with `attributes`, so
    // no empty class value is stored.
    if (viewClass)
        container.attributes.set(Value("nsClass"), Value(viewClass));
    else
        container.attributes.remove(Value("nsClass"));
    container.children = {node};
    container.generatedNameStem = std::move(stem);
    return container;
}

std::vector<QXMarkupNode> QXMarkupNode::hstack(const QXMarkupContent& content)
{
    QXMarkupNode row = stack("hstack", "left", MarkupDictionary{{"w", markupCGFloat(0)}}, "x", {}, content());
    // The row is returned as a list of one, the same shape that content closures return.
    return {row.paddingLeading(14).stretch(QXMarkupAxis::both)};
}

// A single node passes through unwrapped. Several nodes are stacked vertically with a gap of 8,
// and an empty list gives an empty stack, so the caller gets one node in each case.
QXMarkupNode QXMarkupNode::singleRoot(const std::vector<QXMarkupNode>& nodes)
{
    if (nodes.size() == 1)
        return nodes.front();
    return stack("vstack", "top", MarkupDictionary{{"h", markupCGFloat(8)}}, "y", {}, nodes);
}

QXMarkupNode QXMarkupNode::inlineMarkup() const
{
    // Without a foreground painter there is nothing to mark, and the node is returned as it is
    // instead of gaining a default painter.
    if (!attributes.contains("qxForePainter"))
        return *this;
    MarkupDictionary painter = painterAttributes(attributes, "qxForePainter");
    writeAttribute(painter, "qxUseInlineMarkup", QXMarkupPainter::infoValue(true));
    return attribute("qxForePainter", QXMarkupPainter::make(std::move(painter)));
}

// The radius is written twice, on the painter and on the node, and the two must agree. Unlike
// inlineMarkup, a node with no background painter gets a plain one here.
QXMarkupNode QXMarkupNode::roundedBackground(double radius) const
{
    QXMarkupPainter painter = QXMarkupPainter(painterAttributes(attributes, "qxBackPainter")).cornerRadius(radius);
    return attribute("qxBackPainter", QXMarkupPainter::make(std::move(painter.attributes)))
        .attribute("qxCornerRadius", markupCGFloat(radius));
}
