// QXContextMenuClickGuard: the rule that a click queued before a view's context menu opened is not meant for the view.
#pragma once

// The click that closes a context menu, or the one that opened it, reaches
// the view after the menu is gone, with a timestamp from before the menu was
// handed out; acting on it would toggle or press what the person only
// right-clicked. Views note the system uptime when they hand a menu out and
// admit only mouse-downs stamped at that time or later. Main thread.

#include "platform/AppKit/Event.h"

class QXContextMenuClickGuard {
public:
    // Notes the system uptime now as the moment a menu was handed out.
    void noteMenuHandedOut();
    // True for an event at or after the last menu (every event before the first).
    bool admits(const platform::appkit::Event& event) const { return event.timestamp >= m_menuOpenedAt; }
    // Seconds of uptime when a menu was last handed out; 0 before.
    double menuOpenedAt() const { return m_menuOpenedAt; }

private:
    double m_menuOpenedAt = 0;
};
