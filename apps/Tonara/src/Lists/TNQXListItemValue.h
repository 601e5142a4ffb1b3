// TNQXListItemValue: one item of a list carried in a value, as bindings hand a list its items.
#pragma once

#include <memory>
#include <string>

#include "platform/Foundation/ObjectValue.h"

class QXModelBase;

class TNQXListItemValue final : public platform::foundation::ObjectValue {
public:
    explicit TNQXListItemValue(std::shared_ptr<QXModelBase> item) : m_item(std::move(item)) { }
    std::string objectTypeName() const override { return "list item"; }
    bool isEqualToObject(const ObjectValue& other) const override
    {
        auto* item = dynamic_cast<const TNQXListItemValue*>(&other);
        return item && item->m_item == m_item;
    }
    size_t objectHash() const override { return std::hash<const void*>()(m_item.get()); }
    const std::shared_ptr<QXModelBase>& item() const { return m_item; }

private:
    std::shared_ptr<QXModelBase> m_item;
};
