// PXValueStore: a node's own settings by key, announcing real changes through its owner.
#pragma once

#include <optional>
#include <string>

#include "platform/Foundation/Value.h"

class QXModelBase;

class PXValueStore {
public:
    using Value = platform::foundation::Value;
    using Dictionary = platform::foundation::Dictionary;

    // The owner is the model the store belongs to; the store never keeps it alive.
    explicit PXValueStore(QXModelBase* owner) : m_owner(owner) { }

    QXModelBase* owner() const { return m_owner; }
    void setOwner(QXModelBase* owner) { m_owner = owner; }

    const Dictionary& items() const { return m_items; }
    std::optional<Value> valueForKey(const std::string& key) const;
    // Nothing removes the key. Answers whether the value changed; only a
    // change is announced (will-change, did-change, then modelChanged).
    bool setValue(std::optional<Value> value, const std::string& key);
    bool setValue(std::optional<Value> value, const std::string& key, const std::optional<Value>& existing);
    // Every pair set; keys the dictionary lacks stay. True when any changed.
    bool updateWithItems(const Dictionary& items);

    bool operator==(const PXValueStore& other) const { return m_items == other.m_items; }

private:
    QXModelBase* m_owner;
    Dictionary m_items;
};
