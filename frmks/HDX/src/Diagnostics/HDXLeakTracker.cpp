// HDXLeakTracker: a weak registry of objects, so that the ones still alive can be listed.
#include "HDXLeakTracker.h"

#include "platform/Foundation/Strings.h"

#include "HDXSynchronization.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>

namespace {

struct Entry {
    std::weak_ptr<const void> object;
    const void* address = nullptr;
    std::string (*describer)(const void*) = nullptr;
};

struct Registry {
    HDXRecursiveLock lock{"HDXLeakTracker"};
    std::vector<Entry> entries; // Guarded by lock.
};

Registry& registry()
{
    static Registry* shared = new Registry; // Never freed: objects may register while statics are destroyed.
    return *shared;
}

bool sameObject(const std::weak_ptr<const void>& a, const std::weak_ptr<const void>& b)
{
    return !a.owner_before(b) && !b.owner_before(a);
}

// The live entries with a strong reference each, taken under the lock; the
// references are dropped by the caller, after the lock is released, since an
// object's destructor may well register another one.
std::vector<std::pair<std::shared_ptr<const void>, Entry>> liveEntries()
{
    Registry& state = registry();
    std::vector<std::pair<std::shared_ptr<const void>, Entry>> live;
    state.lock.execute([&] {
        std::erase_if(state.entries, [](const Entry& entry) { return entry.object.expired(); });
        for (const Entry& entry : state.entries) {
            if (auto object = entry.object.lock())
                live.emplace_back(std::move(object), entry);
        }
    });
    return live;
}

} // namespace

void HDXLeakTracker::addEntry(std::shared_ptr<const void> object, Describer describer)
{
    Registry& state = registry();
    Entry entry{object, object.get(), describer};
    state.lock.execute([&] {
        std::erase_if(state.entries, [](const Entry& existing) { return existing.object.expired(); });
        for (const Entry& existing : state.entries) {
            if (existing.address == entry.address && sameObject(existing.object, entry.object))
                return;
        }
        state.entries.push_back(std::move(entry));
    });
}

std::vector<std::shared_ptr<const void>> HDXLeakTracker::allObjects()
{
    auto live = liveEntries();
    std::vector<std::shared_ptr<const void>> objects;
    objects.reserve(live.size());
    for (auto& [object, entry] : live)
        objects.push_back(std::move(object));
    std::sort(objects.begin(), objects.end(),
        [](const auto& a, const auto& b) { return std::less<const void*>()(a.get(), b.get()); });
    return objects;
}

std::vector<std::string> HDXLeakTracker::allObjectDescriptions()
{
    auto live = liveEntries();
    std::vector<std::string> descriptions;
    descriptions.reserve(live.size());
    for (const auto& [object, entry] : live)
        descriptions.push_back(entry.describer(object.get()));
    std::sort(descriptions.begin(), descriptions.end(), [](const std::string& a, const std::string& b) {
        return platform::foundation::compareStrings(a, b, platform::foundation::StringCompareOptions::CaseInsensitive) < 0;
    });
    return descriptions;
}

std::string HDXLeakTracker::demangledName(const std::type_info& type)
{
    int status = 0;
    char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string result = status == 0 && name ? name : type.name();
    std::free(name);
    return result;
}
