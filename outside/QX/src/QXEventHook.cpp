// QXEventHook: the one registered hook.
#include "QXEventHook.h"

namespace {

// Main thread; never destroyed, since views may ask while the process exits.
std::shared_ptr<QXEventHook>& registered()
{
    static auto* hook = new std::shared_ptr<QXEventHook>();
    return *hook;
}

} // namespace

std::shared_ptr<QXEventHook> QXEventHook::registeredHook()
{
    return registered();
}

void QXEventHook::registerHook(std::shared_ptr<QXEventHook> hook)
{
    registered() = std::move(hook);
}

void QXEventHook::unregisterHook(const QXEventHook& hook)
{
    if (registered().get() == &hook)
        registered().reset();
}
