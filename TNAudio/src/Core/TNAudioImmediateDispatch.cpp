// syncImmed and asyncImmed: the shared key that marks a queue as itself.
#include "TNAudioImmediateDispatch.h"

#include "platform/Dispatch/QueueLocalKey.h"

namespace {

// The value is the queue's identity; only its address is compared.
const platform::dispatch::QueueLocalKey<const platform::dispatch::Queue*>& markKey()
{
    static const auto* key = new platform::dispatch::QueueLocalKey<const platform::dispatch::Queue*>;
    return *key;
}

} // namespace

bool TNAudioIsRunningOn(platform::dispatch::Queue& queue)
{
    const auto& key = markKey();
    if (!key.on(queue))
        key.set(queue, &queue);
    auto current = key.current();
    return current && *current == &queue;
}

void asyncImmed(const std::shared_ptr<platform::dispatch::Queue>& queue, platform::dispatch::Work work)
{
    if (TNAudioIsRunningOn(*queue)) {
        work();
        return;
    }
    queue->async(std::move(work));
}
