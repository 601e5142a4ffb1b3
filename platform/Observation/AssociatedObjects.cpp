// AssociatedObjects: the side table of one object.
#include "platform/Observation/AssociatedObjects.h"

namespace platform::observation {

void AssociatedObjects::setAssociatedObject(const void* key, std::shared_ptr<void> value)
{
    std::shared_ptr<void> old;
    std::lock_guard lock(m_mutex);
    auto found = m_values.find(key);
    if (found != m_values.end()) {
        old = std::move(found->second);
        if (value)
            found->second = std::move(value);
        else
            m_values.erase(found);
    } else if (value) {
        m_values.emplace(key, std::move(value));
    }
}

std::shared_ptr<void> AssociatedObjects::associatedObject(const void* key) const
{
    std::lock_guard lock(m_mutex);
    auto found = m_values.find(key);
    return found == m_values.end() ? nullptr : found->second;
}

AssociatedObjects::~AssociatedObjects()
{
    std::map<const void*, std::shared_ptr<void>> values;
    {
        std::lock_guard lock(m_mutex);
        values.swap(m_values);
    }
    // Released one by one outside the lock: a value's destructor may look here.
    values.clear();
}

} // namespace platform::observation
