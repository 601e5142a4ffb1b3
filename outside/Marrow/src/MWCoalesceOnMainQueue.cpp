// MWCoalesceOnMainQueue: pending runs by key.
#include "MWCoalesceOnMainQueue.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "platform/Dispatch/Queue.h"

namespace {

struct Burst {
    std::uint64_t id = 0;
    std::shared_ptr<platform::dispatch::Work> latest;
};

struct Pending {
    std::mutex mutex;
    std::uint64_t lastBurst = 0;          // Guarded by mutex.
    std::map<std::string, Burst> bursts;  // Guarded by mutex.
};

Pending& pending()
{
    static Pending* table = new Pending;
    return *table;
}

// A run can be dropped unrun (a test World's end drops every pending
// deadline); its burst must end with it, or every later request under the key
// would join a burst that never runs.
class BurstEnd {
public:
    BurstEnd(std::string key, std::uint64_t id) : m_key(std::move(key)), m_id(id) { }
    BurstEnd(BurstEnd&& other) noexcept : m_key(std::move(other.m_key)), m_id(std::exchange(other.m_id, 0)) { }
    BurstEnd(const BurstEnd&) = delete;
    BurstEnd& operator=(const BurstEnd&) = delete;
    BurstEnd& operator=(BurstEnd&&) = delete;
    ~BurstEnd()
    {
        take();
    }

    // The burst's latest action, or null when the burst has already ended.
    std::shared_ptr<platform::dispatch::Work> take()
    {
        const std::uint64_t id = std::exchange(m_id, 0);
        if (!id)
            return nullptr;
        Pending& table = pending();
        std::lock_guard lock(table.mutex);
        auto it = table.bursts.find(m_key);
        if (it == table.bursts.end() || it->second.id != id)
            return nullptr;
        std::shared_ptr<platform::dispatch::Work> latest = std::move(it->second.latest);
        table.bursts.erase(it);
        return latest;
    }

private:
    std::string m_key;
    std::uint64_t m_id;
};

} // namespace

void MWCoalesceOnMainQueue(const std::string& key, platform::dispatch::Work action, platform::dispatch::Duration interval)
{
    Pending& table = pending();
    std::uint64_t id;
    {
        std::lock_guard lock(table.mutex);
        auto [it, first] = table.bursts.try_emplace(key);
        it->second.latest = std::make_shared<platform::dispatch::Work>(std::move(action));
        if (!first)
            return;
        id = it->second.id = ++table.lastBurst;
    }
    platform::dispatch::Queue::main()->after(interval, [end = BurstEnd(key, id)]() mutable {
        if (std::shared_ptr<platform::dispatch::Work> latest = end.take())
            (*latest)();
    });
}
