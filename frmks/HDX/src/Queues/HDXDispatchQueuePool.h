// HDXDispatchQueuePool: idle queues parked for a few seconds, to be reused instead of new threads.
#pragma once

#include "platform/Dispatch/Clock.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class HDXDispatchQueue;

// Any thread; the list is guarded by m_lock. Parked queues keep their
// threads; once the most recently parked one has been idle for the lifetime,
// all parked queues are stopped together.
class HDXDispatchQueuePool : public std::enable_shared_from_this<HDXDispatchQueuePool> {
public:
    // Capacity 16, lifetime 5 s.
    static const std::shared_ptr<HDXDispatchQueuePool>& defaultPool();
    // The capacity is recorded; parked queues are not limited by it.
    static std::shared_ptr<HDXDispatchQueuePool> initWithCapacity(uint64_t capacity, double lifetime = 5.0);

    void add(std::shared_ptr<HDXDispatchQueue> queue);
    // The oldest parked queue, or null.
    std::shared_ptr<HDXDispatchQueue> remove();
    uint64_t capacity() const { return m_capacity; }

private:
    struct PassKey { };

public:
    HDXDispatchQueuePool(PassKey, uint64_t capacity, double lifetime);

private:
    struct Parked {
        std::shared_ptr<HDXDispatchQueue> queue;
        platform::dispatch::TimePoint expiration;
    };
    // Lock held; queues to stop are handed out to be cancelled after unlocking.
    void updateLocked(std::vector<std::shared_ptr<HDXDispatchQueue>>& expired);
    void update();

    std::mutex m_lock;
    std::vector<Parked> m_pool; // Guarded by m_lock; oldest first.
    uint64_t m_capacity = 0;
    double m_lifetime = 5.0;
    bool m_scheduled = false;   // Guarded by m_lock.
};
