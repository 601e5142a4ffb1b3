// QXMarkupNode: wrapping a node in a container of its own, framing it, and the edge and offset values they share.
#include "QXMarkupNode.h"

#include "QXClasses.h"

using platform::foundation::Value;

namespace {

// What a wrapped node keeps of its layout: how it lays out its own children.
// The wrapper moves "baseline" out, since the row it lines up sits outside.
bool keptByWrappedNode(const Value& key)
{
    // A key that is not text goes to the container, as does a name not listed below.
    if (!key.isString())
        return false;
    const std::string& name = *key.string();
    return name == "flow" || name == "gap" || name == "insets" || name == "custom";
}

// A missing value and text such as "content" both count as zero here, so neither passes for a
// stretch.
bool isNonZeroNumber(const Value* value)
{
    return value && value->isNumber() && value->number()->doubleValue() != 0;
}

// A null class removes the key, so the node ends without a class even if its attributes came with
// one.
void setClass(MarkupDictionary& attributes, const QXMarkupClass& viewClass)
{
    if (viewClass)
        attributes.set(Value("nsClass"), Value(viewClass));
    else
        attributes.remove(Value("nsClass"));
}

} // namespace

// Splits this node's flex in two: the container takes its place in the outer layout, and the node
// inside keeps how it arranges its children and fills the container. This node itself is left as
// it was.
QXMarkupNode QXMarkupNode::wrapped(
    const QXMarkupClass& viewClass, std::string stem, const MarkupDictionary& attributes) const
{
    const MarkupDictionary layout = flex();
    // The node's own "flow" goes to `own`, so the loop below cannot overwrite this "top".
    MarkupDictionary container{{"flow", "top"}};
    MarkupDictionary own;
    for (const auto& entry : layout)
        (keptByWrappedNode(entry.key) ? own : container).set(entry.key, entry.value);
    // The sizes already went to the container; the copy is for a leaf, and a node with children
    // drops it again below.
    for (const char* size : {"sizex", "sizey"}) {
        if (const Value* value = layout.find(size))
            own.set(Value(size), *value);
    }

    struct Axis {
        const char* name;
        const char* size;
        const char* hug;
    };
    const Axis axes[] = {{"x", "sizex", "hugx"}, {"y", "sizey", "hugy"}};

    // A length of "content" means hugging, which the container can do itself.
    for (const Axis& axis : axes) {
        // `size` points into `container`, so it is read in full before the removal.
        const Value* size = container.find(axis.size);
        if (size && size->isString() && *size->string() == "content") {
            container.remove(Value(axis.size));
            container.set(Value(axis.hug), true);
        }
    }

    for (const Axis& axis : axes)
        own.set(Value(axis.hug), true);
    // With children, both axes hug and have no length. A leaf with "sizex" 40 and no "sizey" ends
    // with 40 and "content", and hugs on neither axis.
    for (const Axis& axis : axes) {
        if (!children.empty()) {
            own.remove(Value(axis.size));
        } else {
            // A leaf has no children to hug: it keeps its length, or takes its content's.
            if (!own.contains(axis.size))
                own.set(Value(axis.size), "content");
            own.set(Value(axis.hug), false);
        }
    }

    // An axis with no hug, no length and no stretch would have nothing to size it, so it hugs. An
    // explicit hug of false counts as an answer and stays.
    const MarkupDictionary containerStretch = markupDictionary(container, "stretch");
    for (const Axis& axis : axes) {
        if (container.contains(axis.hug) || container.contains(axis.size)
            || isNonZeroNumber(containerStretch.find(axis.name)))
            continue;
        container.set(Value(axis.hug), true);
    }

    // The node's original stretch went to the container; inside, it stretches on both axes to fill
    // it.
    own.set(Value("stretch"), Value(MarkupDictionary{{"x", markupInteger(1)}, {"y", markupInteger(1)}}));

    MarkupDictionary containerAttributes = attributes;
    containerAttributes.set(Value("qxFlex"), Value(std::move(container)));
    // The container takes over the node's font size, unless "qxFontLocked" is true.
    const Value* fontLocked = this->attributes.find("qxFontLocked");
    bool locked = fontLocked && fontLocked->boolean() == true;
    if (!locked) {
        if (auto size = infoFontSize(this->attributes))
            containerAttributes.set(Value("qxFontSize"), markupCGFloat(*size));
    }
    containerAttributes = infoAttributes(containerAttributes);
    // Set after infoAttributes, so that `viewClass` decides, whatever "nsClass" the passed
    // attributes held.
    setClass(containerAttributes, viewClass);

    QXMarkupNode wrapper;
    wrapper.attributes = std::move(containerAttributes);
    wrapper.children = {withFlex(std::move(own))};
    wrapper.generatedNameStem = std::move(stem);
    return wrapper;
}

QXMarkupNode QXMarkupNode::wrappedContent(const QXMarkupClass& viewClass, std::string stem,
    const MarkupDictionary& attributes, const QXMarkupContent& content)
{
    return reduced(content()).wrapped(viewClass, std::move(stem), attributes);
}

// Unlike wrapped(), the split follows ownLayoutKeys(), and the node is anchored at `alignment`
// with no stretch instead of filling the container.
QXMarkupNode QXMarkupNode::frame(QXMarkupAlignment alignment) const
{
    MarkupDictionary outer;
    MarkupDictionary inner;
    const auto& own = ownLayoutKeys();
    for (const auto& entry : flex()) {
        bool kept = entry.key.isString() && own.contains(*entry.key.string());
        (kept ? inner : outer).set(entry.key, entry.value);
    }
    inner.set(Value("anchored"), true);
    inner.set(Value("align"),
        Value(MarkupDictionary{
            {"x", markupCGFloat(alignment.horizontalAlign())}, {"y", markupCGFloat(alignment.verticalAlign())}}));
    inner.set(Value("stretch"), Value(MarkupDictionary{{"x", markupInteger(0)}, {"y", markupInteger(0)}}));

    outer.set(Value("flow"), "top");
    // Only a missing hug is filled in; a length or stretch on that axis does not prevent it.
    for (const char* hug : {"hugx", "hugy"}) {
        if (!outer.contains(hug))
            outer.set(Value(hug), true);
    }

    QXMarkupNode container;
    container.attributes = infoAttributes(MarkupDictionary{{"qxFlex", Value(std::move(outer))}});
    container.attributes.set(Value("nsClass"), Value(QXClass("QXDrawView")));
    container.children = {withFlex(std::move(inner))};
    container.generatedNameStem = "frame";
    return container;
}

// Adds to the edges already under `key`: an "l" of 4 with a `leading` of 6 becomes 10. A negative
// amount takes away.
void QXMarkupNode::addEdges(
    MarkupDictionary& flex, std::string_view key, double leading, double top, double trailing, double bottom)
{
    // Only the four edges survive: any other key of the old dictionary is not an edge.
    const MarkupDictionary edges = markupDictionary(flex, key);
    flex.set(Value(key),
        Value(MarkupDictionary{
            {"l", markupCGFloat(flexNumber("l", edges) + leading)},
            {"t", markupCGFloat(flexNumber("t", edges) + top)},
            {"r", markupCGFloat(flexNumber("r", edges) + trailing)},
            {"b", markupCGFloat(flexNumber("b", edges) + bottom)},
        }));
}

// No offset counts as (0, 0). A menu that does not pull down is shifted by a further (-16, -12),
// so (10, 20) becomes (-6, 8).
MarkupDictionary QXMarkupNode::popupMenuOffset(std::optional<CGPoint> offset, bool pullsDown)
{
    CGPoint point = offset.value_or(CGPoint{});
    if (!pullsDown) {
        point.x -= 16;
        point.y -= 12;
    }
    return {{"x", markupCGFloat(point.x)}, {"y", markupCGFloat(point.y)}};
}
