// VLAURemoteEvent: an input event in the form that crosses processes, captured from a platform event and rebuilt into one.
#pragma once

#include "VLAURemoteViewCoding.h"

#include "platform/AppKit/Event.h"

#include <cstdint>
#include <optional>
#include <string>

// A value: the fields of an event that mean something in another process.
// Screen location and viewport size travel as zero; nothing sets them. Any
// thread.
struct VLAURemoteEvent {
    static constexpr const char* className = "VLAURemoteEvent";

    uint64_t type = 0;
    double timestamp = 0;
    CGPoint locationInWindow {};
    CGPoint locationInScreen {};
    CGSize viewportSize {};
    uint64_t modifierFlags = 0;
    int64_t windowNumber = 0;
    int64_t clickCount = 0;
    int64_t buttonNumber = 0;
    double pressure = 0;
    double scrollingDeltaX = 0;
    double scrollingDeltaY = 0;
    bool hasPreciseScrollingDeltas = false;
    uint64_t phase = 0;
    uint64_t momentumPhase = 0;
    uint64_t stage = 0;
    bool isDirectionInvertedFromDevice = false;
    std::optional<std::string> characters;
    std::optional<std::string> charactersIgnoringModifiers;
    bool isARepeat = false;
    uint16_t keyCode = 0;
    int64_t subtype = 0;
    int64_t data1 = 0;
    int64_t data2 = 0;
    bool isFakeEvent = false;

    // The event's fields by type, with `windowNumber` in place of the
    // event's own; nothing for no event.
    static std::optional<VLAURemoteEvent> eventFromEvent(const std::optional<platform::appkit::Event>& event,
        int64_t windowNumber);
    // An event of window number 0 that is not application-defined.
    static bool eventIsSynthetic(const platform::appkit::Event& event);

    // A platform event of this one's type in window `windowNumber`, at the
    // stored location or at `location`: mouse, key and scroll types only.
    // A rebuilt key event is never a repeat; a scroll is rebuilt in whole
    // pixels, its horizontal wheel only when that rounds to something.
    std::optional<platform::appkit::Event> eventWithWindowNumber(int64_t windowNumber) const;
    std::optional<platform::appkit::Event> eventWithWindowNumber(int64_t windowNumber, CGPoint location) const;

    // The object's wire form, every coder key in the order of the fields.
    platform::foundation::Value encode() const;
    // Refuses an object of another class or with a field of the wrong kind.
    [[nodiscard]] static platform::Result<VLAURemoteEvent> decode(const platform::foundation::Value& value);

    // "<VLAURemoteEvent: 0x… type=1 window=3 location={10, 20} flags=0>"
    std::string description() const;

    bool operator==(const VLAURemoteEvent&) const = default;
};
