// platform::appkit::HostedInput: the window server's routing of input to windows of any process: pointer events
// over contexts that a window hosts, and keys where key focus is.
#pragma once

// A host's compositor tells where each hosted context shows on screen (its
// regions, front first, with what is drawn above them already cut away); a
// context's owner tells the WindowServer which window its events go to. A
// pointer event at a screen point over a region goes to the context's
// window, at the point converted into that window, when the context's
// event mask has the event type's bit; otherwise to the window under the
// point, as any event. The host never forwards such input itself. Keys go
// to the key-focus owner's key window, or where a deferral of the owner
// sends them. The context's owner or the key's receiver may be another
// process: the WindowServer carries the event there. Main thread.

#include "platform/AppKit/Event.h"
#include "platform/Foundation/Geometry.h"
#include "platform/ObjectRuntime/HookSlot.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <sys/types.h>
#include <vector>

namespace platform::system {
class Event;
}

namespace platform::appkit {

struct HostedRegion {
    uint32_t contextId = 0;
    CGRect screenRect {};
};

struct HostedDelivery {
    pid_t pid = 0;              // 0: nowhere
    uint32_t windowNumber = 0;  // in that process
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
    static HostedDelivery routePointerEventToProcess(Event event);
    // Delivers a key event where keys go now (its window number is replaced).
    static HostedDelivery routeKeyEvent(Event event);
    // Takes events that other processes route here; the other calls start it too.
    static void startReceiving();
    // Registers the platform's keyboard-deferral classes, whose assertions the window server honours.
    static void offerKeyboardDeferral();
    static void reset();

    // The window server's event for `event` at `screenLocation` (the
    // platform's event of an application event): type, modifiers, key code,
    // location and, for a scroll, its deltas and phases. Back again, the
    // location lands in `windowNumber`'s coordinates when that window is ours.
    static std::shared_ptr<system::Event> platformEvent(const Event& event, CGPoint screenLocation);
    static std::optional<Event> eventFromPlatformEvent(const system::Event& event, uint32_t windowNumber);

    // An event's form between processes; decoding bounds every field.
    static std::vector<uint8_t> encodeEvent(const Event& event);
    static std::optional<Event> decodeEvent(std::span<const uint8_t> bytes);
};

// What stands for the application's private key-focus members; code may
// replace either through its slot. Main thread.
class KeyFocus {
public:
    // 0 on success; the window server's answer unless replaced.
    static int stealKeyFocusWithOptions(uint32_t options) { return stealHook()(options); }
    static int releaseKeyFocus() { return releaseHook()(); }
    static runtime::HookSlot<int(uint32_t options)>& stealHook();
    static runtime::HookSlot<int()>& releaseHook();
};

} // namespace platform::appkit
