#include "platform/AppKit/Event.h"

#include "platform/AppKit/Window.h"
#include "platform/Dispatch/Queue.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace platform::appkit {

class EventMonitor {
public:
    EventMonitor(EventMask mask, std::function<void(const Event&)> handler) : m_mask(mask), m_handler(std::move(handler)) { }
    const EventMask m_mask;
    const std::function<void(const Event&)> m_handler;
    bool m_removed = false;   // Main thread only.
};

namespace {

std::mutex s_lock;
CGPoint s_location;            // Guarded by s_lock.
std::atomic<uint32_t> s_buttons {0};

std::vector<std::weak_ptr<EventMonitor>>& globalMonitors()
{
    static auto* monitors = new std::vector<std::weak_ptr<EventMonitor>>();   // Main thread only; never destroyed.
    return *monitors;
}

bool overOwnWindow(CGPoint location)
{
    for (const auto& window : applicationWindows()) {
        if (window->isVisible() && CGRectContainsPoint(window->frame(), location))
            return true;
    }
    return false;
}

void deliver(EventType type, int clickCount)
{
    CGPoint location = Event::mouseLocation();
    if (overOwnWindow(location))
        return;
    Event event {type, location, 0, clickCount};
    for (const auto& weak : globalMonitors()) {
        auto monitor = weak.lock();
        if (!monitor || !(monitor->m_mask & eventMaskFromType(type)))
            continue;
        std::weak_ptr<EventMonitor> target = monitor;
        dispatch::Queue::main()->async([target, event] {
            // A monitor removed after the event was queued hears nothing more.
            if (auto monitor = target.lock(); monitor && !monitor->m_removed)
                monitor->m_handler(event);
        });
    }
}

EventType buttonEvent(int button, bool down)
{
    if (button == 0)
        return down ? EventType::LeftMouseDown : EventType::LeftMouseUp;
    if (button == 1)
        return down ? EventType::RightMouseDown : EventType::RightMouseUp;
    return down ? EventType::OtherMouseDown : EventType::OtherMouseUp;
}

} // namespace

CGPoint Event::mouseLocation()
{
    std::lock_guard lock(s_lock);
    return s_location;
}

uint32_t Event::pressedMouseButtons()
{
    return s_buttons.load();
}

std::shared_ptr<EventMonitor> Event::addGlobalMonitorForEventsMatchingMask(EventMask mask, std::function<void(const Event&)> handler)
{
    auto monitor = std::make_shared<EventMonitor>(mask, std::move(handler));
    auto& monitors = globalMonitors();
    std::erase_if(monitors, [](const auto& weak) { return weak.expired(); });
    monitors.push_back(monitor);
    return monitor;
}

void Event::removeMonitor(const std::shared_ptr<EventMonitor>& monitor)
{
    if (monitor)
        monitor->m_removed = true;
    std::erase_if(globalMonitors(), [&](const auto& weak) { return weak.expired() || weak.lock() == monitor; });
}

void Pointer::moveTo(CGPoint location)
{
    {
        std::lock_guard lock(s_lock);
        s_location = location;
    }
    deliver(EventType::MouseMoved, 0);
}

void Pointer::press(int button)
{
    s_buttons.fetch_or(uint32_t(1) << (button & 31));
    deliver(buttonEvent(button, true), 1);
}

void Pointer::release(int button)
{
    s_buttons.fetch_and(~(uint32_t(1) << (button & 31)));
    deliver(buttonEvent(button, false), 1);
}

} // namespace platform::appkit
