// platform::appkit::EventSource: what the window server counts of the input it saw: the seconds since the last
// event of each type.
#pragma once

// The window server sees every press and release of the simulated pointer
// (Pointer) and every event an application is sent, whichever application
// it goes to; code asks it how long ago the last one of a type came, as it
// asks the combined session's event source. Times are on the Dispatch
// clock (systemUptime(), which event timestamps use). Any thread.
//
//     const double pressedAt = systemUptime() - EventSource::secondsSinceLastEventType(EventType::LeftMouseDown);

#include "platform/AppKit/Event.h"

namespace platform::appkit {

class EventSource {
public:
    // Seconds since the window server last saw an event of `type`; the
    // system's uptime (as long as it has been up) when it saw none.
    static double secondsSinceLastEventType(EventType type);
    // The window server sees `event` at its timestamp.
    static void noteEvent(const Event& event);
    // The window server sees an event of `type` now.
    static void noteEventNow(EventType type);
    // Forgets every event seen; for tests.
    static void resetForTesting();
};

} // namespace platform::appkit
