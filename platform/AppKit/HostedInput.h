// platform::appkit::HostedInput: the window server's routing of pointer events over contexts that a window hosts.
#pragma once

// A host's compositor tells where each hosted context shows on screen (its
// regions, front first, with what is drawn above them already cut away); a
// context's owner tells which window its events go to. A pointer event at a
// screen point over a region goes to the context's window, at the point
// converted into that window, when the context's event mask has the event
// type's bit; otherwise to the window under the point, as any event. The
// host never forwards such input itself. Main thread.

#include "platform/AppKit/Event.h"
#include "platform/Foundation/Geometry.h"

#include <cstdint>
#include <vector>

namespace platform::appkit {

struct HostedRegion {
    uint32_t contextId = 0;
    CGRect screenRect {};
};

class HostedInput {
public:
    // Replaces the regions a host window shows; an empty list removes them.
    static void setHostedRegions(uint32_t hostWindowNumber, std::vector<HostedRegion> regions);
    // The window of this process that a context's events reach; 0 forgets it.
    static void setContextWindow(uint32_t contextId, uint32_t windowNumber);
    // Delivers a pointer event whose location is in screen coordinates;
    // answers the window it went to, 0 when none took it.
    static uint32_t routePointerEvent(Event event);
    static void reset();
};

} // namespace platform::appkit
