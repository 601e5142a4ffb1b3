// QXModelBatch: the batch state and its drain.
#include "QXModelBatch.h"

#include <mutex>
#include <vector>

#include "platform/Dispatch/Thread.h"
#include "platform/Foundation/Check.h"
#include "platform/ObjectRuntime/ClassRegistry.h"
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

struct Reporter {
    std::mutex mutex;
    QXModelBatch::DropReporter report;   // Guarded by mutex.
};

Reporter& reporter()
{
    static auto& shared = *new Reporter;
    return shared;
}

void reportDropped(size_t dropped)
{
    QXModelBatch::DropReporter report;
    {
        auto& shared = reporter();
        std::lock_guard lock(shared.mutex);
        report = shared.report;
    }
    if (report)
        report(dropped);
}

// Found by name, as code that only knows the driver's name finds it.
void postChangeDelivery()
{
    // Made first, so that the registry lists it.
    (void)QXChangeDriver::driver();
    auto cls = platform::runtime::ClassRegistry::lookUpClass("QXChangeDriver");
    if (!cls || !cls->conformsToProtocol("NSObject"))
        return;
    auto driver = cls->sendClassMessage("driver");
    if (!driver)
        return;
    platform::observation::NotificationCenter::defaultCenter().post(QXChangeDeliveryNotification, driver);
}

// Answers how many actions it left unrun.
size_t drain()
{
    auto& batch = state();
    for (int passes = 0; passes < QXModelBatch::kMaxPasses; ++passes) {
        if (!batch.deliveryPending && batch.deferred.empty())
            return 0;
        std::vector<std::function<void()>> pass;
        pass.swap(batch.deferred);
        for (auto& action : pass)
            action();
        if (batch.deliveryPending) {
            batch.deliveryPending = false;
            postChangeDelivery();
        }
    }
    return batch.deferred.size();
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
    size_t dropped = 0;
    {
        End end{batch};
        batch.held = true;
        body();
        dropped = drain();
    }
    if (dropped > 0)
        reportDropped(dropped);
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

bool QXModelBatch::installDropReporter(DropReporter report)
{
    auto& shared = reporter();
    std::lock_guard lock(shared.mutex);
    if (shared.report || !report)
        return false;
    shared.report = std::move(report);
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
