// platform::runtime::ObjectAssociations: one table for the process, keyed by the objects held weakly.
#include "ObjectAssociations.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

namespace platform::runtime {

namespace {

struct Table {
    std::mutex mutex;
    std::map<std::weak_ptr<const void>, std::map<const void*, std::shared_ptr<void>>, std::owner_less<>> values;   // Guarded by mutex.
    // The objects held after the last sweep: the next sweep waits until twice as many are, so that
    // sweeping costs a constant share of the objects added. Guarded by mutex.
    size_t sweptSize = 0;
};

constexpr size_t kFewestBeforeSweep = 16;

Table& table()
{
    static auto* shared = new Table;   // Never destroyed: objects may be released while the process exits.
    return *shared;
}

} // namespace

void ObjectAssociations::set(const std::shared_ptr<const void>& object, const void* key, std::shared_ptr<void> value)
{
    if (!object)
        return;
    auto& shared = table();
    // Released after the lock is dropped: a value's destructor may attach or read values itself.
    std::vector<std::shared_ptr<void>> released;
    {
        std::lock_guard lock(shared.mutex);
        std::weak_ptr<const void> weak = object;
        const bool newObject = value && shared.values.find(weak) == shared.values.end();
        if (newObject && shared.values.size() >= std::max(kFewestBeforeSweep, 2 * shared.sweptSize)) {
            for (auto entry = shared.values.begin(); entry != shared.values.end();) {
                if (entry->first.expired()) {
                    for (auto& kept : entry->second)
                        released.push_back(std::move(kept.second));
                    entry = shared.values.erase(entry);
                } else {
                    ++entry;
                }
            }
            shared.sweptSize = shared.values.size();
        }
        if (value) {
            auto& slot = shared.values[weak][key];
            released.push_back(std::move(slot));
            slot = std::move(value);
        } else if (auto found = shared.values.find(weak); found != shared.values.end()) {
            if (auto kept = found->second.find(key); kept != found->second.end()) {
                released.push_back(std::move(kept->second));
                found->second.erase(kept);
            }
            if (found->second.empty())
                shared.values.erase(found);
        }
    }
}

std::shared_ptr<void> ObjectAssociations::get(const std::shared_ptr<const void>& object, const void* key)
{
    if (!object)
        return nullptr;
    auto& shared = table();
    std::lock_guard lock(shared.mutex);
    auto found = shared.values.find(std::weak_ptr<const void>(object));
    if (found == shared.values.end())
        return nullptr;
    auto kept = found->second.find(key);
    return kept == found->second.end() ? nullptr : kept->second;
}

} // namespace platform::runtime
