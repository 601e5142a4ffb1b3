// FarunitHostWindowObservers: the window notices, the modal-window observation, and the pointer tracking with its
// hit test and synthesised enter and exit events.
#include "FarunitHostWindowObservers.h"

#include "FarunitHostWindow.h"

#include "platform/AppKit/Application.h"
#include "platform/Observation/NotificationCenter.h"

#include <algorithm>

using platform::appkit::Application;
using platform::appkit::Event;
using platform::appkit::EventType;
using platform::appkit::Window;
using platform::observation::NotificationCenter;

namespace {

// Clear-backed windows let the pointer through unless they are guest windows, whose content is drawn elsewhere.
bool takesPointer(const Window& window)
{
    // A FarunitHostWindow starts with a clear background, so it takes the pointer only while it is
    // a remote view's guest window or after it gets another colour.
    auto guest = dynamic_cast<const VLAURemoteGuestWindow*>(&window);
    if (!guest)
        return true;   // No background colour of its own: counts as one that is not clear.
    return guest->isRemoteViewGuestWindow() || !(guest->backgroundColor() == platform::graphics::Color::clear());
}

} // namespace

std::shared_ptr<FarunitHostWindowObservers> FarunitHostWindowObservers::install(WindowWillClose serviceWindowWillClose)
{
    // The tracking handlers hold a bare pointer to this object, so the caller must keep the
    // returned pointer for as long as events can arrive.
    auto observers = std::make_shared<FarunitHostWindowObservers>();
    auto& center = NotificationCenter::defaultCenter();
    // No sender is named, so closings of any window in the process are reported. An empty callback
    // is accepted and ignored.
    observers->m_cancellable.push_back(center.addObserver(platform::appkit::kWindowWillCloseNotification, nullptr,
        nullptr, [serviceWindowWillClose](const platform::observation::Notification& note) {
            auto window = std::static_pointer_cast<Window>(note.object);
            if (window && serviceWindowWillClose)
                serviceWindowWillClose(window);
        }));
    // Kept for the process's life, as the platform's on-screen observer is.
    observers->m_cancellable.push_back(center.addObserver(platform::appkit::kWindowDidOrderOnScreenNotification,
        nullptr, nullptr, [](const platform::observation::Notification& note) {
            auto window = std::static_pointer_cast<Window>(note.object);
            // Host windows set these properties themselves; the adjustment is started by other
            // windows, such as a plug-in's panels and sheets.
            if (window && !dynamic_cast<FarunitHostWindow*>(window.get()))
                windowCameOnScreen(*window);
        }));
    // The observation reports later changes only, so a window that is already modal has to be
    // raised here.
    modalWindowChanged(Application::shared().modalWindow());
    observers->m_cancellable.push_back(Application::shared().observe("modalWindow",
        platform::observation::Observable::New,
        [](const platform::observation::Observable::Change&) { modalWindowChanged(Application::shared().modalWindow()); }));
    observers->installPointerTracking();
    return observers;
}

void FarunitHostWindowObservers::windowCameOnScreen(const Window&)
{
    // The window that appeared is just the trigger: the walk covers the application's windows, so
    // sheets attached or parents raised since the last time are corrected too. A parent at level 3
    // puts its sheet at 4.
    for (const auto& window : platform::appkit::applicationWindows()) {
        window->setHidesOnDeactivate(false);
        if (auto parent = window->sheetParent())
            window->setLevel(parent->level() + 1);
    }
}

void FarunitHostWindowObservers::modalWindowChanged(const std::shared_ptr<Window>& modal)
{
    if (!modal)
        return;
    // The modal window is raised to the highest level in use and not lowered. With others at 3 and
    // 5, a modal window at 0 goes to 5, while one at 8 stays there. Left below, it would block
    // input from behind the windows it blocks.
    platform::appkit::WindowLevel top = platform::appkit::kNormalWindowLevel;
    for (const auto& window : platform::appkit::applicationWindows())
        top = std::max(top, window->level());
    modal->setLevel(std::max(modal->level(), top));
}

void FarunitHostWindowObservers::installPointerTracking()
{
    auto& center = NotificationCenter::defaultCenter();
    // The handlers capture this object, which the process keeps for its life.
    m_cancellable.push_back(center.addObserver(kMenuDidBeginTrackingNotification, nullptr, nullptr,
        [this](const platform::observation::Notification&) { ++m_menuTrackingDepth; }));
    m_cancellable.push_back(center.addObserver(kMenuDidEndTrackingNotification, nullptr, nullptr,
        [this](const platform::observation::Notification&) { --m_menuTrackingDepth; }));
    // The global monitor sees moves bound for other applications. Those have no window here, so
    // their location is already in screen coordinates.
    m_monitors.push_back(Event::addGlobalMonitorForEventsMatchingMask(platform::appkit::kEventMaskMouseMoved,
        [this](const Event& event) { handlePointerMove(event.locationInWindow, event.timestamp, event.modifierFlags); }));
    // Moves bound for this application reach the local monitor instead, in window coordinates, and
    // need converting before the hit test.
    m_monitors.push_back(Event::addLocalMonitorForEventsMatchingMask(platform::appkit::kEventMaskMouseMoved,
        [this](const Event& event) -> std::optional<Event> {
            auto window = event.windowNumber ? Window::windowWithWindowNumber(event.windowNumber) : nullptr;
            if (window)
                handlePointerMove(window->convertPointToScreen(event.locationInWindow), event.timestamp,
                    event.modifierFlags);
            // Returning the event unchanged lets normal delivery go on; the monitor only watches.
            return event;
        }));
}

void FarunitHostWindowObservers::sendEnterExit(Window& window, EventType type, CGPoint screenLocation, double timestamp,
    platform::appkit::EventModifierFlags flags)
{
    // The event carries the target window's own coordinates and number, as a real crossing would.
    Event event = Event::mouseEvent(type, window.convertPointFromScreen(screenLocation), flags, timestamp,
        window.windowNumber(), 0, 0);
    window.sendEvent(event);
}

void FarunitHostWindowObservers::exitHovered(CGPoint screenLocation, double timestamp,
    platform::appkit::EventModifierFlags flags)
{
    // A hovered window that has died gets no event. The reference is cleared either way, so a
    // repeated call sends no second exit.
    if (auto hovered = m_hovered.lock())
        sendEnterExit(*hovered, EventType::MouseExited, screenLocation, timestamp, flags);
    m_hovered.reset();
}

void FarunitHostWindowObservers::handlePointerMove(CGPoint location, double timestamp,
    platform::appkit::EventModifierFlags flags)
{
    // Repeated positions are dropped before the time check and don't restart the interval.
    if (location.x == m_lastLocation.x && location.y == m_lastLocation.y)
        return;
    const double since = timestamp - m_lastTimestamp;
    // Limits how often the hit test runs. The interval counts from the last move handled, so a
    // fast stream still gets through at intervals. A zero or negative difference passes, so an
    // earlier timestamp can't block tracking.
    if (since > 0 && since < kMinimumInterval)
        return;
    m_lastLocation = location;
    m_lastTimestamp = timestamp;

    // While a menu is open or a button is held, no window counts as hovered. The first move after
    // that finds m_hovered empty and enters the window under the pointer afresh.
    if (m_menuTrackingDepth > 0) {
        exitHovered(Event::mouseLocation(), timestamp, flags);
        return;
    }
    if (Event::pressedMouseButtons() != 0) {
        exitHovered(location, timestamp, flags);
        return;
    }
    auto windows = platform::appkit::applicationWindows();
    // Highest level first, then highest window number. Levels and numbers 3/10, 0/40 and 3/12 come
    // out as 3/12, 3/10, 0/40, so the loop below can stop at its first match.
    std::stable_sort(windows.begin(), windows.end(), [](const auto& a, const auto& b) {
        return a->level() != b->level() ? a->level() > b->level() : a->windowNumber() > b->windowNumber();
    });
    std::shared_ptr<Window> hit;
    for (const auto& window : windows) {
        // A clear window that doesn't take the pointer is passed over, and the search goes on to
        // the windows beneath it.
        if (CGRectContainsPoint(window->frame(), location) && takesPointer(*window)) {
            hit = window;
            break;
        }
    }
    if (!hit) {
        exitHovered(location, timestamp, flags);
        return;
    }
    auto hovered = m_hovered.lock();
    // Moves within the same window send nothing. If the old window has died, hovered is null and
    // the new one gets just its enter event.
    if (hit == hovered)
        return;
    if (hovered)
        sendEnterExit(*hovered, EventType::MouseExited, location, timestamp, flags);
    // Set between the exit and the enter, so the old window is left first and m_hovered already
    // names the new one while it handles its event.
    m_hovered = hit;
    sendEnterExit(*hit, EventType::MouseEntered, location, timestamp, flags);
}
