// HDXExtensionKeyTable: the process-wide keys that layers above add to one class of the library under their own names.
#pragma once

// One table per class (a device, the manager): key-value coding reads and
// writes a key through it, and an announcement of a key also announces the
// keys derived from it. A key added again replaces the earlier one. Any thread.

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "platform/Observation/AnyValue.h"

template<typename Owner>
class HDXExtensionKeyTable {
public:
    struct Key {
        std::function<platform::observation::AnyValue(const std::shared_ptr<Owner>&)> getter;
        // None: read-only. False when the value is refused.
        std::function<bool(const std::shared_ptr<Owner>&, const platform::observation::AnyValue&)> setter;
        std::vector<std::string> derivedFrom;
    };

    // Never destroyed: objects may be read from other threads while the process exits.
    static HDXExtensionKeyTable& shared()
    {
        static auto* table = new HDXExtensionKeyTable;
        return *table;
    }

    void add(std::string name, Key key)
    {
        std::unique_lock lock(m_mutex);
        m_keys.insert_or_assign(std::move(name), std::move(key));
    }
    std::optional<Key> find(const std::string& name) const
    {
        std::shared_lock lock(m_mutex);
        auto found = m_keys.find(name);
        return found == m_keys.end() ? std::nullopt : std::optional<Key>(found->second);
    }
    // The key's value for `owner`; none when the table has no getter of that name.
    std::optional<platform::observation::AnyValue> read(const std::shared_ptr<Owner>& owner, const std::string& name) const
    {
        auto key = find(name);
        if (!key || !key->getter || !owner)
            return std::nullopt;
        return key->getter(owner);
    }
    // Whether `owner` took the value; none when the table has no setter of that name.
    std::optional<bool> write(const std::shared_ptr<Owner>& owner, const std::string& name,
        const platform::observation::AnyValue& value) const
    {
        auto key = find(name);
        if (!key || !key->setter || !owner)
            return std::nullopt;
        return key->setter(owner, value);
    }
    std::vector<std::string> keysDerivedFrom(const std::string& name) const
    {
        std::vector<std::string> derived;
        std::shared_lock lock(m_mutex);
        for (const auto& [key, extension] : m_keys) {
            if (std::find(extension.derivedFrom.begin(), extension.derivedFrom.end(), name) != extension.derivedFrom.end())
                derived.push_back(key);
        }
        return derived;
    }

private:
    HDXExtensionKeyTable() = default;

    mutable std::shared_mutex m_mutex;
    std::map<std::string, Key, std::less<>> m_keys;   // Guarded by m_mutex.
};
