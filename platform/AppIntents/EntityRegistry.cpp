// platform::appintents::EntityRegistry: the process's registered entity types.
#include "platform/AppIntents/EntityRegistry.h"

#include <algorithm>

namespace platform::appintents {

// Keeps one process-wide list of entity types, in the order their names first arrived. Registering
// and reading both take the lock, and readers get copies, so a type's functions can run after the
// lock is released.
EntityRegistry& EntityRegistry::shared()
{
    // Never deleted, so it stays usable while other statics are destroyed at exit.
    static auto& registry = *new EntityRegistry;
    return registry;
}

void EntityRegistry::registerType(RegisteredEntityType type)
{
    std::lock_guard lock(m_lock);
    auto same = std::find_if(m_types.begin(), m_types.end(), [&](const RegisteredEntityType& each) { return each.name == type.name; });
    // Assigning in place keeps the name's position in typeNames().
    if (same != m_types.end())
        *same = std::move(type);
    else
        m_types.push_back(std::move(type));
}

std::optional<RegisteredEntityType> EntityRegistry::type(std::string_view name) const
{
    std::lock_guard lock(m_lock);
    for (const RegisteredEntityType& each : m_types) {
        if (each.name == name)
            return each;
    }
    return std::nullopt;
}

std::vector<std::string> EntityRegistry::typeNames() const
{
    std::lock_guard lock(m_lock);
    std::vector<std::string> names;
    for (const RegisteredEntityType& each : m_types)
        names.push_back(each.name);
    return names;
}

} // namespace platform::appintents
