// QXMarkupNode: background content laid behind a row, and the empty view most of it starts from.
#include "QXMarkupNode.h"

#include "QXClasses.h"

using platform::foundation::Value;

namespace {

bool isBooleanTrue(const Value* value)
{
    return value && value->isBoolean() && *value->boolean();
}

bool isPositiveNumber(const Value* value)
{
    return value && value->isNumber() && value->number()->doubleValue() > 0;
}

} // namespace

QXMarkupNode QXMarkupNode::view()
{
    QXMarkupNode node;
    node.attributes = infoAttributes({});
    node.attributes.set(Value("nsClass"), Value(QXClass("QXDrawView")));
    node.generatedNameStem = "view";
    return node;
}

QXMarkupNode QXMarkupNode::rowBackground(const QXMarkupContent& content) const
{
    const auto& own = ownLayoutKeys();
    std::vector<QXMarkupNode> children;
    for (const QXMarkupNode& layer : content())
        children.push_back(layer.backgroundLayer(own));

    const MarkupDictionary layout = flex();
    // The container flows top to bottom whatever the node's own flow is.
    MarkupDictionary container{{"flow", "top"}};
    MarkupDictionary kept;
    for (const auto& entry : layout) {
        const bool isOwn = entry.key.isString() && own.contains(*entry.key.string());
        if (isOwn)
            kept.set(entry.key, entry.value);
        else
            container.set(entry.key, entry.value);
    }

    struct Axis {
        const char* name;
        const char* size;
        const char* hug;
    };
    const MarkupDictionary stretched = markupDictionary(layout, "stretch");
    MarkupDictionary stretch;
    for (const Axis& axis : {Axis{"x", "sizex", "hugx"}, Axis{"y", "sizey", "hugy"}}) {
        // The container holds a fixed length now; the node fills it.
        const Value* size = layout.find(axis.size);
        if (size && size->isNumber() && size->number()->doubleValue() >= 0)
            kept.set(Value(axis.size), "none");
        kept.set(Value(axis.hug), true);
        // A node that hugged without stretching keeps to its content inside the container too.
        const bool hugsOnly = isBooleanTrue(container.find(axis.hug)) && !isPositiveNumber(stretched.find(axis.name));
        stretch.set(Value(axis.name), markupInteger(hugsOnly ? 0 : 1));
    }
    kept.set(Value("stretch"), Value(std::move(stretch)));
    children.push_back(withFlex(std::move(kept)));

    QXMarkupNode background;
    background.attributes = infoAttributes(MarkupDictionary{{"qxFlex", Value(std::move(container))}});
    background.attributes.set(Value("nsClass"), Value(QXClass("QXDrawView")));
    background.children = std::move(children);
    background.generatedNameStem = "background";
    return background;
}
