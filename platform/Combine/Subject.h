// PassthroughSubject and CurrentValueSubject: publishers that code sends into by hand.
#pragma once

// Copies of a subject are the same subject. send() delivers to every
// subscriber on the calling thread before it returns; sends from several
// threads are delivered one at a time. After a completion, sends do nothing
// and new subscribers receive the completion at once. A current-value
// subject gives a new subscriber its current value first. Any thread.
//
//     PassthroughSubject<int> changes;
//     auto token = changes.publisher().sink([](int v) { ... });
//     changes.send(3);

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/Combine/Publisher.h"

namespace platform::combine {

namespace detail {

template<typename T>
class SubjectCore : public std::enable_shared_from_this<SubjectCore<T>> {
public:
    // `current`: the value a new subscriber gets first, if any.
    explicit SubjectCore(std::optional<T> current = std::nullopt) : m_current(std::move(current)) { }

    void send(const T& value)
    {
        std::lock_guard delivery(m_delivery);
        std::map<uint64_t, Subscriber<T>> subscribers;
        {
            std::lock_guard lock(m_mutex);
            if (m_completion)
                return;
            if (m_current)
                m_current = value;
            subscribers = m_subscribers;
        }
        for (auto& [id, subscriber] : subscribers)
            subscriber.receive(value);
    }
    void send(const Completion& completion)
    {
        std::lock_guard delivery(m_delivery);
        std::map<uint64_t, Subscriber<T>> subscribers;
        {
            std::lock_guard lock(m_mutex);
            if (m_completion)
                return;
            m_completion = completion;
            subscribers.swap(m_subscribers);
        }
        for (auto& [id, subscriber] : subscribers)
            subscriber.complete(completion);
    }
    std::optional<T> current() const
    {
        std::lock_guard lock(m_mutex);
        return m_current;
    }

    AnyCancellable subscribe(Subscriber<T> subscriber)
    {
        // Held through the first delivery, so no send slips in before the current value.
        std::lock_guard delivery(m_delivery);
        std::optional<T> first;
        std::optional<Completion> completion;
        uint64_t id = 0;
        {
            std::lock_guard lock(m_mutex);
            completion = m_completion;
            if (!completion) {
                id = m_nextID++;
                m_subscribers.emplace(id, subscriber);
                first = m_current;
            }
        }
        if (completion) {
            subscriber.complete(*completion);
            return AnyCancellable();
        }
        if (first)
            subscriber.receive(*first);
        return AnyCancellable([weak = this->weak_from_this(), id] {
            if (auto core = weak.lock())
                core->unsubscribe(id);
        });
    }

    Publisher<T> publisher()
    {
        return Publisher<T>([core = this->shared_from_this()](Subscriber<T> subscriber) {
            return core->subscribe(std::move(subscriber));
        });
    }

private:
    void unsubscribe(uint64_t id)
    {
        Subscriber<T> removed;  // Released outside the lock: it may own the last copy of a token.
        std::lock_guard lock(m_mutex);
        if (auto it = m_subscribers.find(id); it != m_subscribers.end()) {
            removed = std::move(it->second);
            m_subscribers.erase(it);
        }
    }

    std::recursive_mutex m_delivery;  // Serialises deliveries; re-entered by a send from a subscriber.
    mutable std::mutex m_mutex;
    std::optional<T> m_current;                       // Guarded by m_mutex.
    std::optional<Completion> m_completion;           // Guarded by m_mutex.
    std::map<uint64_t, Subscriber<T>> m_subscribers;  // Guarded by m_mutex.
    uint64_t m_nextID = 1;                            // Guarded by m_mutex.
};

} // namespace detail

template<typename T>
class PassthroughSubject {
public:
    PassthroughSubject() : m_core(std::make_shared<detail::SubjectCore<T>>()) { }

    void send(const T& value) const { m_core->send(value); }
    void send(const Completion& completion) const { m_core->send(completion); }
    Publisher<T> publisher() const { return m_core->publisher(); }

private:
    std::shared_ptr<detail::SubjectCore<T>> m_core;
};

template<typename T>
class CurrentValueSubject {
public:
    explicit CurrentValueSubject(T value) : m_core(std::make_shared<detail::SubjectCore<T>>(std::move(value))) { }

    T value() const { return *m_core->current(); }
    void send(const T& value) const { m_core->send(value); }
    void send(const Completion& completion) const { m_core->send(completion); }
    Publisher<T> publisher() const { return m_core->publisher(); }

private:
    std::shared_ptr<detail::SubjectCore<T>> m_core;
};

} // namespace platform::combine
