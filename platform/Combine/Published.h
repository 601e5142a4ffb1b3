// Published<T>: a stored property that announces each new value before it takes it.
#pragma once

// set() first hands the new value to every subscriber of publisher() (while
// get() still reads the old one), then stores it; every set() announces,
// equal or not. publisher() sends the current value at once, then each new
// one. Any thread; sets from several threads are announced one at a time.
//
//     class Source {
//     public:
//         Published<bool> isActive{false};
//     };
//     auto token = source.isActive.publisher().dropFirst().sink([&](bool active) { ... });
//     source.isActive.set(true);

#include <memory>
#include <mutex>
#include <utility>

#include "platform/Combine/Subject.h"

namespace platform::combine {

template<typename T>
class Published {
public:
    explicit Published(T initial) : m_storage(std::make_shared<Storage>(std::move(initial))) { }
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    T get() const { return m_storage->get(); }
    void set(T value)
    {
        std::lock_guard announcing(m_storage->announcing);
        m_storage->subject->send(value);
        std::lock_guard lock(m_storage->mutex);
        m_storage->value = std::move(value);
    }
    Published& operator=(T value)
    {
        set(std::move(value));
        return *this;
    }

    // The current value, then each new one as it is announced. Subscriptions
    // may outlive the property; they hear nothing more then.
    Publisher<T> publisher() const
    {
        return Publisher<T>([storage = m_storage](Subscriber<T> subscriber) {
            // The current value and the subscription in one step, so no set() falls between them.
            std::lock_guard announcing(storage->announcing);
            subscriber.receive(storage->get());
            return storage->subject->subscribe(std::move(subscriber));
        });
    }

private:
    struct Storage {
        explicit Storage(T initial) : value(std::move(initial)) { }
        T get() const
        {
            std::lock_guard lock(mutex);
            return value;
        }
        mutable std::mutex mutex;
        T value;  // Guarded by mutex.
        // Held across an announcement and the store after it.
        std::recursive_mutex announcing;
        std::shared_ptr<detail::SubjectCore<T>> subject = std::make_shared<detail::SubjectCore<T>>();
    };
    std::shared_ptr<Storage> m_storage;
};

} // namespace platform::combine
