// ObservedPublishers: the two ways a bridge re-arms after a change.
#include "ObservedPublishers.h"

#include "QXModelBatch.h"
#include "platform/Concurrency/Actor.h"
#include "platform/Concurrency/Task.h"
#include "platform/Dispatch/Thread.h"

namespace {

using platform::concurrency::Async;

Async<void> rearmOnMainActor(std::function<void()> rearm)
{
    co_await platform::concurrency::hopTo(platform::concurrency::MainActor::shared());
    rearm();
}

} // namespace

void observedpublisher_detail::scheduleRearm(std::function<void()> rearm)
{
    // The change handler runs before the change is made: both ways run after it.
    if (platform::dispatch::isMainThread())
        (void)QXModelBatch::defer(rearm);
    (void)platform::concurrency::runDetached(rearmOnMainActor, std::move(rearm));
}
