// QXFocusRingTabNavigation: the flag, its change notice and the event monitor that sets it.
#include "QXFocusRingTabNavigation.h"

#include <memory>

#include "platform/Observation/NotificationCenter.h"

using platform::appkit::Event;
using platform::appkit::EventType;

namespace {

// Keeps one process-wide flag that a local event monitor flips as key and mouse events pass
// through it. The monitor's handler and direct callers both write through setActive(), so a change
// and its notification stay tied together.
bool& navigating()
{
    static bool active = false;
    return active;
}

// Kept for the process: the monitor is never removed.
std::shared_ptr<platform::appkit::EventMonitor>& monitor()
{
    // The holder is allocated on the heap and not deleted, so static teardown at exit does not
    // release the monitor.
    static auto* held = new std::shared_ptr<platform::appkit::EventMonitor>();
    return *held;
}

} // namespace

bool QXFocusRingTabNavigation::active()
{
    return navigating();
}

void QXFocusRingTabNavigation::setActive(bool active)
{
    if (navigating() == active)
        return;
    // Written before the post, so an observer that asks active() in its handler reads the new
    // value.
    navigating() = active;
    platform::observation::NotificationCenter::defaultCenter().post(kQXFocusRingTabNavigationDidChangeNotification, nullptr);
}

void QXFocusRingTabNavigation::installMonitor()
{
    if (monitor())
        return;
    monitor() = Event::addLocalMonitorForEventsMatchingMask(
        kMonitoredEvents, [](const Event& event) -> std::optional<Event> { return trackTabNavigation(event); });
}

bool QXFocusRingTabNavigation::monitorInstalled()
{
    return monitor() != nullptr;
}

Event QXFocusRingTabNavigation::trackTabNavigation(const Event& event)
{
    // Other keys match no branch, so typing letters between two Tabs leaves the flag on.
    if (event.type == EventType::LeftMouseDown)
        setActive(false);
    else if (event.type == EventType::KeyDown && event.keyCode == kTabKeyCode)
        setActive(true);
    else if (event.type == EventType::KeyDown && event.keyCode == kEscapeKeyCode)
        setActive(false);
    return event;
}
