// platform::appkit::Event and Pointer: mouse events, the pointer's location and buttons, and global monitors.
#pragma once

// The pointer stands in for the mouse. Its events go to the global monitors
// when they land outside this application's visible windows (global monitors
// only observe events meant for other applications), on the main queue. Main
// thread, except the readers of location and buttons.
//
//     auto monitor = Event::addGlobalMonitorForEventsMatchingMask(kEventMaskLeftMouseDown,
//         [](const Event& event) { ... });
//     Pointer::moveTo(CGPointMake(100, 100));
//     Pointer::press(0);          // the monitor hears a left-mouse-down
//     Event::removeMonitor(monitor);

#include "platform/Foundation/Geometry.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace platform::appkit {

enum class EventType : uint32_t {
    LeftMouseDown = 1,
    LeftMouseUp = 2,
    RightMouseDown = 3,
    RightMouseUp = 4,
    MouseMoved = 5,
    OtherMouseDown = 25,
    OtherMouseUp = 26,
};

using EventMask = uint64_t;
constexpr EventMask eventMaskFromType(EventType type) { return EventMask(1) << uint32_t(type); }
inline constexpr EventMask kEventMaskLeftMouseDown = eventMaskFromType(EventType::LeftMouseDown);
inline constexpr EventMask kEventMaskLeftMouseUp = eventMaskFromType(EventType::LeftMouseUp);
inline constexpr EventMask kEventMaskRightMouseDown = eventMaskFromType(EventType::RightMouseDown);
inline constexpr EventMask kEventMaskMouseMoved = eventMaskFromType(EventType::MouseMoved);

class EventMonitor;

struct Event {
    EventType type;
    CGPoint locationInWindow;   // screen coordinates for events of other applications
    uint32_t windowNumber = 0;  // 0: no window of this application
    int clickCount = 0;

    // The pointer's location in screen coordinates, and its pressed buttons
    // (bit 0 the left button, bit 1 the right one). Any thread.
    static CGPoint mouseLocation();
    static uint32_t pressedMouseButtons();

    // Main thread. The monitor lives until removed or its token is dropped.
    [[nodiscard]] static std::shared_ptr<EventMonitor> addGlobalMonitorForEventsMatchingMask(EventMask mask,
        std::function<void(const Event&)> handler);
    static void removeMonitor(const std::shared_ptr<EventMonitor>& monitor);
};

// The simulated mouse. Main thread.
class Pointer {
public:
    static void moveTo(CGPoint location);
    // Button 0 is the left button, 1 the right one, others the other buttons.
    static void press(int button);
    static void release(int button);
};

} // namespace platform::appkit
