// MWCoalesceOnMainQueue: pending runs by key.
#include "MWCoalesceOnMainQueue.h"

#include <map>
#include <memory>
#include <mutex>

#include "platform/Dispatch/Queue.h"

namespace {

struct Pending {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<platform::dispatch::Work>> actions;  // Guarded by mutex.
};

Pending& pending()
{
    static Pending* table = new Pending;
    return *table;
}

} // namespace

void MWCoalesceOnMainQueue(const std::string& key, platform::dispatch::Work action, platform::dispatch::Duration interval)
{
    Pending& table = pending();
    {
        std::lock_guard lock(table.mutex);
        auto [it, first] = table.actions.try_emplace(key, nullptr);
        it->second = std::make_shared<platform::dispatch::Work>(std::move(action));
        if (!first)
            return;
    }
    platform::dispatch::Queue::main()->after(interval, [key] {
        Pending& table = pending();
        std::shared_ptr<platform::dispatch::Work> latest;
        {
            std::lock_guard lock(table.mutex);
            auto it = table.actions.find(key);
            if (it == table.actions.end())
                return;
            latest = std::move(it->second);
            table.actions.erase(it);
        }
        (*latest)();
    });
}
