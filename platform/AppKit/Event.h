// platform::appkit::Event and Pointer: events of every kind with their fields and constructors, the pointer's location
// and buttons, and the local and global monitors.
#pragma once

// The pointer stands in for the mouse. Its events go to the global monitors
// when they land outside this application's visible windows (global monitors
// only observe events meant for other applications), on the main queue.
// Events meant for this application pass its local monitors first, in the
// order they were added, inside Application::sendEvent(): a local monitor
// answers the event to pass on (the same, or another), or nothing to swallow
// it. Main thread, except the readers of location and buttons.
//
//     auto monitor = Event::addLocalMonitorForEventsMatchingMask(kEventMaskKeyDown,
//         [](const Event& event) -> std::optional<Event> {
//             if (event.keyCode == kVK_Escape) return std::nullopt;   // swallowed
//             return event; });
//     auto key = Event::keyEvent(EventType::KeyDown, {}, 0, 0, window->windowNumber(), "a", "a", false, kVK_ANSI_A);

#include "platform/Foundation/Geometry.h"
#include "platform/ObjectRuntime/HookSlot.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::appkit {

enum class EventType : uint32_t {
    LeftMouseDown = 1,
    LeftMouseUp = 2,
    RightMouseDown = 3,
    RightMouseUp = 4,
    MouseMoved = 5,
    LeftMouseDragged = 6,
    RightMouseDragged = 7,
    MouseEntered = 8,
    MouseExited = 9,
    KeyDown = 10,
    KeyUp = 11,
    FlagsChanged = 12,
    AppKitDefined = 13,
    SystemDefined = 14,
    ApplicationDefined = 15,
    Periodic = 16,
    CursorUpdate = 17,
    ScrollWheel = 22,
    OtherMouseDown = 25,
    OtherMouseUp = 26,
    OtherMouseDragged = 27,
    Gesture = 29,
    Pressure = 34,
};

using EventMask = uint64_t;
constexpr EventMask eventMaskFromType(EventType type) { return EventMask(1) << uint32_t(type); }
inline constexpr EventMask kEventMaskLeftMouseDown = eventMaskFromType(EventType::LeftMouseDown);
inline constexpr EventMask kEventMaskLeftMouseUp = eventMaskFromType(EventType::LeftMouseUp);
inline constexpr EventMask kEventMaskRightMouseDown = eventMaskFromType(EventType::RightMouseDown);
inline constexpr EventMask kEventMaskRightMouseUp = eventMaskFromType(EventType::RightMouseUp);
inline constexpr EventMask kEventMaskMouseMoved = eventMaskFromType(EventType::MouseMoved);
inline constexpr EventMask kEventMaskLeftMouseDragged = eventMaskFromType(EventType::LeftMouseDragged);
inline constexpr EventMask kEventMaskKeyDown = eventMaskFromType(EventType::KeyDown);
inline constexpr EventMask kEventMaskKeyUp = eventMaskFromType(EventType::KeyUp);
inline constexpr EventMask kEventMaskFlagsChanged = eventMaskFromType(EventType::FlagsChanged);
inline constexpr EventMask kEventMaskApplicationDefined = eventMaskFromType(EventType::ApplicationDefined);
inline constexpr EventMask kEventMaskScrollWheel = eventMaskFromType(EventType::ScrollWheel);
inline constexpr EventMask kEventMaskAny = ~EventMask(0);

using EventModifierFlags = uint64_t;
inline constexpr EventModifierFlags kEventModifierFlagCapsLock = 1 << 16;
inline constexpr EventModifierFlags kEventModifierFlagShift = 1 << 17;
inline constexpr EventModifierFlags kEventModifierFlagControl = 1 << 18;
inline constexpr EventModifierFlags kEventModifierFlagOption = 1 << 19;
inline constexpr EventModifierFlags kEventModifierFlagCommand = 1 << 20;
inline constexpr EventModifierFlags kEventModifierFlagNumericPad = 1 << 21;
inline constexpr EventModifierFlags kEventModifierFlagHelp = 1 << 22;
inline constexpr EventModifierFlags kEventModifierFlagFunction = 1 << 23;
inline constexpr EventModifierFlags kEventModifierFlagDeviceIndependentFlagsMask = 0xffff0000ULL;

// Virtual key codes of the keyboard, by position.
enum KeyCode : uint16_t {
    kVK_ANSI_A = 0x00, kVK_ANSI_S = 0x01, kVK_ANSI_D = 0x02, kVK_ANSI_F = 0x03, kVK_ANSI_Z = 0x06, kVK_ANSI_X = 0x07,
    kVK_ANSI_C = 0x08, kVK_ANSI_V = 0x09, kVK_ANSI_W = 0x0D, kVK_ANSI_Q = 0x0C, kVK_ANSI_Period = 0x2F,
    kVK_Return = 0x24, kVK_Tab = 0x30, kVK_Space = 0x31, kVK_Delete = 0x33, kVK_Escape = 0x35, kVK_Command = 0x37,
    kVK_Shift = 0x38, kVK_CapsLock = 0x39, kVK_Option = 0x3A, kVK_Control = 0x3B, kVK_Function = 0x3F,
    kVK_ForwardDelete = 0x75, kVK_LeftArrow = 0x7B, kVK_RightArrow = 0x7C, kVK_DownArrow = 0x7D, kVK_UpArrow = 0x7E,
};

// A gesture's or scroll's phase; momentum after the fingers lift has phases of its own.
using EventPhase = uint32_t;
inline constexpr EventPhase kEventPhaseNone = 0;
inline constexpr EventPhase kEventPhaseBegan = 1 << 0;
inline constexpr EventPhase kEventPhaseStationary = 1 << 1;
inline constexpr EventPhase kEventPhaseChanged = 1 << 2;
inline constexpr EventPhase kEventPhaseEnded = 1 << 3;
inline constexpr EventPhase kEventPhaseCancelled = 1 << 4;
inline constexpr EventPhase kEventPhaseMayBegin = 1 << 5;

class EventMonitor;

// The subtype of a mouse event that a touch made.
inline constexpr int16_t kEventSubtypeTouch = 3;

struct Event {
    EventType type;
    CGPoint locationInWindow;   // screen coordinates for events of other applications or of no window
    uint32_t windowNumber = 0;  // 0: no window of this application
    int clickCount = 0;
    EventModifierFlags modifierFlags = 0;
    double timestamp = 0;       // seconds of the Dispatch clock
    // Keys.
    uint16_t keyCode = 0;
    std::string characters;
    std::string charactersIgnoringModifiers;
    bool isARepeat = false;
    // The pointer.
    float pressure = 0;
    // How far the pointer moved since the previous event, in points (y downwards).
    CGFloat deltaX = 0;
    CGFloat deltaY = 0;
    // Scrolling.
    CGFloat scrollingDeltaX = 0;
    CGFloat scrollingDeltaY = 0;
    bool hasPreciseScrollingDeltas = false;
    EventPhase phase = kEventPhaseNone;
    EventPhase momentumPhase = kEventPhaseNone;
    bool isDirectionInvertedFromDevice = false;
    // Application-defined and system-defined events.
    int16_t subtype = 0;
    int64_t data1 = 0;
    int64_t data2 = 0;
    // The mouse button the event carries (0 left, 1 right, 2 and up the others); mouseEvent() sets it by the type.
    int button = 0;
    // The location of the window server's own event (global, from the primary
    // screen's top left, y downwards); none for an event made without one.
    std::optional<CGPoint> cgLocation;

    static Event mouseEvent(EventType type, CGPoint location, EventModifierFlags flags, double timestamp,
        uint32_t windowNumber, int clickCount, float pressure);
    static Event keyEvent(EventType type, CGPoint location, EventModifierFlags flags, double timestamp,
        uint32_t windowNumber, std::string characters, std::string charactersIgnoringModifiers, bool isARepeat,
        uint16_t keyCode);
    static Event otherEvent(EventType type, CGPoint location, EventModifierFlags flags, double timestamp,
        uint32_t windowNumber, int16_t subtype, int64_t data1, int64_t data2);
    // A scroll by points (precise) or by lines.
    static Event scrollEvent(CGPoint location, uint32_t windowNumber, CGFloat deltaX, CGFloat deltaY, bool precise,
        EventPhase phase, EventPhase momentumPhase = kEventPhaseNone);

    bool isMouseEvent() const;
    // The button number, as the member answers: the carried button unless code replaced the member.
    int buttonNumber() const { return buttonNumberHook()(*this); }
    static runtime::HookSlot<int(const Event&)>& buttonNumberHook();
    // "_lastInteractionWasDirectTouch", a private class method: whether the
    // latest mouse-down or mouse-up a window delivered came from a finger
    // (subtype kEventSubtypeTouch) rather than a pointer. It may be missing.
    static runtime::HookSlot<bool()>& lastInteractionWasDirectTouchHook();
    // What a window tells the class of each event it delivers.
    static void noteDeliveredEvent(const Event& event);
    bool isKeyEvent() const;   // key down, key up, flags changed
    EventModifierFlags deviceIndependentModifierFlags() const
    {
        return modifierFlags & kEventModifierFlagDeviceIndependentFlagsMask;
    }

    // The pointer's location in screen coordinates, and its pressed buttons
    // (bit 0 the left button, bit 1 the right one). Any thread.
    static CGPoint mouseLocation();
    static uint32_t pressedMouseButtons();
    // The modifier keys held now, as the keyboard stand-in sets them. Any thread.
    static EventModifierFlags modifierFlagsNow();

    // Main thread. Monitors live until removed or their token is dropped.
    [[nodiscard]] static std::shared_ptr<EventMonitor> addGlobalMonitorForEventsMatchingMask(EventMask mask,
        std::function<void(const Event&)> handler);
    [[nodiscard]] static std::shared_ptr<EventMonitor> addLocalMonitorForEventsMatchingMask(EventMask mask,
        std::function<std::optional<Event>(const Event&)> handler);
    static void removeMonitor(const std::shared_ptr<EventMonitor>& monitor);
    // Main thread. The event after this application's local monitors, or nothing when one swallowed it.
    static std::optional<Event> passLocalMonitors(Event event);
    // Main thread. An event meant for another application (a key pressed or
    // released while it is frontmost): the global monitors whose mask takes
    // it hear it on the main queue, as they hear the pointer's.
    static void deliverToOtherApplications(const Event& event);
};

// The simulated mouse and modifier keys. Main thread.
class Pointer {
public:
    static void moveTo(CGPoint location);
    // Button 0 is the left button, 1 the right one, others the other buttons.
    static void press(int button);
    static void release(int button);
    static void setModifierFlags(EventModifierFlags flags);
};

} // namespace platform::appkit
