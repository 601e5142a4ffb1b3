// NotificationCenter: named notifications posted to observers in this process.
#pragma once

// An observer with a queue hears of a notification asynchronously on that
// queue; one without hears of it synchronously, on the posting thread, before
// post() returns. Observers filter by name (empty: every name) and by object
// (null: any object). The centre holds observers weakly: dropping the token
// removes the observer, and a delivery already queued for it is skipped.
//
//     auto token = NotificationCenter::defaultCenter().addObserver("Changed", nullptr, Queue::main(),
//         [](const Notification& n) { ... });
//     NotificationCenter::defaultCenter().post("Changed", device, userInfo);

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Foundation/Value.h"

namespace platform::dispatch {
class Queue;
}

namespace platform::observation {

struct Notification {
    std::string name;
    std::shared_ptr<void> object;        // The sender, compared by identity; may be null.
    platform::foundation::Value userInfo; // Null or a dictionary.
};

class NotificationCenter {
public:
    using Callback = std::function<void(const Notification&)>;
    class Observer;

    static NotificationCenter& defaultCenter();
    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // Any thread.
    [[nodiscard]] std::shared_ptr<Observer> addObserver(std::string name, const void* object,
        std::shared_ptr<dispatch::Queue> queue, Callback callback);
    void removeObserver(const std::shared_ptr<Observer>& observer);
    void post(Notification notification);
    void post(std::string name, std::shared_ptr<void> object = nullptr,
        platform::foundation::Value userInfo = platform::foundation::Value());

private:
    std::mutex m_mutex;
    std::vector<std::weak_ptr<Observer>> m_observers;  // Guarded by m_mutex.
};

} // namespace platform::observation
