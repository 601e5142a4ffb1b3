// MWDispatchSyncOnMainQueue: inline on the main thread, a main-queue sync elsewhere.
#include "MWDispatchSyncOnMainQueue.h"

#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Thread.h"

void MWDispatchSyncOnMainQueue(const std::function<void()>& block)
{
    if (platform::dispatch::isMainThread()) {
        block();
        return;
    }
    platform::dispatch::Queue::main()->sync([&] { block(); });
}
