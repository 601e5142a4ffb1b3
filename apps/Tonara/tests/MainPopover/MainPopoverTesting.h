// MainPopoverTesting: what the popover cells' tests read of nodes (a key's canonical text, a painter, a child
// by stem), the getter a node binds called as the runtime calls it, and a model with the keys the cells bind.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QXMarkupNode.h"
#include "QXMarkupPrinter.h"
#include "QXModelBase.h"
#include "QXScriptContext.h"
#include "TNQXSectionTexts.h"

namespace popover_cells {

inline std::string keyText(const QXMarkupNode& node, const char* key)
{
    const MarkupValue* value = node.attributes.find(key);
    return value ? QXMarkupPrinter::valueText(*value) : "absent";
}

inline MarkupDictionary dictionaryAt(const MarkupDictionary& dictionary, const char* key)
{
    const MarkupValue* value = dictionary.find(key);
    return value && value->dictionary() ? *value->dictionary() : MarkupDictionary {};
}

inline std::string flexText(const QXMarkupNode& node, const char* key)
{
    // flex() answers a dictionary of its own: held here, so that the value found in it outlives the lookup.
    const MarkupDictionary flex = node.flex();
    const MarkupValue* value = flex.find(key);
    return value ? QXMarkupPrinter::valueText(*value) : "absent";
}

// The value of the getter bound under `key`, evaluated for `model`.
inline std::optional<platform::foundation::Value> bound(
    const QXMarkupNode& node, const char* key, const std::shared_ptr<QXModelBase>& model)
{
    const MarkupValue* value = node.attributes.find(key);
    if (!value)
        return std::nullopt;
    auto getter = value->objectAs<QXScriptFunction>();
    if (!getter)
        return std::nullopt;
    auto answer = getter->callWithModel(model);
    EXPECT_TRUE(answer.ok()) << answer.error().message;
    return answer.ok() ? *answer : std::nullopt;
}

inline std::vector<std::string> texts(const std::optional<platform::foundation::Value>& value)
{
    std::vector<std::string> result;
    if (value && value->array())
        for (const auto& each : *value->array())
            result.push_back(each.string() ? *each.string() : "?");
    return result;
}

// A row and a popover at once: a volume, a style of its own, a section's expanded flag and its rows.
class CellModel : public QXModelBase, public TNQXSectionRowsProviding {
public:
    CellModel()
    {
        using platform::observation::AnyValue;
        setRegisteringClass("PopoverCellModel");
        registerKey("volume", [this] { return AnyValue(volume); });
        registerKey("systemExpanded", [this] { return AnyValue(expanded); });
    }
    std::vector<std::string> styles() const override { return ownStyles; }
    std::vector<std::string> sectionRowDescriptions(
        std::string_view projectionKeyPath, size_t limit) const override
    {
        askedFor = std::string(projectionKeyPath);
        askedLimit = limit;
        return rows;
    }

    double volume = 0.5;
    bool expanded = false;
    std::vector<std::string> ownStyles;
    std::vector<std::string> rows;
    mutable std::string askedFor;
    mutable size_t askedLimit = 0;
};

} // namespace popover_cells
