// The tap queue pool: one list of idle queues under one lock.
#include "TNAudioTapQueuePool.h"

#include <algorithm>
#include <deque>
#include <mutex>

#include "platform/Foundation/UUID.h"

using namespace std::chrono_literals;

namespace {

struct Pool {
    std::mutex lock;
    std::deque<std::shared_ptr<HDXDispatchQueue>> idle;  // Guarded by lock; taken at the front, given back at the end.
};

Pool& pool()
{
    static Pool* shared = new Pool; // never destroyed: give-backs may still be due at exit
    return *shared;
}

} // namespace

std::shared_ptr<HDXDispatchQueue> takeTapQueue()
{
    Pool& tapPool = pool();
    {
        std::lock_guard lock(tapPool.lock);
        if (!tapPool.idle.empty()) {
            auto queue = std::move(tapPool.idle.front());
            tapPool.idle.pop_front();
            return queue;
        }
    }
    auto queue = HDXDispatchQueue::initWithName("TapQueue:" + platform::foundation::UUID::random().uuidString());
    queue->setRealTime();
    return queue;
}

void HDXDispatchQueuePush(std::shared_ptr<HDXDispatchQueue> queue)
{
    platform::dispatch::Queue::global()->after(5s, [queue = std::move(queue)] {
        // Through the queue itself: what a tap left queued on it runs before anyone else may take it.
        queue->dispatchAsync([queue] {
            Pool& tapPool = pool();
            std::lock_guard lock(tapPool.lock);
            if (std::find(tapPool.idle.begin(), tapPool.idle.end(), queue) == tapPool.idle.end())
                tapPool.idle.push_back(queue);
        });
    });
}
