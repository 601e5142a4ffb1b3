// platform::appkit::Event: constructors, the simulated pointer and keyboard, and the monitors.
#include "platform/AppKit/Event.h"
#include "platform/AppKit/EventSource.h"
#include "platform/AppKit/MouseLocationHook.h"

#include "platform/AppKit/Window.h"
#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/Queue.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

namespace platform::appkit {

class EventMonitor {
public:
    EventMonitor(EventMask mask, std::function<void(const Event&)> handler) : m_mask(mask), m_handler(std::move(handler)) { }
    EventMonitor(EventMask mask, std::function<std::optional<Event>(const Event&)> filter)
        : m_mask(mask), m_filter(std::move(filter))
    {
    }
    const EventMask m_mask;
    const std::function<void(const Event&)> m_handler;                  // Global monitors.
    const std::function<std::optional<Event>(const Event&)> m_filter;   // Local monitors.
    bool m_removed = false;   // Main thread only.
};

namespace {

std::mutex s_lock;
CGPoint s_location;            // Guarded by s_lock.
std::atomic<uint32_t> s_buttons {0};
std::atomic<EventModifierFlags> s_modifiers {0};

std::vector<std::weak_ptr<EventMonitor>>& globalMonitors()
{
    static auto* monitors = new std::vector<std::weak_ptr<EventMonitor>>();   // Main thread only; never destroyed.
    return *monitors;
}

std::vector<std::weak_ptr<EventMonitor>>& localMonitors()
{
    static auto* monitors = new std::vector<std::weak_ptr<EventMonitor>>();   // Main thread only; never destroyed.
    return *monitors;
}

double now()
{
    return std::chrono::duration<double>(dispatch::MonotonicClock::now().time_since_epoch()).count();
}

bool overOwnWindow(CGPoint location)
{
    for (const auto& window : applicationWindows()) {
        // A window that ignores the mouse lets the pointer through to what lies below it.
        if (window->isVisible() && !window->ignoresMouseEvents() && CGRectContainsPoint(window->frame(), location))
            return true;
    }
    return false;
}

void deliver(EventType type, int clickCount)
{
    CGPoint location = Event::mouseLocation();
    if (overOwnWindow(location))
        return;
    Event::deliverToOtherApplications(Event::mouseEvent(type, location, s_modifiers.load(), now(), 0, clickCount, 0));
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

Event Event::mouseEvent(EventType type, CGPoint location, EventModifierFlags flags, double timestamp, uint32_t windowNumber,
    int clickCount, float pressure)
{
    Event event{type, location, windowNumber, clickCount};
    event.modifierFlags = flags;
    event.timestamp = timestamp;
    event.pressure = pressure;
    switch (type) {
    case EventType::RightMouseDown:
    case EventType::RightMouseUp:
    case EventType::RightMouseDragged:
        event.button = 1;
        break;
    case EventType::OtherMouseDown:
    case EventType::OtherMouseUp:
    case EventType::OtherMouseDragged:
        event.button = 2;
        break;
    default:
        break;
    }
    return event;
}

namespace {

// Hit tests may ask from other threads while the main thread delivers.
std::atomic<bool>& lastInteractionWasDirectTouch()
{
    static std::atomic<bool> touched {false};
    return touched;
}

} // namespace

runtime::HookSlot<bool()>& Event::lastInteractionWasDirectTouchHook()
{
    static auto* slot = new runtime::HookSlot<bool()>(
        "_lastInteractionWasDirectTouch", [] { return lastInteractionWasDirectTouch().load(std::memory_order_relaxed); });
    return *slot;
}

void Event::noteDeliveredEvent(const Event& event)
{
    switch (event.type) {
    case EventType::LeftMouseDown:
    case EventType::LeftMouseUp:
    case EventType::RightMouseDown:
    case EventType::RightMouseUp:
        lastInteractionWasDirectTouch().store(event.subtype == kEventSubtypeTouch, std::memory_order_relaxed);
        break;
    default:
        break;
    }
}

runtime::HookSlot<int(const Event&)>& Event::buttonNumberHook()
{
    static auto* slot = new runtime::HookSlot<int(const Event&)>("buttonNumber", [](const Event& event) {
        return event.button;
    });
    return *slot;
}

Event Event::keyEvent(EventType type, CGPoint location, EventModifierFlags flags, double timestamp, uint32_t windowNumber,
    std::string characters, std::string charactersIgnoringModifiers, bool isARepeat, uint16_t keyCode)
{
    Event event{type, location, windowNumber, 0};
    event.modifierFlags = flags;
    event.timestamp = timestamp;
    event.characters = std::move(characters);
    event.charactersIgnoringModifiers = std::move(charactersIgnoringModifiers);
    event.isARepeat = isARepeat;
    event.keyCode = keyCode;
    return event;
}

Event Event::otherEvent(EventType type, CGPoint location, EventModifierFlags flags, double timestamp, uint32_t windowNumber,
    int16_t subtype, int64_t data1, int64_t data2)
{
    Event event{type, location, windowNumber, 0};
    event.modifierFlags = flags;
    event.timestamp = timestamp;
    event.subtype = subtype;
    event.data1 = data1;
    event.data2 = data2;
    return event;
}

Event Event::scrollEvent(CGPoint location, uint32_t windowNumber, CGFloat deltaX, CGFloat deltaY, bool precise,
    EventPhase phase, EventPhase momentumPhase)
{
    Event event{EventType::ScrollWheel, location, windowNumber, 0};
    event.timestamp = now();
    event.modifierFlags = s_modifiers.load();
    event.scrollingDeltaX = deltaX;
    event.scrollingDeltaY = deltaY;
    event.hasPreciseScrollingDeltas = precise;
    event.phase = phase;
    event.momentumPhase = momentumPhase;
    return event;
}

bool Event::isMouseEvent() const
{
    switch (type) {
    case EventType::LeftMouseDown:
    case EventType::LeftMouseUp:
    case EventType::RightMouseDown:
    case EventType::RightMouseUp:
    case EventType::MouseMoved:
    case EventType::LeftMouseDragged:
    case EventType::RightMouseDragged:
    case EventType::OtherMouseDown:
    case EventType::OtherMouseUp:
    case EventType::OtherMouseDragged:
    case EventType::ScrollWheel:
        return true;
    default:
        return false;
    }
}

bool Event::isKeyEvent() const
{
    return type == EventType::KeyDown || type == EventType::KeyUp || type == EventType::FlagsChanged;
}

EventModifierFlags Event::modifierFlagsNow()
{
    return s_modifiers.load();
}

runtime::HookSlot<CGPoint()>& mouseLocationHook()
{
    static auto* slot = new runtime::HookSlot<CGPoint()>("mouseLocation", [] {
        std::lock_guard lock(s_lock);
        return s_location;
    });
    return *slot;
}

CGPoint Event::mouseLocation()
{
    return mouseLocationHook()();
}

uint32_t Event::pressedMouseButtons()
{
    return s_buttons.load();
}

void Event::deliverToOtherApplications(const Event& event)
{
    for (const auto& weak : globalMonitors()) {
        auto monitor = weak.lock();
        if (!monitor || !(monitor->m_mask & eventMaskFromType(event.type)))
            continue;
        std::weak_ptr<EventMonitor> target = monitor;
        dispatch::Queue::main()->async([target, event] {
            // A monitor removed after the event was queued hears nothing more.
            if (auto monitor = target.lock(); monitor && !monitor->m_removed)
                monitor->m_handler(event);
        });
    }
}

std::shared_ptr<EventMonitor> Event::addGlobalMonitorForEventsMatchingMask(EventMask mask, std::function<void(const Event&)> handler)
{
    auto monitor = std::make_shared<EventMonitor>(mask, std::move(handler));
    auto& monitors = globalMonitors();
    std::erase_if(monitors, [](const auto& weak) { return weak.expired(); });
    monitors.push_back(monitor);
    return monitor;
}

std::shared_ptr<EventMonitor> Event::addLocalMonitorForEventsMatchingMask(EventMask mask,
    std::function<std::optional<Event>(const Event&)> handler)
{
    auto monitor = std::make_shared<EventMonitor>(mask, std::move(handler));
    auto& monitors = localMonitors();
    std::erase_if(monitors, [](const auto& weak) { return weak.expired(); });
    monitors.push_back(monitor);
    return monitor;
}

void Event::removeMonitor(const std::shared_ptr<EventMonitor>& monitor)
{
    if (monitor)
        monitor->m_removed = true;
    for (auto* monitors : {&globalMonitors(), &localMonitors()})
        std::erase_if(*monitors, [&](const auto& weak) { return weak.expired() || weak.lock() == monitor; });
}

std::optional<Event> Event::passLocalMonitors(Event event)
{
    // A monitor may add or remove monitors: walk a copy, skipping the removed.
    const auto monitors = localMonitors();
    for (const auto& weak : monitors) {
        auto monitor = weak.lock();
        if (!monitor || monitor->m_removed || !(monitor->m_mask & eventMaskFromType(event.type)))
            continue;
        auto passed = monitor->m_filter(event);
        if (!passed)
            return std::nullopt;
        event = std::move(*passed);
    }
    return event;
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
    EventSource::noteEventNow(buttonEvent(button, true));
    deliver(buttonEvent(button, true), 1);
}

void Pointer::setModifierFlags(EventModifierFlags flags)
{
    s_modifiers.store(flags);
}

void Pointer::release(int button)
{
    s_buttons.fetch_and(~(uint32_t(1) << (button & 31)));
    EventSource::noteEventNow(buttonEvent(button, false));
    deliver(buttonEvent(button, false), 1);
}

} // namespace platform::appkit
