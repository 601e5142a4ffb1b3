// platform::appkit::HostedInput: hosted regions, routing through the window server, the receiving side, the event's
// form between processes, the keyboard-deferral classes and the key-focus members.
#include "platform/AppKit/HostedInput.h"

#include "platform/AppKit/Application.h"
#include "platform/AppKit/Window.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/ObjectRuntime/ClassRegistry.h"
#include "platform/QuartzCore/WindowServer.h"
#include "platform/System/EventTap.h"

#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <unistd.h>

namespace platform::appkit {

namespace {

using quartz::WindowServer;

// Main thread only.
struct Routes {
    std::map<uint32_t, std::vector<HostedRegion>> regions; // by host window
};

Routes& routes()
{
    // Never freed, so no static destructor can take the table away from code still running at
    // exit.
    static auto* shared = new Routes;
    return *shared;
}

// An event for a window of this process; a pointer event's location is in screen coordinates.
void deliverHere(uint32_t windowNumber, Event event)
{
    // Window 0 means whichever window is key. Without a matching window the event still goes to
    // the application, numbered 0. Key events pass through the application, while pointer events
    // go straight to their window.
    if (event.isKeyEvent()) {
        auto key = windowNumber ? Window::windowWithWindowNumber(windowNumber) : keyWindow();
        event.windowNumber = key ? key->windowNumber() : 0;
        Application::shared().sendEvent(event);
        return;
    }
    // The window may have closed since the event was routed; a pointer event for it is dropped.
    auto window = Window::windowWithWindowNumber(windowNumber);
    if (!window)
        return;
    event.windowNumber = windowNumber;
    // The one place where a routed event leaves screen coordinates. Events travel between
    // processes unconverted, so converting any earlier would shift the location twice.
    event.locationInWindow = window->convertPointFromScreen(event.locationInWindow);
    window->sendEvent(event);
}

// Little-endian fields, bounded on the way in.
class Writer {
public:
    template<class T>
    void put(T value)
    {
        // Copies the value as it lies in memory, so the argument's type fixes the field's width.
        // Callers cast where the member's own type might differ from what the reader expects.
        const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
        m_bytes.insert(m_bytes.end(), bytes, bytes + sizeof value);
    }
    void putText(const std::string& text)
    {
        // Longer text is cut, not refused: 300 bytes are written as length 256 and the first 256
        // bytes. The cut counts bytes, so it can fall inside a multi-byte character.
        const auto length = uint16_t(std::min<size_t>(text.size(), kMaxText));
        put(length);
        m_bytes.insert(m_bytes.end(), text.begin(), text.begin() + length);
    }
    std::vector<uint8_t> take() { return std::move(m_bytes); }
    static constexpr size_t kMaxText = 256;

private:
    std::vector<uint8_t> m_bytes;
};

class Reader {
public:
    // Only views the bytes: they must outlive the reader.
    explicit Reader(std::span<const uint8_t> bytes) : m_bytes(bytes) { }
    template<class T>
    bool get(T& value)
    {
        // The offset never passes the end, so the subtraction can't wrap. With 10 bytes and the
        // offset at 8, a four-byte field finds 2 left and is refused, leaving value and offset
        // untouched.
        if (m_bytes.size() - m_offset < sizeof value)
            return false;
        // Copied rather than cast, because fields follow one another without padding and may be
        // unaligned.
        std::memcpy(&value, m_bytes.data() + m_offset, sizeof value);
        m_offset += sizeof value;
        return true;
    }
    bool getFinite(CGFloat& value)
    {
        // Read as a double, the width encodeEvent() writes whatever CGFloat is. NaN and the
        // infinities are refused before they can reach geometry code.
        double read = 0;
        if (!get(read) || !std::isfinite(read))
            return false;
        value = CGFloat(read);
        return true;
    }
    bool getText(std::string& text)
    {
        uint16_t length = 0;
        // The stated length is checked against both the cap and the bytes left before any text is
        // read.
        if (!get(length) || length > Writer::kMaxText || m_bytes.size() - m_offset < length)
            return false;
        text.assign(reinterpret_cast<const char*>(m_bytes.data() + m_offset), length);
        m_offset += length;
        return true;
    }
    bool atEnd() const { return m_offset == m_bytes.size(); }

private:
    std::span<const uint8_t> m_bytes;
    size_t m_offset = 0;
};

constexpr uint32_t kEventFormMagic = 0x54484556; // "THEV"

// Main thread only: the token of each deferral made through the classes.
std::map<uint64_t, bool>& deferrals()
{
    // Only the presence of a token counts; the bool carries nothing.
    static auto* shared = new std::map<uint64_t, bool>;
    return *shared;
}

} // namespace

void HostedInput::startReceiving()
{
    static std::once_flag once;
    // Each entry point that may lead to incoming events calls this first; the handler is installed
    // by the first call alone.
    std::call_once(once, [] {
        WindowServer::setEventHandler([](uint32_t windowNumber, std::vector<uint8_t> bytes) {
            // Bytes that don't decode are dropped without a word to the sender.
            if (auto event = decodeEvent(bytes))
                deliverHere(windowNumber, std::move(*event));
        });
    });
}

void HostedInput::setHostedRegions(uint32_t hostWindowNumber, std::vector<HostedRegion> regions)
{
    startReceiving();
    // The new list replaces the window's old one whole. An empty list removes the entry, so
    // routing then treats the window as hosting nothing.
    if (regions.empty())
        routes().regions.erase(hostWindowNumber);
    else
        routes().regions[hostWindowNumber] = std::move(regions);
}

void HostedInput::setContextWindow(uint32_t contextId, uint32_t windowNumber)
{
    // The handler comes first, so an event sent as soon as the context has its window finds a
    // receiver.
    startReceiving();
    WindowServer::setContextWindow(contextId, windowNumber);
}

// A pointer event goes to the hosted context under it if the server can place it, otherwise to
// this process's window at that point. The result names who got it.
HostedDelivery HostedInput::routePointerEventToProcess(Event event)
{
    startReceiving();
    const CGPoint point = event.locationInWindow;
    const uint32_t under = Window::windowNumberAtPoint(point);
    if (auto found = routes().regions.find(under); found != routes().regions.end()) {
        // The first region holding the point decides, so list order settles overlaps. A
        // rectangle's far edges are outside it: one from 0 to 100 contains 0 but not 100.
        for (const HostedRegion& region : found->second) {
            if (!CGRectContainsPoint(region.screenRect, point))
                continue;
            auto delivery = WindowServer::routeContextEvent(region.contextId, uint32_t(event.type), encodeEvent(event));
            // The context's window is in this process, so the event is delivered directly. If the
            // window is no longer known here, the host window gets the event below.
            if (delivery.pid == ::getpid() && Window::windowWithWindowNumber(delivery.windowNumber)) {
                deliverHere(delivery.windowNumber, event);
                return {delivery.pid, delivery.windowNumber};
            }
            // Another process has the context: its delivery is reported, and the host window must
            // not get the event as well.
            if (delivery.pid != 0 && delivery.pid != ::getpid())
                return {delivery.pid, delivery.windowNumber};
            // The server found no usable window for the context. Regions further down the list are
            // not tried; the host window takes the event.
            break;
        }
    }
    // No window at the point, or one that this process doesn't own.
    if (!under || !Window::windowWithWindowNumber(under))
        return {};
    deliverHere(under, event);
    return {::getpid(), under};
}

uint32_t HostedInput::routePointerEvent(Event event)
{
    return routePointerEventToProcess(std::move(event)).windowNumber;
}

HostedDelivery HostedInput::routeKeyEvent(Event event)
{
    startReceiving();
    auto delivery = WindowServer::routeKeyEvent(encodeEvent(event));
    // Only a key event meant for this process is delivered here; for another one the server's
    // answer is simply passed on.
    if (delivery.pid == ::getpid())
        deliverHere(delivery.windowNumber, event);
    return {delivery.pid, delivery.windowNumber};
}

void HostedInput::reset()
{
    // Forgets the hosted regions only: the event handler, the context windows and the keyboard
    // deferrals stay.
    routes() = Routes {};
}

// The fields have no names or tags, so their order and widths are the format: a change here needs
// the same change in decodeEvent().
std::vector<uint8_t> HostedInput::encodeEvent(const Event& event)
{
    Writer out;
    out.put(kEventFormMagic);
    out.put(uint32_t(event.type));
    out.put(double(event.locationInWindow.x));
    out.put(double(event.locationInWindow.y));
    out.put(event.windowNumber);
    out.put(int32_t(event.clickCount));
    // decodeEvent() reads this straight into the event's own member, so that member has to stay 64
    // bits wide. The fields written without a cast take their width from the member on both sides.
    out.put(uint64_t(event.modifierFlags));
    out.put(event.timestamp);
    out.put(event.keyCode);
    out.put(uint8_t(event.isARepeat));
    out.put(event.pressure);
    out.put(double(event.scrollingDeltaX));
    out.put(double(event.scrollingDeltaY));
    out.put(uint8_t(event.hasPreciseScrollingDeltas));
    out.put(event.phase);
    out.put(event.momentumPhase);
    out.put(uint8_t(event.isDirectionInvertedFromDevice));
    out.put(event.subtype);
    out.put(event.data1);
    out.put(event.data2);
    out.putText(event.characters);
    out.putText(event.charactersIgnoringModifiers);
    return out.take();
}

std::optional<Event> HostedInput::decodeEvent(std::span<const uint8_t> bytes)
{
    // Oversized input is refused before anything is parsed.
    if (bytes.size() > WindowServer::kMaxEventSize)
        return std::nullopt;
    Reader in(bytes);
    uint32_t magic = 0;
    uint32_t type = 0;
    int32_t clickCount = 0;
    uint8_t repeat = 0;
    uint8_t precise = 0;
    uint8_t inverted = 0;
    Event event {};
    // Types 1 to 63 pass, the same range eventFromPlatformEvent() accepts.
    if (!in.get(magic) || magic != kEventFormMagic || !in.get(type) || type == 0 || type >= 64)
        return std::nullopt;
    event.type = EventType(type);
    // Evaluation stops at the first failure, and each range check follows its own read, so the
    // reads must keep the order of encodeEvent(). Flags must be exactly 0 or 1, a click count lies
    // between 0 and 64, and bytes left over at the end refuse the whole event.
    if (!in.getFinite(event.locationInWindow.x) || !in.getFinite(event.locationInWindow.y)
        || !in.get(event.windowNumber) || !in.get(clickCount) || clickCount < 0 || clickCount > 64
        || !in.get(event.modifierFlags) || !in.get(event.timestamp) || !std::isfinite(event.timestamp)
        || !in.get(event.keyCode) || !in.get(repeat) || repeat > 1 || !in.get(event.pressure)
        || !std::isfinite(event.pressure) || !in.getFinite(event.scrollingDeltaX)
        || !in.getFinite(event.scrollingDeltaY) || !in.get(precise) || precise > 1 || !in.get(event.phase)
        || !in.get(event.momentumPhase) || !in.get(inverted) || inverted > 1 || !in.get(event.subtype)
        || !in.get(event.data1) || !in.get(event.data2) || !in.getText(event.characters)
        || !in.getText(event.charactersIgnoringModifiers) || !in.atEnd())
        return std::nullopt;
    // These were read into fixed-width locals to be checked first, and reach the event only now
    // that everything has passed.
    event.clickCount = clickCount;
    event.isARepeat = repeat;
    event.hasPreciseScrollingDeltas = precise;
    event.isDirectionInvertedFromDevice = inverted;
    return event;
}

// The location comes from the argument, since the event's own is usually relative to a window.
// Click count, characters and timestamp are not carried over.
std::shared_ptr<system::Event> HostedInput::platformEvent(const Event& event, CGPoint screenLocation)
{
    system::Event::Fields fields;
    fields.type = uint32_t(event.type);
    fields.flags = event.modifierFlags;
    fields.keyCode = event.keyCode;
    fields.subtype = event.subtype;
    fields.data1 = event.data1;
    fields.data2 = event.data2;
    fields.locationX = screenLocation.x;
    fields.locationY = screenLocation.y;
    if (event.type == EventType::ScrollWheel) {
        auto& integers = fields.integerFields;
        integers[system::kEventFieldScrollWheelIsContinuous] = event.hasPreciseScrollingDeltas ? 1 : 0;
        // Whole points or lines: the fractions are the device's, not the event's.
        const int axis1 = event.hasPreciseScrollingDeltas ? system::kEventFieldScrollWheelPointDeltaAxis1
                                                          : system::kEventFieldScrollWheelDeltaAxis1;
        const int axis2 = event.hasPreciseScrollingDeltas ? system::kEventFieldScrollWheelPointDeltaAxis2
                                                          : system::kEventFieldScrollWheelDeltaAxis2;
        // Axis 1 is vertical and axis 2 horizontal. Rounding goes to the nearest whole number,
        // halves away from zero: 2.5 becomes 3, and 0.4 becomes 0.
        integers[axis1] = int64_t(std::lround(event.scrollingDeltaY));
        integers[axis2] = int64_t(std::lround(event.scrollingDeltaX));
        integers[system::kEventFieldScrollWheelScrollPhase] = event.phase;
        integers[system::kEventFieldScrollWheelMomentumPhase] = event.momentumPhase;
    }
    return system::Event::make(std::move(fields));
}

std::optional<Event> HostedInput::eventFromPlatformEvent(const system::Event& platform, uint32_t windowNumber)
{
    const uint32_t type = platform.type();
    if (type == 0 || type >= 64)
        return std::nullopt;
    CGPoint location {platform.fields().locationX, platform.fields().locationY};
    // With a known window the location becomes relative to it. Otherwise it stays in screen
    // coordinates and the number is set to 0, so the event never names a window its location
    // doesn't belong to.
    if (auto window = windowNumber ? Window::windowWithWindowNumber(windowNumber) : nullptr)
        location = window->convertPointFromScreen(location);
    else
        windowNumber = 0;
    Event event = Event::otherEvent(EventType(type), location, platform.flags(), 0, windowNumber, platform.subtype(),
        platform.data1(), platform.data2());
    event.keyCode = uint16_t(platform.integerValueField(system::kEventFieldKeyboardKeycode));
    if (event.type == EventType::ScrollWheel) {
        // Picks the same pair of fields that platformEvent() filled: points for a precise device,
        // lines for the rest. Fractions rounded away there don't come back.
        const bool precise = platform.integerValueField(system::kEventFieldScrollWheelIsContinuous) != 0;
        event.hasPreciseScrollingDeltas = precise;
        event.scrollingDeltaY = CGFloat(platform.integerValueField(
            precise ? system::kEventFieldScrollWheelPointDeltaAxis1 : system::kEventFieldScrollWheelDeltaAxis1));
        event.scrollingDeltaX = CGFloat(platform.integerValueField(
            precise ? system::kEventFieldScrollWheelPointDeltaAxis2 : system::kEventFieldScrollWheelDeltaAxis2));
        event.phase = EventPhase(platform.integerValueField(system::kEventFieldScrollWheelScrollPhase));
        event.momentumPhase = EventPhase(platform.integerValueField(system::kEventFieldScrollWheelMomentumPhase));
    }
    return event;
}

void HostedInput::offerKeyboardDeferral()
{
    using platform::foundation::Dictionary;
    using platform::foundation::Value;
    using platform::runtime::ClassRegistry;
    using platform::runtime::RuntimeClass;
    using platform::runtime::RuntimeObject;
    // Built as a runtime class so that code looking it up by name finds it; its methods take and
    // return plain values.
    auto manager = std::make_shared<RuntimeClass>("BKSHIDEventDeliveryManager");
    // Held for the life of the process, as the platform's shared instance is; never destroyed.
    static auto* instance = new std::shared_ptr<RuntimeObject>;
    *instance = std::make_shared<RuntimeObject>(manager);
    auto& shared = *instance;
    // Answers with a fixed dictionary and asks nothing of the window server.
    shared->addMethod("transactionAssertionWithReason:", [](const Value&) -> Result<Value> {
        return Value(Dictionary {{"transaction", Value(true)}});
    });
    shared->addMethod("deferEventsMatchingPredicate:toTarget:withReason:", [](const Value& request) -> Result<Value> {
        const Value* window = request.find("windowID");
        const Value* pid = request.find("processIdentifier");
        // A missing key or a value that isn't a number ends up as none, and the check below
        // refuses it.
        const auto windowNumber = window && window->isNumber() ? window->integerValue() : std::nullopt;
        const auto process = pid && pid->isNumber() ? pid->integerValue() : std::nullopt;
        // The range is checked before the narrowing casts: 4294967297 would otherwise turn into
        // window 1.
        if (!windowNumber || !process || *windowNumber <= 0 || *windowNumber > INT32_MAX || *process <= 0
            || *process > INT32_MAX)
            return Value();
        // Zero means that the server made no deferral: the caller gets an empty value and nothing
        // is remembered.
        const uint64_t assertion = WindowServer::deferKeys(pid_t(*process), uint32_t(*windowNumber));
        if (assertion == 0)
            return Value();
        deferrals()[assertion] = true;
        return Value(assertion);
    });
    shared->addMethod("invalidateAssertion:", [](const Value& token) -> Result<Value> {
        const auto assertion = token.isNumber() ? token.integerValue() : std::nullopt;
        // Erasing succeeds once per token, so a second call, or a number that was never handed out
        // here, doesn't reach the server.
        if (assertion && deferrals().erase(uint64_t(*assertion)))
            WindowServer::invalidateDeferral(uint64_t(*assertion));
        return Value();
    });
    // The lambda needs no capture because the instance is static; each call returns the same
    // shared object.
    manager->addClassMethod("sharedInstance", [] { return *instance; });
    // Registered once its methods are in place, so a lookup doesn't find it half built.
    ClassRegistry::registerClass(manager);
    // These are registered by name alone, with no methods added here.
    for (const char* name : {"BKSHIDEventDeferringToken", "BKSHIDEventDeferringEnvironment",
             "BKSMutableHIDEventDeferringPredicate", "BKSMutableHIDEventDeferringTarget"})
        ClassRegistry::registerClass(std::make_shared<RuntimeClass>(name));
}

// Pairs the selector's name with a body that hands the options unchanged to the window server and
// returns its result. The slot is made on first use and never freed, so references to it stay
// valid.
runtime::HookSlot<int(uint32_t)>& KeyFocus::stealHook()
{
    static auto* slot = new runtime::HookSlot<int(uint32_t)>("_stealKeyFocusWithOptions:",
        [](uint32_t options) { return WindowServer::stealKeyFocus(options); });
    return *slot;
}

// The counterpart of stealHook(), made and kept the same way.
runtime::HookSlot<int()>& KeyFocus::releaseHook()
{
    static auto* slot = new runtime::HookSlot<int()>("_releaseKeyFocus", [] { return WindowServer::releaseKeyFocus(); });
    return *slot;
}

} // namespace platform::appkit
