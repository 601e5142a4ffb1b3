// TNOutputGroup+DeviceStandIn: the group's device until it is built: the update task keeps its bookkeeping and its
// pass leaves the system alone.
#include "TNOutputGroup.h"

#include "platform/Concurrency/Actor.h"

using platform::concurrency::Async;

Async<void> TNOutputGroup::runUpdateTask(std::weak_ptr<TNOutputGroup> weak, uint64_t generation)
{
    for (;;) {
        std::shared_ptr<TNOutputGroup> group = weak.lock();
        if (!group)
            co_return;
        group->m_devicesChanged = false;
        group->m_needsVADUpdate = false;
        co_await group->updateVAD();
        if (!group->m_needsVADUpdate && !group->m_devicesChanged) {
            if (generation == group->m_updateRequestGeneration)
                group->m_updateRequest.reset();
            co_return;
        }
    }
}

Async<void> TNOutputGroup::updateVAD()
{
    // A pass runs off the main actor, so requests made meanwhile fold into the running task.
    co_await platform::concurrency::hopToGlobal();
    co_await platform::concurrency::hopTo(platform::concurrency::MainActor::shared());
}

void TNOutputGroup::refreshAfterAudiodRestart()
{
    if (m_updateRequest)
        m_updateRequest->cancel();
    m_updateRequest.reset();
    vadNeedsUpdate(false);
}

void TNOutputGroup::destroyDevice()
{
    if (m_updateRequest)
        m_updateRequest->cancel();
    m_updateRequest.reset();
    setDevices({});
    setRoute(TNOutputGroupRoute::empty());
}

Async<void> TNOutputGroup::requestUpdate(bool userDriven)
{
    (void)userDriven;
    co_await updateVAD();
}
