// VLAURemoteEvent: capture by type, rebuilding and the coder keys.
#include "VLAURemoteEvent.h"

#include <cmath>
#include <cstdio>
#include <limits>

using platform::Result;
using platform::appkit::Event;
using platform::appkit::EventType;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Carries a platform event across to another process: capture copies the fields that matter for
// the event's type, encode and decode move them through a keyed dictionary, and
// eventWithWindowNumber builds a platform event for a window on the receiving side. Fields that a
// type does not use keep their defaults. Capture covers more types than rebuilding does: mouse,
// key and scroll events can be rebuilt, the rest yield none. The type stays a plain number
// throughout, so an unfamiliar one can still be decoded and is sorted out only at rebuilding.
bool isMouseType(uint64_t type)
{
    return (type >= 1 && type <= 7) || (type >= 25 && type <= 27);
}

// Used at capture only; these types keep their phases but are not rebuilt. Scroll events are
// tested before this and keep their deltas as well.
bool isGestureType(uint64_t type)
{
    return type == 18 || type == 29 || type == 30 || type == 31 || type == 32 || type == 34;
}

// Derived from the type alone: 3, 4 and 7 give 1, 25 to 27 give 2, and the remaining mouse types
// give 0.
int64_t buttonNumberOf(uint64_t type)
{
    switch (type) {
    case 3: case 4: case 7: return 1;
    case 25: case 26: case 27: return 2;
    default: return 0;
    }
}

// Numbers that do not fit become 0 instead of being cut: 4294967297 would otherwise turn into 1
// and name some other window.
uint32_t windowNumberOnThisSide(int64_t number)
{
    return number > 0 && number <= std::numeric_limits<uint32_t>::max() ? uint32_t(number) : 0;
}

// A value that fits the platform's field, else the nearest that does.
template<typename T>
T clamped(int64_t value)
{
    if (value < int64_t(std::numeric_limits<T>::min()))
        return std::numeric_limits<T>::min();
    // The unsigned comparison also works for a T as wide as 64 bits, but makes negatives look
    // huge: -1 becomes 18446744073709551615. The value > 0 test keeps those from being raised to
    // the maximum.
    if (uint64_t(value) > uint64_t(std::numeric_limits<T>::max()) && value > 0)
        return std::numeric_limits<T>::max();
    return T(value);
}

} // namespace

// Goes by the event's own window number: zero counts as synthetic, except for application-defined
// events, which are exempt.
bool VLAURemoteEvent::eventIsSynthetic(const Event& event)
{
    return event.windowNumber == 0 && event.type != EventType::ApplicationDefined;
}

// The given windowNumber is recorded in place of the event's own. The screen location, viewport
// size and stage are not filled in here and keep their defaults.
std::optional<VLAURemoteEvent> VLAURemoteEvent::eventFromEvent(const std::optional<Event>& event, int64_t windowNumber)
{
    if (!event)
        return std::nullopt;
    VLAURemoteEvent remote;
    const uint64_t type = uint64_t(event->type);
    remote.type = type;
    remote.timestamp = event->timestamp;
    remote.locationInWindow = event->locationInWindow;
    remote.modifierFlags = event->modifierFlags;
    remote.windowNumber = windowNumber;
    if (isMouseType(type)) {
        remote.buttonNumber = buttonNumberOf(type);
        remote.pressure = double(event->pressure);
        remote.clickCount = event->clickCount;
    } else if (type == uint64_t(EventType::ScrollWheel)) {
        // Kept unrounded, so the fractions survive the transfer; rounding happens only when the
        // event is rebuilt.
        remote.scrollingDeltaX = event->scrollingDeltaX;
        remote.scrollingDeltaY = event->scrollingDeltaY;
        remote.hasPreciseScrollingDeltas = event->hasPreciseScrollingDeltas;
        remote.phase = event->phase;
        remote.momentumPhase = event->momentumPhase;
        remote.isDirectionInvertedFromDevice = event->isDirectionInvertedFromDevice;
    } else if (isGestureType(type)) {
        remote.phase = event->phase;
        remote.momentumPhase = event->momentumPhase;
        remote.isDirectionInvertedFromDevice = event->isDirectionInvertedFromDevice;
    } else if (type == uint64_t(EventType::KeyDown) || type == uint64_t(EventType::KeyUp)) {
        remote.characters = event->characters;
        remote.charactersIgnoringModifiers = event->charactersIgnoringModifiers;
        remote.isARepeat = event->isARepeat;
        remote.keyCode = event->keyCode;
    } else if (type == uint64_t(EventType::FlagsChanged)) {
        // A change of modifiers has no characters, whatever the event says.
        remote.characters = "";
        // Empty instead of unset, so encode still writes the key.
        remote.charactersIgnoringModifiers = "";
        remote.keyCode = event->keyCode;
    } else if (type == uint64_t(EventType::AppKitDefined) || type == uint64_t(EventType::SystemDefined)) {
        remote.subtype = event->subtype;
        remote.data1 = event->data1;
        remote.data2 = event->data2;
    }
    // Asked of the original event, because the number stored in remote is the caller's and may
    // differ.
    remote.isFakeEvent = eventIsSynthetic(*event);
    return remote;
}

// Uses the captured location; the other overload is for a caller that has converted the point to
// its own window.
std::optional<Event> VLAURemoteEvent::eventWithWindowNumber(int64_t windowNumber) const
{
    return eventWithWindowNumber(windowNumber, locationInWindow);
}

// Gives none for a type it cannot rebuild, so callers have to check. A window number that does not
// fit is passed on as 0, and the event is still built.
std::optional<Event> VLAURemoteEvent::eventWithWindowNumber(int64_t windowNumber, CGPoint location) const
{
    const uint32_t window = windowNumberOnThisSide(windowNumber);
    if (isMouseType(type)) {
        // The click count can come from decoded data and be wider than an int, so it is clamped
        // before it is passed on.
        return Event::mouseEvent(EventType(type), location, modifierFlags, timestamp, window,
            clamped<int>(clickCount), float(pressure));
    }
    // Text that was never set is passed as empty, so a key event without characters is still
    // built.
    if (type >= 10 && type <= 12) {
        return Event::keyEvent(EventType(type), location, modifierFlags, timestamp, window,
            characters.value_or(""), charactersIgnoringModifiers.value_or(""), false, keyCode);
    }
    if (type == uint64_t(EventType::ScrollWheel)) {
        // Halves round away from zero: 2.5 becomes 3 and -2.5 becomes -3, while a delta of 0.4
        // disappears.
        const double vertical = std::round(scrollingDeltaY);
        // Rounding -0.4 gives negative zero, which the comparison in the call below replaces with
        // plain 0.
        const double horizontal = std::round(scrollingDeltaX);
        // Pixel units: the deltas are whole, and precise.
        Event event = Event::scrollEvent(location, window, horizontal == 0 ? 0 : horizontal, vertical, true,
            uint32_t(phase), uint32_t(momentumPhase));
        // scrollEvent is given neither the time nor the modifiers, so they are set afterwards;
        // without this the rebuilt event would lose the captured ones.
        event.timestamp = timestamp;
        event.modifierFlags = modifierFlags;
        return event;
    }
    return std::nullopt;
}

// Writes the same keys whatever the event's type, so unused fields travel with their defaults. The
// key names must match those in decode.
Value VLAURemoteEvent::encode() const
{
    Dictionary object = VLAURemoteViewObject(className);
    object.set("type", Value(type));
    object.set("timestamp", Value(timestamp));
    object.set("location", VLAURemoteViewEncodePoint(locationInWindow));
    object.set("locationInScreen", VLAURemoteViewEncodePoint(locationInScreen));
    object.set("viewportSize", VLAURemoteViewEncodeSize(viewportSize));
    object.set("modifierFlags", Value(modifierFlags));
    object.set("windowNumber", Value(windowNumber));
    object.set("clickCount", Value(clickCount));
    object.set("buttonNumber", Value(buttonNumber));
    object.set("pressure", Value(pressure));
    object.set("dx", Value(scrollingDeltaX));
    object.set("dy", Value(scrollingDeltaY));
    object.set("precise", Value(hasPreciseScrollingDeltas));
    object.set("phase", Value(phase));
    object.set("momentumPhase", Value(momentumPhase));
    object.set("stage", Value(stage));
    object.set("inverted", Value(isDirectionInvertedFromDevice));
    // The key is left out when the text is unset, which keeps no text distinct from empty text on
    // the other side.
    if (characters)
        object.set("characters", Value(*characters));
    if (charactersIgnoringModifiers)
        object.set("charactersIgnoringModifiers", Value(*charactersIgnoringModifiers));
    object.set("isARepeat", Value(isARepeat));
    object.set("keyCode", Value(keyCode));
    object.set("subtype", Value(subtype));
    object.set("data1", Value(data1));
    object.set("data2", Value(data2));
    object.set("isFakeEvent", Value(isFakeEvent));
    return Value(std::move(object));
}

Result<VLAURemoteEvent> VLAURemoteEvent::decode(const Value& value)
{
    if (VLAURemoteViewObjectClass(value) != className)
        return VLAURemoteViewDecodingError(std::string("object for ") + className);
    // Dereferenced without a check of its own, so it depends on the class test above having turned
    // away values that are not dictionaries.
    const Dictionary& object = *value.dictionary();
    VLAURemoteEvent event;
    // A missing key leaves the field at its default and counts as success; a key that is present
    // but does not decode fails the whole event.
    auto geometry = [&](const char* key, auto decoder, auto& field) -> bool {
        const Value* found = object.find(key);
        if (!found)
            return true;
        auto decoded = decoder(*found);
        if (!decoded)
            return false;
        field = *decoded;
        return true;
    };
    if (!geometry("location", VLAURemoteViewDecodePoint, event.locationInWindow)
        || !geometry("locationInScreen", VLAURemoteViewDecodePoint, event.locationInScreen)
        || !geometry("viewportSize", VLAURemoteViewDecodeSize, event.viewportSize))
        return VLAURemoteViewDecodingError("event geometry");

    // The reads below are not checked one by one: the reader holds on to an error, and it is
    // looked at once, before the event is returned.
    VLAURemoteViewFieldReader read(object);
    read.integer("type", event.type);
    read.real("timestamp", event.timestamp);
    read.integer("modifierFlags", event.modifierFlags);
    read.integer("windowNumber", event.windowNumber);
    read.integer("clickCount", event.clickCount);
    read.integer("buttonNumber", event.buttonNumber);
    read.real("pressure", event.pressure);
    read.real("dx", event.scrollingDeltaX);
    read.real("dy", event.scrollingDeltaY);
    read.flag("precise", event.hasPreciseScrollingDeltas);
    read.integer("phase", event.phase);
    read.integer("momentumPhase", event.momentumPhase);
    read.integer("stage", event.stage);
    read.flag("inverted", event.isDirectionInvertedFromDevice);
    read.text("characters", event.characters);
    read.text("charactersIgnoringModifiers", event.charactersIgnoringModifiers);
    read.flag("isARepeat", event.isARepeat);
    // The key code is 16 bits however wide the number that arrives.
    read.integer("keyCode", event.keyCode);
    read.integer("subtype", event.subtype);
    read.integer("data1", event.data1);
    read.integer("data2", event.data2);
    read.flag("isFakeEvent", event.isFakeEvent);
    // Must come after the last read, or a bad field would slip through in an event that looks
    // complete.
    if (read.error())
        return *read.error();
    return event;
}

std::string VLAURemoteEvent::description() const
{
    // snprintf cuts text that is too long instead of writing past the buffer. The location is a
    // string of its own, joined in afterwards, so its length does not count against either buffer.
    char head[96];
    std::snprintf(head, sizeof head, "<%s: %p type=%ld window=%ld location=", className, static_cast<const void*>(this),
        long(type), long(windowNumber));
    // Large enough for the widest 64-bit value: 7 characters of label, 20 digits, the bracket and
    // the terminator make 29.
    char tail[48];
    std::snprintf(tail, sizeof tail, " flags=%lu>", static_cast<unsigned long>(modifierFlags));
    return head + VLAURemoteViewStringFromPoint(locationInWindow) + tail;
}
