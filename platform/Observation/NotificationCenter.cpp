// NotificationCenter: matching observers and handing notifications to their queues.
#include "platform/Observation/NotificationCenter.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "platform/Dispatch/Queue.h"

namespace platform::observation {

class NotificationCenter::Observer {
public:
    Observer(std::string name, const void* object, std::shared_ptr<dispatch::Queue> queue, Callback callback,
        uint64_t sequence)
        : name(std::move(name)), object(object), queue(std::move(queue)), callback(std::move(callback)), sequence(sequence)
    {
    }
    bool matches(const Notification& notification) const
    {
        return (name.empty() || name == notification.name) && (!object || object == notification.object.get());
    }

    const std::string name;
    const void* const object;
    const std::shared_ptr<dispatch::Queue> queue;
    const Callback callback;
    const uint64_t sequence;  // The order of adding, which is the order of delivery.
};

struct NotificationCenter::Registry {
    std::mutex mutex;
    std::map<uint64_t, std::weak_ptr<Observer>> observers;  // Guarded by mutex.
    uint64_t nextSequence = 0;                                // Guarded by mutex.
};

NotificationCenter::NotificationCenter()
    : m_registry(std::make_shared<Registry>())
{
}

NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter* center = new NotificationCenter;
    return *center;
}

std::shared_ptr<NotificationCenter::Observer> NotificationCenter::addObserver(std::string name, const void* object,
    std::shared_ptr<dispatch::Queue> queue, Callback callback)
{
    uint64_t sequence = 0;
    {
        std::lock_guard lock(m_registry->mutex);
        sequence = m_registry->nextSequence++;
    }
    // The entry goes with the token, so that what a dropped token leaves is never
    // swept out by a later add: sweeping every entry on each add made a unit split
    // into many sub-units, each adding observers of its own, cost the square of
    // their number.
    std::shared_ptr<Observer> observer(
        new Observer(std::move(name), object, std::move(queue), std::move(callback), sequence),
        [registry = std::weak_ptr<Registry>(m_registry)](Observer* dying) {
            if (auto alive = registry.lock()) {
                std::lock_guard lock(alive->mutex);
                alive->observers.erase(dying->sequence);
            }
            delete dying;
        });
    std::lock_guard lock(m_registry->mutex);
    m_registry->observers.emplace(sequence, observer);
    return observer;
}

void NotificationCenter::removeObserver(const std::shared_ptr<Observer>& observer)
{
    if (!observer)
        return;
    std::lock_guard lock(m_registry->mutex);
    auto entry = m_registry->observers.find(observer->sequence);
    // A token of another centre names nothing here, even where its sequence does.
    if (entry != m_registry->observers.end() && !entry->second.owner_before(observer) && !observer.owner_before(entry->second))
        m_registry->observers.erase(entry);
}

std::size_t NotificationCenter::observerCount() const
{
    std::lock_guard lock(m_registry->mutex);
    return m_registry->observers.size();
}

void NotificationCenter::post(Notification notification)
{
    std::vector<std::shared_ptr<Observer>> matching;
    {
        // Every live one is taken, matching or not: a reference dropped under the
        // lock may be the last, and its deleter takes the lock too.
        std::lock_guard lock(m_registry->mutex);
        matching.reserve(m_registry->observers.size());
        for (const auto& [sequence, each] : m_registry->observers) {
            if (auto observer = each.lock())
                matching.push_back(std::move(observer));
        }
    }
    std::erase_if(matching, [&](const std::shared_ptr<Observer>& each) { return !each->matches(notification); });
    auto shared = std::make_shared<const Notification>(std::move(notification));
    for (auto& observer : matching) {
        if (!observer->queue) {
            observer->callback(*shared);
            continue;
        }
        observer->queue->async([weak = std::weak_ptr<Observer>(observer), shared] {
            if (auto alive = weak.lock())
                alive->callback(*shared);
        });
    }
}

void NotificationCenter::post(std::string name, std::shared_ptr<void> object, platform::foundation::Value userInfo)
{
    post(Notification{std::move(name), std::move(object), std::move(userInfo)});
}

} // namespace platform::observation
