// HDXDispatchQueuePool: idle queues parked for a few seconds, to be reused instead of new threads.
#include "HDXDispatchQueuePool.h"

#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Seconds.h"

#include "HDXDispatchQueue.h"

using platform::dispatch::MonotonicClock;
using platform::dispatch::durationFromSeconds;

// Parks idle queues in a list ordered by expiration and hands them out again for reuse. add(),
// remove() and the delayed update() all go through updateLocked(), which collects expired queues
// under m_lock and, through m_scheduled, keeps at most one wake-up pending. The callers cancel the
// collected queues only after releasing the lock.
HDXDispatchQueuePool::HDXDispatchQueuePool(PassKey, uint64_t capacity, double lifetime)
    : m_capacity(capacity), m_lifetime(lifetime)
{
}

const std::shared_ptr<HDXDispatchQueuePool>& HDXDispatchQueuePool::defaultPool()
{
    // Never destroyed: queue threads still make and park queues while the process exits.
    static const auto* pool = new std::shared_ptr<HDXDispatchQueuePool>(initWithCapacity(16, 5.0));
    return *pool;
}

std::shared_ptr<HDXDispatchQueuePool> HDXDispatchQueuePool::initWithCapacity(uint64_t capacity, double lifetime)
{
    return std::make_shared<HDXDispatchQueuePool>(PassKey{}, capacity, lifetime);
}

void HDXDispatchQueuePool::add(std::shared_ptr<HDXDispatchQueue> queue)
{
    std::vector<std::shared_ptr<HDXDispatchQueue>> expired;
    {
        std::lock_guard lock(m_lock);
        auto lifetime = durationFromSeconds(m_lifetime);
        // Reading the clock under the lock keeps expirations in list order, which updateLocked()
        // relies on when it looks at the back alone.
        m_pool.push_back(Parked{std::move(queue), MonotonicClock::now() + lifetime});
        updateLocked(expired);
    }
    for (auto& queue : expired)
        queue->cancel();
}

std::shared_ptr<HDXDispatchQueue> HDXDispatchQueuePool::remove()
{
    std::vector<std::shared_ptr<HDXDispatchQueue>> expired;
    std::shared_ptr<HDXDispatchQueue> queue;
    {
        std::lock_guard lock(m_lock);
        if (!m_pool.empty()) {
            // The front goes out even past its own expiration: with queues parked at 0 s and 3 s
            // and a 5 s lifetime, a call at 6 s still gets the first.
            queue = std::move(m_pool.front().queue);
            m_pool.erase(m_pool.begin());
            updateLocked(expired);
        }
    }
    for (auto& stale : expired)
        stale->cancel();
    return queue;
}

void HDXDispatchQueuePool::updateLocked(std::vector<std::shared_ptr<HDXDispatchQueue>>& expired)
{
    auto now = MonotonicClock::now();
    // The back expires last, so the loop either removes nothing or empties the list.
    while (!m_pool.empty() && m_pool.back().expiration <= now) {
        auto queue = std::move(m_pool.back().queue);
        m_pool.pop_back();
        // Without a pool, cancel stops the queue instead of parking it.
        queue->setPool(nullptr);
        expired.push_back(std::move(queue));
    }
    if (m_pool.empty() || m_scheduled)
        return;
    // A pending wake-up is not moved for newer queues: after parks at 0 s and 3 s it runs at 5 s,
    // finds the back good until 8 s and is scheduled again for then.
    m_scheduled = true;
    platform::dispatch::Queue::global()->after(
        m_pool.back().expiration, [weak = weak_from_this()] {
            if (auto self = weak.lock())
                self->update();
        });
}

void HDXDispatchQueuePool::update()
{
    std::vector<std::shared_ptr<HDXDispatchQueue>> expired;
    {
        std::lock_guard lock(m_lock);
        m_scheduled = false;
        updateLocked(expired);
    }
    for (auto& queue : expired)
        queue->cancel();
}
