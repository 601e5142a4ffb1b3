// platform::iokit::IOKitRegistry: services, properties and provider chains.
#include "platform/System/IOKitRegistry.h"

#include <algorithm>

namespace platform::iokit {

namespace {

// Reached from queue threads that may run while the process exits: never destroyed.
std::mutex& sharedLock()
{
    // The static is a reference to a heap object, so nothing runs at exit to destroy the mutex,
    // and the language makes its first initialisation safe between threads.
    static auto& lock = *new std::mutex;
    return lock;
}
std::shared_ptr<IOKitRegistry>& sharedSlot()
{
    static auto& slot = *new std::shared_ptr<IOKitRegistry>;
    return slot;
}

// Provider chains come from files; a cycle must not hang a search.
constexpr int kMaxProviderDepth = 64;

}

std::shared_ptr<IOKitRegistry> IOKitRegistry::create()
{
    return std::make_shared<IOKitRegistry>();
}

std::shared_ptr<IOKitRegistry> IOKitRegistry::shared()
{
    std::lock_guard lock(sharedLock());
    // Test and fill happen under one lock, so two first callers cannot each install a registry.
    if (!sharedSlot())
        sharedSlot() = create();
    // The caller gets its own reference: a registry it holds stays alive after setShared()
    // replaces it.
    return sharedSlot();
}

void IOKitRegistry::setShared(std::shared_ptr<IOKitRegistry> registry)
{
    std::lock_guard lock(sharedLock());
    // A null pointer empties the slot, and the next shared() call then makes a fresh empty
    // registry.
    sharedSlot() = std::move(registry);
}

IOKitServiceID IOKitRegistry::add(IOKitServiceDescription description)
{
    std::lock_guard lock(m_lock);
    // Identifiers count up from 0x1000 and are not reused, so a stale one finds nothing rather
    // than a later service.
    IOKitServiceID id = m_nextID++;
    m_entries.push_back(Entry {id, std::move(description)});
    return id;
}

void IOKitRegistry::remove(IOKitServiceID service)
{
    std::lock_guard lock(m_lock);
    std::erase_if(m_entries, [&](const Entry& entry) { return entry.id == service; });
    // Without this pass parent() would go on answering the identifier of a service that is gone.
    for (Entry& entry : m_entries) {
        if (entry.description.parent == service)
            entry.description.parent = 0;
    }
}

// The pointer leads into m_entries, so it holds only until the lock is released: a later add() or
// remove() may move the entries.
const IOKitRegistry::Entry* IOKitRegistry::find(IOKitServiceID service) const
{
    auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& entry) { return entry.id == service; });
    return it == m_entries.end() ? nullptr : &*it;
}

std::vector<IOKitServiceID> IOKitRegistry::matchingServices(std::string_view className) const
{
    std::lock_guard lock(m_lock);
    std::vector<IOKitServiceID> services;
    for (const Entry& entry : m_entries) {
        const auto& supers = entry.description.superclasses;
        if (entry.description.className == className || std::find(supers.begin(), supers.end(), className) != supers.end())
            services.push_back(entry.id);
    }
    return services;
}

std::optional<IOKitValue> IOKitRegistry::property(IOKitServiceID service, std::string_view key) const
{
    std::lock_guard lock(m_lock);
    const Entry* entry = find(service);
    if (!entry)
        return std::nullopt;
    auto it = entry->description.properties.find(std::string(key));
    if (it == entry->description.properties.end())
        return std::nullopt;
    return it->second;
}

std::optional<IOKitValue> IOKitRegistry::searchPropertyInParents(IOKitServiceID service, std::string_view key) const
{
    std::lock_guard lock(m_lock);
    const Entry* entry = find(service);
    // The depth counts the service itself, so the search looks at it and at most 63 providers
    // above it.
    for (int depth = 0; entry && depth < kMaxProviderDepth; ++depth) {
        auto it = entry->description.properties.find(std::string(key));
        if (it != entry->description.properties.end())
            return it->second;
        // add() does not check the parent, so an identifier that no entry has simply ends the walk
        // here.
        entry = entry->description.parent ? find(entry->description.parent) : nullptr;
    }
    return std::nullopt;
}

std::optional<std::string> IOKitRegistry::className(IOKitServiceID service) const
{
    std::lock_guard lock(m_lock);
    const Entry* entry = find(service);
    if (!entry)
        return std::nullopt;
    return entry->description.className;
}

IOKitServiceID IOKitRegistry::parent(IOKitServiceID service) const
{
    std::lock_guard lock(m_lock);
    const Entry* entry = find(service);
    // 0 stands for both an unknown service and one at the root; className() tells them apart,
    // answering nothing for the unknown one.
    return entry ? entry->description.parent : 0;
}

} // namespace platform::iokit
