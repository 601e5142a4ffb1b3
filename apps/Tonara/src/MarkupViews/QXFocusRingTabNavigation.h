// QXFocusRingTabNavigation: whether the user is moving between controls with Tab, as the focus rings follow it.
#pragma once

// Set when a Tab key-down passes the focus rings' event monitor, cleared by
// a left mouse-down or an Escape key-down; the monitor is installed once,
// by the first ring bound or configured, and stays. Each change posts
// kQXFocusRingTabNavigationDidChangeNotification on the default centre, and
// the navigation stays on across windows. Main thread.
//
//     QXFocusRingTabNavigation::installMonitor();   // once a ring exists
//     if (QXFocusRingTabNavigation::active()) ... a first responder lights its ring ...

#include "platform/AppKit/Event.h"

inline constexpr const char* kQXFocusRingTabNavigationDidChangeNotification = "QXFocusRingTabNavigationDidChange";

class QXFocusRingTabNavigation {
public:
    QXFocusRingTabNavigation() = delete;

    static bool active();
    // A write of the value it has posts nothing.
    static void setActive(bool active);

    // The local monitor of left mouse-downs and key-downs; a second call adds none.
    static void installMonitor();
    static bool monitorInstalled();
    // What the monitor does with each event: Tab turns the navigation on, a
    // click or Escape off; the event goes on unchanged.
    static platform::appkit::Event trackTabNavigation(const platform::appkit::Event& event);

    static constexpr platform::appkit::EventMask kMonitoredEvents =
        platform::appkit::kEventMaskLeftMouseDown | platform::appkit::kEventMaskKeyDown;
    static constexpr uint16_t kTabKeyCode = 48;
    static constexpr uint16_t kEscapeKeyCode = 53;
};
