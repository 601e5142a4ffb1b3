// ModifierFlagMonitor: event monitors, the menu-tracking count and the polling task.
#include "ModifierFlagMonitor.h"

#include <chrono>

#include "MWModifierKeys.h"
#include "platform/AppKit/Event.h"
#include "platform/Concurrency/Cancellation.h"
#include "platform/Concurrency/Sleep.h"
#include "platform/Observation/NotificationCenter.h"

using platform::appkit::Event;
using platform::appkit::EventType;
using platform::concurrency::Async;

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(100);

// Starts from zero on each call, so a key that has been let go drops out of the result. The masks
// are those of the event flags, which lets readers test both sources alike.
uint64_t polledFlags()
{
    uint64_t flags = 0;
    if (MWIsCommandDownEvenIfWeAreInBackground())
        flags |= ModifierFlagMonitor::kCommandKeyMask;
    if (MWIsOptionDownEvenIfWeAreInBackground())
        flags |= ModifierFlagMonitor::kOptionKeyMask;
    if (MWIsControlDownEvenIfWeAreInBackground())
        flags |= ModifierFlagMonitor::kControlKeyMask;
    if (MWIsShiftDownEvenIfWeAreInBackground())
        flags |= ModifierFlagMonitor::kShiftKeyMask;
    return flags;
}

} // namespace

// On the main actor; the first poll as soon as the task runs.
Async<void> pollModifierKeys(std::weak_ptr<ModifierFlagMonitor> weakMonitor)
{
    while (!platform::concurrency::isCancelled()) {
        // The strong reference ends with this statement, before the sleep. Held across it, the
        // task would keep the monitor alive and its destructor, which cancels the task, could not
        // run.
        if (auto monitor = weakMonitor.lock())
            monitor->assignIfDifferent(polledFlags());
        try {
            co_await platform::concurrency::sleep(kPollInterval);
        } catch (const platform::concurrency::CancellationError&) {
            // A cancelled sleep is the ordinary way for this loop to end, not an error to pass on.
            co_return;
        }
    }
}

ModifierFlagMonitor& ModifierFlagMonitor::shared()
{
    // Never destroyed: event handlers and notifications may arrive while the process exits.
    static auto* monitor = new std::shared_ptr<ModifierFlagMonitor>(create());
    return **monitor;
}

std::shared_ptr<ModifierFlagMonitor> ModifierFlagMonitor::create()
{
    auto monitor = std::make_shared<ModifierFlagMonitor>(PassKey{});
    // Kept out of the constructor because weak_from_this is empty until make_shared has returned;
    // the handlers would get a pointer that never locks.
    monitor->install();
    return monitor;
}

ModifierFlagMonitor::~ModifierFlagMonitor()
{
    stopKeyPressPolling();
}

void ModifierFlagMonitor::install()
{
    std::weak_ptr<ModifierFlagMonitor> weak = weak_from_this();
    // Shared by the local and the global monitor below. The weak pointer lets an event that comes
    // after the monitor's release pass without effect.
    auto follow = [weak](const Event& event) {
        if (auto self = weak.lock())
            self->assignIfDifferent(event.modifierFlags);
    };
    m_eventMonitors.push_back(Event::addLocalMonitorForEventsMatchingMask(platform::appkit::kEventMaskFlagsChanged,
        [follow](const Event& event) -> std::optional<Event> {
            follow(event);
            // A local monitor that returns nothing swallows the event; handing it back lets the
            // application handle it as usual.
            return event;
        }));
    // Events that go to other applications: a key released there must not stay held here.
    m_eventMonitors.push_back(Event::addGlobalMonitorForEventsMatchingMask(platform::appkit::kEventMaskFlagsChanged, follow));
    // Polling starts at the first drag event, not at the press, so a plain click starts none.
    // Later drag events of the same gesture find it running.
    m_eventMonitors.push_back(Event::addLocalMonitorForEventsMatchingMask(
        platform::appkit::kEventMaskLeftMouseUp | platform::appkit::kEventMaskLeftMouseDragged,
        [weak](const Event& event) -> std::optional<Event> {
            if (auto self = weak.lock()) {
                if (event.type == EventType::LeftMouseDragged)
                    self->startKeyPressPolling();
                else if (event.type == EventType::LeftMouseUp)
                    self->stopKeyPressPolling();
            }
            return event;
        }));

    auto& center = platform::observation::NotificationCenter::defaultCenter();
    m_cancellable.push_back(center.addObserver(kMenuDidBeginTrackingNotification, nullptr, nullptr,
        [weak](const platform::observation::Notification&) {
            if (auto self = weak.lock())
                self->menuDidBeginTracking();
        }));
    m_cancellable.push_back(center.addObserver(kMenuDidEndTrackingNotification, nullptr, nullptr,
        [weak](const platform::observation::Notification&) {
            if (auto self = weak.lock())
                self->menuDidEndTracking();
        }));
}

void ModifierFlagMonitor::assignIfDifferent(uint64_t flags)
{
    // Readings come every 0.1 s and mostly repeat the last one; without this test each would wake
    // the subscribers.
    if (modifiersPressed.get() != flags)
        modifiersPressed.set(flags);
}

void ModifierFlagMonitor::menuDidBeginTracking()
{
    // The count goes up even when a drag has started the polling already. Two nested menus take it
    // 1, 2, 1, 0, and the last end stops the polling.
    if (m_trackingCount++ == 0 && !m_keyPressPolling)
        startKeyPressPolling();
}

void ModifierFlagMonitor::menuDidEndTracking()
{
    // An end without its beginning (a menu that began tracking before this monitor was made) is not
    // counted: a count below zero would keep every later menu from polling.
    if (m_trackingCount == 0)
        return;
    if (--m_trackingCount == 0)
        stopKeyPressPolling();
}

void ModifierFlagMonitor::startKeyPressPolling()
{
    if (m_keyPressPolling)
        return;
    // The task gets a weak pointer, so the monitor owns the task and not the other way round.
    m_keyPressPolling = platform::concurrency::runTask(pollModifierKeys, weak_from_this());
}

void ModifierFlagMonitor::stopKeyPressPolling()
{
    if (!m_keyPressPolling)
        return;
    // Cancelled before the handle is dropped, so that the sleeping loop is told to end. isPolling
    // is false from the next line on, though the task may still have to wake.
    m_keyPressPolling->cancel();
    m_keyPressPolling.reset();
}
