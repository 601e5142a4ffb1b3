// HDXPublishedSnapshots: the values an observable object last published, which its getters answer while it publishes.
#include "HDXPublishedSnapshots.h"

using platform::observation::AnyValue;

// Keeps published values in a map under one mutex and wraps get and set as closures for key-value
// registration. Each closure owns its copy of the key but holds a plain pointer to this object.
void HDXPublishedSnapshots::set(const std::string& key, AnyValue value)
{
    std::lock_guard lock(m_lock);
    m_values[key] = std::move(value);
}

AnyValue HDXPublishedSnapshots::get(const std::string& key) const
{
    std::lock_guard lock(m_lock);
    auto found = m_values.find(key);
    // The result is copied before the lock is released.
    return found == m_values.end() ? AnyValue() : found->second;
}

std::function<AnyValue()> HDXPublishedSnapshots::getter(std::string key) const
{
    return [this, key = std::move(key)] { return get(key); };
}

std::function<bool(const AnyValue&)> HDXPublishedSnapshots::setter(std::string key)
{
    return [this, key = std::move(key)](const AnyValue& value) {
        set(key, value);
        // No value is refused.
        return true;
    };
}
