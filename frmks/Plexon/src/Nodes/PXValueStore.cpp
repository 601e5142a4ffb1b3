/*
 * Reads and writes values by key in one dictionary. Each write ends in the three-argument
 * setValue, which compares new with existing and tells the owner before and after a real change.
 */
#include "PXValueStore.h"

#include "QXModelBase.h"
#include "platform/Foundation/Check.h"

std::optional<PXValueStore::Value> PXValueStore::valueForKey(const std::string& key) const
{
    if (const Value* value = m_items.find(std::string_view(key)))
        return *value;
    return std::nullopt;
}

bool PXValueStore::setValue(std::optional<Value> value, const std::string& key)
{
    return setValue(std::move(value), key, valueForKey(key));
}

// The dictionary is written whatever the comparison says; `existing` only decides the
// announcements and the answer.
bool PXValueStore::setValue(std::optional<Value> value, const std::string& key, const std::optional<Value>& existing)
{
    const bool changed = value != existing;
    if (changed && m_owner)
        m_owner->willChangeValueForKey(key);
    if (value)
        m_items.set(key, std::move(*value));
    else
        m_items.remove(Value(key));
    if (changed && m_owner) {
        m_owner->didChangeValueForKey(key);
        m_owner->modelChanged();
    }
    return changed;
}

bool PXValueStore::updateWithItems(const Dictionary& items)
{
    bool changed = false;
    // Entries whose key is not text are skipped. setValue stands left of ||, so it still runs
    // after an earlier entry has changed.
    for (const auto& entry : items)
        if (const std::string* key = entry.key.string())
            changed = setValue(entry.value, *key) || changed;
    return changed;
}
