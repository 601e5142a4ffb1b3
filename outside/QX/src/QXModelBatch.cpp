// QXModelBatch: the batch state and its drain.
#include "QXModelBatch.h"

#include <vector>

#include "platform/Dispatch/Thread.h"
#include "platform/Foundation/Check.h"
#include "platform/Observation/NotificationCenter.h"

#include "QXChangeDriver.h"

namespace {

// Main queue only.
struct BatchState {
    bool held = false;
    bool deliveryPending = false;
    std::vector<std::function<void()>> deferred;
};

BatchState& state()
{
    static auto& batch = *new BatchState;
    return batch;
}

void postChangeDelivery()
{
    auto driver = QXChangeDriver::driver();
    platform::observation::NotificationCenter::defaultCenter().post(QXChangeDeliveryNotification, driver);
}

void drain()
{
    auto& batch = state();
    for (int passes = 0; passes < QXModelBatch::kMaxPasses; ++passes) {
        if (!batch.deliveryPending && batch.deferred.empty())
            return;
        std::vector<std::function<void()>> pass;
        pass.swap(batch.deferred);
        for (auto& action : pass)
            action();
        if (batch.deliveryPending) {
            batch.deliveryPending = false;
            postChangeDelivery();
        }
    }
}

} // namespace

void QXModelBatch::perform(const std::function<void()>& body)
{
    platform::check(platform::dispatch::isMainThread(), "a model batch off the main thread");
    auto& batch = state();
    if (batch.held) {
        body();
        return;
    }
    // Ends the batch however the body or the drain leave, so that delivery is never held for good.
    struct End {
        BatchState& batch;
        ~End()
        {
            batch.held = false;
            batch.deliveryPending = false;
            batch.deferred.clear();
        }
    };
    {
        End end{batch};
        batch.held = true;
        body();
        drain();
    }
    // Notices held past the last pass would otherwise wait for the next batch.
    QXChangeDriver::driver()->deliver();
}

bool QXModelBatch::defer(std::function<void()> action)
{
    auto& batch = state();
    if (!platform::dispatch::isMainThread() || !batch.held || !action)
        return false;
    batch.deferred.push_back(std::move(action));
    return true;
}

bool QXModelBatch::isHeld()
{
    return platform::dispatch::isMainThread() && state().held;
}

bool QXModelBatch::isDeliveryPending()
{
    return platform::dispatch::isMainThread() && state().deliveryPending;
}

void QXModelBatch::markDeliveryPending()
{
    if (platform::dispatch::isMainThread() && state().held)
        state().deliveryPending = true;
}
