// QXMarkupFinalization: compiled info in the shape the builder renderer reads.
#include "QXMarkupNode.h"

#include <algorithm>
#include <string>
#include <vector>

#include "QXMarkupInfoReading.h"

using platform::foundation::Array;
using platform::foundation::Value;
using namespace markup_info;

// The keys are visited in one fixed order, so that a dump, and a host's
// comparison of the new tree with the last, come out the same on every run:
// first every key carried over as it is, by sorted name; then
// "qxChildProvider", whose "qxItemsKey" and "qxItemView" thereby win over
// keys of those names the compiled info might hold; then "qxChildViews" and
// "qxChildLayers"; then the scroll parts in the order of scrollPartRoles().
// The children of a finalised node are therefore its views, its layers, then
// its document, vertical and horizontal scrollers and corner.

namespace {

bool isChildListKey(std::string_view key)
{
    return key == "qxChildViews" || key == "qxChildLayers";
}

const std::string* roleOf(std::string_view key)
{
    for (const auto& [compiledKey, role] : QXMarkupNode::scrollPartRoles()) {
        if (compiledKey == key)
            return &role;
    }
    return nullptr;
}

void collectChildren(const Value& children, std::vector<Value>& collected)
{
    if (const Array* list = children.array()) {
        collected.insert(collected.end(), list->begin(), list->end());
        return;
    }
    if (const MarkupDictionary* byName = infoDictionary(&children)) {
        std::vector<std::string> names;
        for (const auto& entry : *byName)
            names.push_back(*entry.key.string());
        std::sort(names.begin(), names.end());
        for (const auto& name : names) {
            const MarkupDictionary* child = infoDictionary(byName->find(std::string_view(name)));
            if (!child)
                continue;
            MarkupDictionary named = *child;
            if (!named.contains("qxViewName"))
                named.set(Value("qxViewName"), Value(name));
            collected.emplace_back(std::move(named));
        }
        return;
    }
    collected.push_back(children);
}

} // namespace

const std::vector<std::pair<std::string, std::string>>& QXMarkupNode::scrollPartRoles()
{
    static const auto& roles = *new const std::vector<std::pair<std::string, std::string>> {
        {"qxDocumentView", "document"},
        {"qxVScrollbar", "vScroller"},
        {"qxHScrollbar", "hScroller"},
        {"qxCornerFillView", "corner"},
    };
    return roles;
}

MarkupDictionary QXMarkupNode::finalizeInfo(const MarkupDictionary& info)
{
    MarkupDictionary result;
    std::vector<const MarkupDictionary::Entry*> carried;
    for (const auto& entry : info) {
        const std::string* key = entry.key.string();
        if (key && (*key == "qxChildProvider" || isChildListKey(*key) || roleOf(*key)))
            continue;
        carried.push_back(&entry);
    }
    std::sort(carried.begin(), carried.end(),
        [](const auto* a, const auto* b) { return a->key.compare(b->key) == std::weak_ordering::less; });
    for (const auto* entry : carried)
        result.set(entry->key, entry->value);

    if (const MarkupDictionary* provider = infoDictionaryAt(info, "qxChildProvider")) {
        if (const Value* itemsKey = provider->find("itemsKeyPath"))
            result.set(Value("qxItemsKey"), *itemsKey);
        if (const Value* itemView = provider->find("itemView"))
            result.set(Value("qxItemView"), finalizeValue(*itemView));
    }

    std::vector<Value> children;
    for (const char* key : {"qxChildViews", "qxChildLayers"}) {
        if (const Value* list = info.find(key))
            collectChildren(*list, children);
    }
    for (const auto& [key, role] : scrollPartRoles()) {
        if (const MarkupDictionary* part = infoDictionaryAt(info, key)) {
            MarkupDictionary marked = *part;
            marked.set(Value("qxRole"), Value(role));
            children.emplace_back(std::move(marked));
        }
    }
    if (!children.empty()) {
        Array finalized;
        for (const auto& child : children)
            finalized.append(finalizeValue(child));
        result.set(Value("qxChildren"), Value(std::move(finalized)));
    }
    return result;
}

MarkupValue QXMarkupNode::finalizeValue(const MarkupValue& value)
{
    if (const MarkupDictionary* dictionary = infoDictionary(&value))
        return Value(finalizeInfo(*dictionary));
    if (const Array* list = value.array()) {
        Array finalized;
        for (const auto& element : *list)
            finalized.append(finalizeValue(element));
        return Value(std::move(finalized));
    }
    return value;
}
