// PopoverContentTesting: the main popover's content compiled as the popover hosts it, and what its tests read of the
// compiled tree: a view by name, the views in order, a key's text, and an outline of classes, names and sizes.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "QXMarkupNode.h"
#include "QXMarkupPrinter.h"
#include "TNApplicationMarkup.h"
#include "TNQXPopoverContentMarkup.h"
#include "WindowMode.h"
#include "platform/Foundation/Bundle.h"

namespace popover_content {

inline MarkupDictionary compiledContent()
{
    platform::foundation::Bundle::setMainBundlePath(std::filesystem::path(TONARA_APP_BUNDLE_DIR));
    TNInstallApplicationMarkup();
    return QXMarkupNode::singleRoot(TNQXPopoverContentMarkup::makePopoverContentMarkup()).compileInfo();
}

inline std::string text(const MarkupDictionary& info, const char* key)
{
    const MarkupValue* value = info.find(key);
    return value ? QXMarkupPrinter::valueText(*value) : "absent";
}

inline std::string flexText(const MarkupDictionary& info, const char* key)
{
    const MarkupValue* flex = info.find("qxFlex");
    const MarkupValue* value = flex && flex->dictionary() ? flex->dictionary()->find(key) : nullptr;
    return value ? QXMarkupPrinter::valueText(*value) : "absent";
}

inline std::vector<MarkupDictionary> children(const MarkupDictionary& info)
{
    std::vector<MarkupDictionary> found;
    if (const MarkupValue* views = info.find("qxChildViews"); views && views->array()) {
        for (const auto& each : *views->array()) {
            if (each.dictionary())
                found.push_back(*each.dictionary());
        }
    }
    return found;
}

inline std::optional<MarkupDictionary> documentView(const MarkupDictionary& info)
{
    const MarkupValue* document = info.find("qxDocumentView");
    return document && document->dictionary() ? std::optional(*document->dictionary()) : std::nullopt;
}

// Depth first, the info and those below it (children and scroll documents), in markup order.
inline void forEachView(const MarkupDictionary& info, const std::function<void(const MarkupDictionary&)>& visit)
{
    visit(info);
    if (auto document = documentView(info))
        forEachView(*document, visit);
    for (const auto& child : children(info))
        forEachView(child, visit);
}

inline std::optional<MarkupDictionary> named(const MarkupDictionary& root, const std::string& name)
{
    std::optional<MarkupDictionary> found;
    forEachView(root, [&](const MarkupDictionary& info) {
        if (!found && text(info, "qxViewName") == '"' + name + '"')
            found = info;
    });
    return found;
}

// The given names in the order the tree holds them.
inline std::vector<std::string> namesInOrder(const MarkupDictionary& root, const std::vector<std::string>& names)
{
    std::vector<std::string> order;
    forEachView(root, [&](const MarkupDictionary& info) {
        for (const auto& name : names) {
            if (text(info, "qxViewName") == '"' + name + '"')
                order.push_back(name);
        }
    });
    return order;
}

// One line a view, indented by depth: its class, its name, its fixed sizes and the key it shows on.
inline void outline(const MarkupDictionary& info, int depth, int maxDepth, std::string& out)
{
    out += std::string(size_t(depth) * 2, ' ') + text(info, "nsClass");
    if (info.find("qxViewName"))
        out += " " + text(info, "qxViewName");
    for (const char* key : {"sizex", "sizey"}) {
        if (const std::string size = flexText(info, key); size != "absent")
            out += std::string(" ") + key + "=" + size;
    }
    for (const char* key : {"qxShowOnKey", "qxValueKey", "qxListItemView"}) {
        if (info.find(key))
            out += std::string(" ") + key + "=" + text(info, key);
    }
    out += "\n";
    if (depth >= maxDepth)
        return;
    if (auto document = documentView(info))
        outline(*document, depth + 1, maxDepth, out);
    for (const auto& child : children(info))
        outline(child, depth + 1, maxDepth, out);
}

} // namespace popover_content
