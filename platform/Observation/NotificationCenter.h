// NotificationCenter: named notifications posted to observers in this process.
#pragma once

// An observer with a queue hears of a notification asynchronously on that
// queue; one without hears of it synchronously, on the posting thread, before
// post() returns. Observers filter by name (empty: every name) and by object
// (null: any object). The centre holds observers weakly: dropping the token
// removes the observer, and a delivery already queued for it is skipped.
// Adding and removing cost the logarithm of the observers held, and a token
// takes all it made with it when it goes (nothing is left for a later add to
// sweep), even when the centre went first.
//
//     auto token = NotificationCenter::defaultCenter().addObserver("Changed", nullptr, Queue::main(),
//         [](const Notification& n) { ... });
//     NotificationCenter::defaultCenter().post("Changed", device, userInfo);

#include <functional>
#include <cstddef>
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
    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // Any thread.
    [[nodiscard]] std::shared_ptr<Observer> addObserver(std::string name, const void* object,
        std::shared_ptr<dispatch::Queue> queue, Callback callback);
    void removeObserver(const std::shared_ptr<Observer>& observer);
    void post(Notification notification);
    void post(std::string name, std::shared_ptr<void> object = nullptr,
        platform::foundation::Value userInfo = platform::foundation::Value());

    // The observers whose tokens are alive. Any thread.
    std::size_t observerCount() const;

private:
    struct Registry;

    // Shared with every token's deleter, which outlives the centre when a token does.
    const std::shared_ptr<Registry> m_registry;
};

} // namespace platform::observation
