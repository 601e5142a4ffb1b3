// QXEventHook: the one registered hook, and the windows' events passed to it first.
#include "QXEventHook.h"

#include "platform/AppKit/Event.h"
#include "platform/AppKit/Window.h"

namespace {

// Main thread; never destroyed, since views may ask while the process exits.
std::shared_ptr<QXEventHook>& registered()
{
    static auto* hook = new std::shared_ptr<QXEventHook>();
    return *hook;
}

void installEventRouting()
{
    platform::appkit::Window::sendEventHook().install("QXEventHook",
        [](const auto& previous, platform::appkit::Window& window, const platform::appkit::Event& event) {
            // Held: the hook may end the gesture, and unregister itself, while it looks at the event.
            if (auto hook = registered(); hook && hook->hookEvent(event))
                return;
            previous(window, event);
        });
}

} // namespace

std::shared_ptr<QXEventHook> QXEventHook::registeredHook()
{
    return registered();
}

void QXEventHook::registerHook(std::shared_ptr<QXEventHook> hook)
{
    if (hook)
        installEventRouting();
    registered() = std::move(hook);
}

void QXEventHook::unregisterHook(const QXEventHook& hook)
{
    if (registered().get() == &hook)
        registered().reset();
}
