// NotifyBus: the process's socket on the bus, its observers, and posting to every socket of the directory.
#include "NotifyBus.h"

#include "platform/Dispatch/Queue.h"
#include "platform/Notify/detail/UserDatagrams.h"

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

namespace platform::notify {

namespace {

bool validName(std::string_view name)
{
    return !name.empty() && name.size() <= kMaximumNameLength;
}

std::string busDirectory()
{
    return detail::userDirectory(".notify");
}

struct Observer {
    std::string name;
    std::shared_ptr<dispatch::Queue> queue;
    std::function<void()> handler;
    std::atomic<bool> active {true};
};

// The process's end of the bus: one socket, read on a queue of its own.
class Bus {
public:
    static Bus& shared()
    {
        static Bus* bus = new Bus(); // never destroyed: sources may still read at exit
        return *bus;
    }

    std::shared_ptr<void> observe(std::string name, std::shared_ptr<dispatch::Queue> queue, std::function<void()> handler)
    {
        if (!validName(name) || !queue || !handler)
            return nullptr;
        std::lock_guard lock(m_lock);
        // A process that moves to another bootstrap directory (tests do) observes there from now on.
        std::string directory = busDirectory();
        if (directory.empty() || !m_inbox.join(directory))
            return nullptr;
        auto observer = std::make_shared<Observer>();
        observer->name = std::move(name);
        observer->queue = std::move(queue);
        observer->handler = std::move(handler);
        m_observers.emplace(observer->name, observer);
        // The token ends the observation; the observer itself may still sit in a queued delivery.
        return std::shared_ptr<void>(observer.get(), [this, observer](void*) {
            observer->active.store(false);
            std::lock_guard lock(m_lock);
            auto [first, last] = m_observers.equal_range(observer->name);
            for (auto entry = first; entry != last; ++entry) {
                if (entry->second == observer) {
                    m_observers.erase(entry);
                    break;
                }
            }
        });
    }

private:
    void deliver(std::span<const uint8_t> bytes)
    {
        std::string name(bytes.begin(), bytes.end());
        if (!validName(name))
            return;
        std::vector<std::shared_ptr<Observer>> observers;
        {
            std::lock_guard lock(m_lock);
            auto [first, last] = m_observers.equal_range(name);
            for (auto entry = first; entry != last; ++entry)
                observers.push_back(entry->second);
        }
        for (const auto& observer : observers) {
            observer->queue->async([observer] {
                if (observer->active.load())
                    observer->handler();
            });
        }
    }

    std::mutex m_lock;
    detail::Inbox m_inbox {"platform.notify", kMaximumNameLength,
        [this](std::span<const uint8_t> bytes, const detail::Sender&) { deliver(bytes); }}; // Guarded by m_lock.
    std::multimap<std::string, std::shared_ptr<Observer>> m_observers; // Guarded by m_lock.
};

} // namespace

bool post(std::string_view name)
{
    if (!validName(name))
        return false;
    std::string directory = busDirectory();
    if (directory.empty())
        return false;
    return detail::sendToEvery(directory, std::span(reinterpret_cast<const uint8_t*>(name.data()), name.size()));
}

std::shared_ptr<void> observe(std::string name, std::shared_ptr<dispatch::Queue> queue, std::function<void()> handler)
{
    return Bus::shared().observe(std::move(name), std::move(queue), std::move(handler));
}

void removeObserverSockets()
{
    detail::removeSocketFiles();
}

} // namespace platform::notify
