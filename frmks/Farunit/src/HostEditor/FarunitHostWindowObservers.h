// FarunitHostWindowObservers: what the host watches of its windows: closed editor windows, the plug-ins' own windows
// kept visible while the host is inactive, sheets above their parents, modal windows above the rest, and the pointer,
// from which the host's windows get their mouse-entered and mouse-exited events.
#pragma once

#include "platform/AppKit/Event.h"
#include "platform/AppKit/Window.h"

#include <functional>
#include <limits>
#include <memory>
#include <vector>

inline constexpr const char* kMenuDidBeginTrackingNotification = "NSMenuDidBeginTrackingNotification";
inline constexpr const char* kMenuDidEndTrackingNotification = "NSMenuDidEndTrackingNotification";

// Main thread. Made once per process at start-up and kept: nothing removes its observers.
class FarunitHostWindowObservers {
public:
    using WindowWillClose = std::function<void(const std::shared_ptr<platform::appkit::Window>&)>;

    // Observes the windows, then installs the pointer tracking.
    static std::shared_ptr<FarunitHostWindowObservers> install(WindowWillClose serviceWindowWillClose);

    // A move at `location` (screen coordinates), with the event's time and modifiers.
    void handlePointerMove(CGPoint location, double timestamp, platform::appkit::EventModifierFlags flags);

    int menuTrackingDepth() const { return m_menuTrackingDepth; }
    std::shared_ptr<platform::appkit::Window> hoveredWindow() const { return m_hovered.lock(); }

    // Moves closer together than this are dropped.
    static constexpr double kMinimumInterval = 1.0 / 120;

    // A window other than an editor window came on screen: every window stays visible while the host is inactive,
    // and each sheet goes one level above its parent.
    static void windowCameOnScreen(const platform::appkit::Window& window);
    // The modal window rises to the highest level among the host's windows (at least the normal level).
    static void modalWindowChanged(const std::shared_ptr<platform::appkit::Window>& modal);

private:
    void installPointerTracking();
    void exitHovered(CGPoint screenLocation, double timestamp, platform::appkit::EventModifierFlags flags);
    static void sendEnterExit(platform::appkit::Window& window, platform::appkit::EventType type, CGPoint screenLocation,
        double timestamp, platform::appkit::EventModifierFlags flags);

    std::vector<std::shared_ptr<void>> m_cancellable;
    std::vector<std::shared_ptr<platform::appkit::EventMonitor>> m_monitors;
    int m_menuTrackingDepth = 0;
    std::weak_ptr<platform::appkit::Window> m_hovered;
    CGPoint m_lastLocation {std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
    double m_lastTimestamp = 0;
};
