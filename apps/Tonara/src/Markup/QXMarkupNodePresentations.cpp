// QXMarkupNode: content shown on a model value, presented content compiled ahead, sheets, and the bindings they use.
#include "QXMarkupNode.h"

#include "platform/Foundation/Array.h"

#include "QXClasses.h"
#include "QXMarkupModifierRuntime.h"

using platform::foundation::Value;

// Ties content to model keys. ifActive builds two variants of a node with opposite conditions on
// one key, and sheet builds a host view that is bound to its key and carries its content already
// compiled. valueKey is the shared binding step, reaching both the node and its child layers.
QXMarkupNode QXMarkupNode::ifActive(std::string_view key) const
{
    installMarkupModifierRuntime();
    QXMarkupNode container = wrapped(QXClass("QXDrawView"), "if", {});
    QXMarkupNode inner = container.children.front();
    // A condition set before this one governs both variants, so it moves up to the container.
    for (const char* condition : {"qxShowOnKey", "qxHideOnKey"}) {
        // inner is a copy, and both variants are made from it after this loop, so removing the
        // condition here takes it off both.
        if (const Value* value = inner.attributes.find(condition)) {
            container.attributes.set(Value(condition), *value);
            inner.attributes.remove(Value(condition));
        }
    }
    // The active variant is compacted and wrapped in a view of its own, so its show condition sits
    // on the wrapper; the plain variant carries the hide condition itself.
    QXMarkupNode active = inner.compactContent().wrapped(QXClass("QXDrawView"), "ifActive", {}).showOnKey(key);
    QXMarkupNode plain = inner.hideOnKey(key);
    // Replaces the child that wrapped put in, so that the node does not appear a third time
    // without a condition.
    container.children = {std::move(active), std::move(plain)};
    return container;
}

QXMarkupNode QXMarkupNode::presentationContent(const std::vector<QXMarkupNode>& content) const
{
    // Compiled while the presenter is built, so opening the presentation compiles nothing.
    return attribute("qxPresentationContent", Value(singleRoot(content).compileInfo()));
}

std::vector<QXMarkupNode> QXMarkupNode::sheet(
    std::string_view isPresentedKey, const std::optional<std::string>& title, const QXMarkupContent& content)
{
    QXMarkupNode node;
    node.attributes = infoAttributes({});
    node.attributes.set(Value("nsClass"), Value(QXClass("QXMarkupSheetHostView")));
    node.generatedNameStem = "sheet";
    node = node.valueKey(Value(isPresentedKey)).presentationContent(content());
    // A missing title is written as an empty string, so axSheetTitle is set either way.
    return {node.attribute("axSheetTitle", Value(title.value_or("")))};
}

QXMarkupNode QXMarkupNode::valueKey(const MarkupValue& value) const
{
    QXMarkupNode node = attribute("qxValueKey", value);
    const Value* layers = node.attributes.find("qxChildLayers");
    // Without an array of child layers, binding the node itself is all there is to do.
    if (!layers || !layers->isArray())
        return node;
    platform::foundation::Array bound;
    for (const Value& layer : *layers->array()) {
        if (const MarkupDictionary* dictionary = layer.dictionary()) {
            MarkupDictionary changed = *dictionary;
            writeAttribute(changed, "qxValueKey", value);
            bound.append(Value(std::move(changed)));
        } else {
            bound.append(layer);
        }
    }
    // layers points into these attributes, so the array is replaced only after the loop has
    // finished reading it. Entries that are not dictionaries were copied unchanged, which keeps
    // the count and order.
    node.attributes.set(Value("qxChildLayers"), Value(std::move(bound)));
    return node;
}
