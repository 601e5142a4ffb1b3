// The tap queue pool: one list of idle queues under one lock.
#include "TNAudioTapQueuePool.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/Foundation/UUID.h"

using namespace std::chrono_literals;

namespace {

struct Pool {
    std::mutex lock;
    std::vector<std::shared_ptr<HDXDispatchQueue>> idle;  // Guarded by lock; the last joined last.
};

Pool& pool()
{
    static Pool* shared = new Pool;
    return *shared;
}

} // namespace

std::shared_ptr<HDXDispatchQueue> HDXDispatchQueuePop()
{
    Pool& tapPool = pool();
    {
        std::lock_guard lock(tapPool.lock);
        if (!tapPool.idle.empty()) {
            auto queue = std::move(tapPool.idle.back());
            tapPool.idle.pop_back();
            return queue;
        }
    }
    auto queue = HDXDispatchQueue::initWithName("TapQueue:" + platform::foundation::UUID::random().uuidString());
    queue->dispatchSync([queue] { queue->setRealTime(); });
    return queue;
}

void HDXDispatchQueuePush(std::shared_ptr<HDXDispatchQueue> queue)
{
    platform::dispatch::Queue::global()->after(5s, [queue = std::move(queue)] {
        Pool& tapPool = pool();
        std::lock_guard lock(tapPool.lock);
        if (std::find(tapPool.idle.begin(), tapPool.idle.end(), queue) == tapPool.idle.end())
            tapPool.idle.push_back(queue);
    });
}
