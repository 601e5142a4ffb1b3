// Placeholder devices: the marker and the resolver.
#include "HDXDevice+TNAudioPlaceholder.h"

#include <mutex>
#include <set>

namespace {

// Keeps one process-wide set of devices marked as placeholders and one resolver callback, both
// under the same mutex. Marking and asking work on the set, while resolved() asks first and then
// calls a copy of the resolver with the mutex released. A device that is not marked passes through
// resolved() unchanged.
struct Placeholders {
    std::mutex mutex;
    // Guarded by mutex. Weak, so marking keeps no device alive.
    std::set<std::weak_ptr<HDXDevice>, std::owner_less<std::weak_ptr<HDXDevice>>> marked;
    HDXPlaceholderResolver resolver;
};

Placeholders& placeholders()
{
    // Never destroyed: a device may be asked about while the process exits.
    static Placeholders* shared = new Placeholders;
    return *shared;
}

} // namespace

bool isDummyDevice(const HDXDevice& device)
{
    auto& state = placeholders();
    std::lock_guard lock(state.mutex);
    // The walk also drops entries whose device has died. A match returns at once, so entries after
    // it wait for a later call.
    for (auto it = state.marked.begin(); it != state.marked.end();) {
        auto marked = it->lock();
        if (!marked) {
            it = state.marked.erase(it);
            continue;
        }
        if (marked.get() == &device)
            return true;
        ++it;
    }
    return false;
}

void setIsDummyDevice(const std::shared_ptr<HDXDevice>& device, bool isDummy)
{
    auto& state = placeholders();
    std::lock_guard lock(state.mutex);
    // Entries compare by ownership, not address: marking twice leaves one entry, and a new device
    // at a dead one's address does not inherit its mark.
    if (isDummy)
        state.marked.insert(device);
    else
        state.marked.erase(device);
}

void setPlaceholderResolver(HDXPlaceholderResolver resolver)
{
    auto& state = placeholders();
    std::lock_guard lock(state.mutex);
    state.resolver = std::move(resolver);
}

std::shared_ptr<HDXDevice> resolved(const std::shared_ptr<HDXDevice>& device)
{
    if (!device || !isDummyDevice(*device))
        return device;
    HDXPlaceholderResolver resolver;
    {
        // The resolver is copied out so that it runs unlocked: it may itself ask about or mark
        // devices, and this mutex cannot be locked twice by one thread.
        std::lock_guard lock(placeholders().mutex);
        resolver = placeholders().resolver;
    }
    std::shared_ptr<HDXDevice> real = resolver ? resolver(device) : nullptr;
    return real ? real : device;
}
