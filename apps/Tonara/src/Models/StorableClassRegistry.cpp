// StorableClassRegistry: classes by name, walked up to their family's root.
#include "StorableClassRegistry.h"

#include <vector>

#include "platform/Foundation/Check.h"

// Keeps a process-wide map from class name to registration entry, where each entry names its
// superclass, so a family is a chain of lookups ending at a root with an empty superclass. The
// public methods take the mutex and then go through find() or the map itself. Registration has to
// run from the root down, which also keeps the chains free of cycles. Makers and version closures
// are copied under the lock and called after it is released, so they may use the registry
// themselves.
StorableClassRegistry& StorableClassRegistry::shared()
{
    // Allocated once and not deleted, so the registry stays usable while other static objects are
    // destroyed at exit.
    static StorableClassRegistry* registry = new StorableClassRegistry;
    return *registry;
}

// Takes no lock: the caller must hold m_mutex, and may use the returned pointer only while it
// does.
const StorableClass* StorableClassRegistry::find(std::string_view name) const
{
    auto it = m_classes.find(name);
    return it == m_classes.end() ? nullptr : &it->second;
}

void StorableClassRegistry::add(StorableClass storableClass)
{
    std::lock_guard lock(m_mutex);
    platform::check(!storableClass.name.empty(), "a storable class needs a name");
    // Calls find() rather than contains(), which would lock the non-recursive mutex a second time.
    platform::check(!find(storableClass.name), "a storable class is registered twice: " + storableClass.name);
    if (storableClass.superclass.empty())
        platform::check(bool(storableClass.modelVersion), "a storable family's root needs a version: " + storableClass.name);
    else
        platform::check(find(storableClass.superclass) != nullptr,
            "a storable class is registered before its superclass: " + storableClass.name);
    // The key is copied out first because the entry, with its own name, is moved in the same call.
    std::string name = storableClass.name;
    m_classes.emplace(std::move(name), std::move(storableClass));
}

bool StorableClassRegistry::contains(std::string_view name) const
{
    std::lock_guard lock(m_mutex);
    return find(name) != nullptr;
}

bool StorableClassRegistry::isMakeable(std::string_view name) const
{
    std::lock_guard lock(m_mutex);
    const StorableClass* entry = find(name);
    return entry && entry->make;
}

bool StorableClassRegistry::isKindOf(std::string_view name, std::string_view ancestor) const
{
    std::lock_guard lock(m_mutex);
    for (const StorableClass* entry = find(name); entry; entry = entry->superclass.empty() ? nullptr : find(entry->superclass)) {
        if (entry->name == ancestor)
            return true;
    }
    return false;
}

std::shared_ptr<StorableModel> StorableClassRegistry::make(std::string_view name) const
{
    std::function<std::shared_ptr<StorableModel>()> maker;
    {
        std::lock_guard lock(m_mutex);
        const StorableClass* entry = find(name);
        if (!entry || !entry->make)
            return nullptr;
        maker = entry->make;
    }
    // Outside the lock: a constructor may decode models of its own.
    return maker();
}

std::optional<int64_t> StorableClassRegistry::modelVersion(std::string_view name) const
{
    std::function<int64_t()> version;
    {
        std::lock_guard lock(m_mutex);
        const StorableClass* entry = find(name);
        // Climbs to the root, whose version closure add() has checked; an unknown name leaves
        // entry null at once.
        while (entry && !entry->superclass.empty())
            entry = find(entry->superclass);
        if (!entry)
            return std::nullopt;
        version = entry->modelVersion;
    }
    return version();
}

void StorableClassRegistry::remove(std::string_view name)
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> doomed{std::string(name)};
    // The list grows while it is walked, so grandchildren are found too: removing a root first
    // adds its children, then theirs.
    for (size_t i = 0; i < doomed.size(); ++i) {
        for (const auto& [candidate, entry] : m_classes) {
            if (entry.superclass == doomed[i])
                doomed.push_back(candidate);
        }
    }
    for (const std::string& doomedName : doomed) {
        auto it = m_classes.find(doomedName);
        if (it != m_classes.end())
            m_classes.erase(it);
    }
}
