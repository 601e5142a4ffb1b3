// Process-change notifiers registered for the main queue.
#include "HDXProcessManager+TNAudio.h"

#include "platform/Dispatch/Queue.h"

// Moves the block into a shared pointer that is both what the manager registers and what the
// caller gets back, so removal takes that pointer, not an equal block.
HDXProcessManager::Notifier addProcessNotifier(HDXProcessManager& manager, HDXProcessManager::NotifierBlock block)
{
    auto token = std::make_shared<const HDXProcessManager::NotifierBlock>(std::move(block));
    manager.addProcessNotifier(platform::dispatch::Queue::main(), token);
    return token;
}

void removeProcessNotifierObject(HDXProcessManager& manager, const HDXProcessManager::Notifier& token)
{
    // An empty token stops here and does not reach the manager.
    if (token)
        manager.removeProcessNotifier(token);
}
