// NotificationCenter: matching observers and handing notifications to their queues.
#include "platform/Observation/NotificationCenter.h"

#include <algorithm>

#include "platform/Dispatch/Queue.h"

namespace platform::observation {

class NotificationCenter::Observer {
public:
    Observer(std::string name, const void* object, std::shared_ptr<dispatch::Queue> queue, Callback callback)
        : name(std::move(name)), object(object), queue(std::move(queue)), callback(std::move(callback))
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
};

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter* center = new NotificationCenter;
    return *center;
}

std::shared_ptr<NotificationCenter::Observer> NotificationCenter::addObserver(std::string name, const void* object,
    std::shared_ptr<dispatch::Queue> queue, Callback callback)
{
    auto observer = std::make_shared<Observer>(std::move(name), object, std::move(queue), std::move(callback));
    std::lock_guard lock(m_mutex);
    std::erase_if(m_observers, [](const std::weak_ptr<Observer>& each) { return each.expired(); });
    m_observers.push_back(observer);
    return observer;
}

void NotificationCenter::removeObserver(const std::shared_ptr<Observer>& observer)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_observers, [&](const std::weak_ptr<Observer>& each) {
        auto locked = each.lock();
        return !locked || locked == observer;
    });
}

void NotificationCenter::post(Notification notification)
{
    std::vector<std::shared_ptr<Observer>> matching;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& each : m_observers) {
            auto observer = each.lock();
            if (observer && observer->matches(notification))
                matching.push_back(std::move(observer));
        }
    }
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
