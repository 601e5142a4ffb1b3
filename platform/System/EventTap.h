// platform::system event taps: the window server's input events, the taps that see them first, and their flattened form.
#pragma once

// The window server hands every input event to the taps on its stream in
// chain order (taps inserted at the head first, newest first; then those
// appended at the tail, oldest first), each on the run loop its port's source
// is scheduled on, and what the last tap returns reaches the system (the
// delivered list). A tap may change the event or swallow it (return null).
// Events wait in a tap whose source is not scheduled yet; a tap invalidated
// meanwhile passes them on. Disabled taps, and taps whose mask lacks the
// event's type, are skipped. Taps of another process are entries of the tap
// list only (tests place them to compete for the head of the chain).
//
//     auto port = EventTaps::shared().createTap(EventTapLocation::HID, EventTapPlacement::HeadInsert,
//         EventTapOptions::Default, mask, callback, this);
//     auto source = EventTaps::shared().createRunLoopSource(port, 0);
//     source->schedule(loop, RunLoop::kCommonModes);
//     EventTaps::shared().post(Event::auxiliaryKey(kAuxKeySoundUp, true, false));
//
// Any thread; callbacks run on their source's run loop, with no lock held.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <sys/types.h>

#include "platform/Dispatch/Work.h"

namespace platform::dispatch {
class RunLoop;
}

namespace platform::system {

// Event types.
inline constexpr uint32_t kEventKeyDown = 10;
inline constexpr uint32_t kEventKeyUp = 11;
inline constexpr uint32_t kEventFlagsChanged = 12;
inline constexpr uint32_t kEventSystemDefined = 14;
inline constexpr uint32_t kEventScrollWheel = 22;
// Sent to a tap's callback when the window server disables it.
inline constexpr uint32_t kEventTapDisabledByTimeout = 0xFFFFFFFEu;
inline constexpr uint32_t kEventTapDisabledByUserInput = 0xFFFFFFFFu;

// Modifier flags of an event and of the keyboard's state.
inline constexpr uint64_t kEventFlagShift = 0x20000;
inline constexpr uint64_t kEventFlagControl = 0x40000;
inline constexpr uint64_t kEventFlagOption = 0x80000;
inline constexpr uint64_t kEventFlagCommand = 0x100000;

// Integer field of a keyboard event: its key code.
inline constexpr int kEventFieldKeyboardKeycode = 9;
// Integer fields of a scroll-wheel event: line deltas (vertical axis 1,
// horizontal axis 2), whether it scrolls by points, point deltas, and its
// phases.
inline constexpr int kEventFieldScrollWheelDeltaAxis1 = 11;
inline constexpr int kEventFieldScrollWheelDeltaAxis2 = 12;
inline constexpr int kEventFieldScrollWheelIsContinuous = 88;
inline constexpr int kEventFieldScrollWheelPointDeltaAxis1 = 96;
inline constexpr int kEventFieldScrollWheelPointDeltaAxis2 = 97;
inline constexpr int kEventFieldScrollWheelScrollPhase = 99;
inline constexpr int kEventFieldScrollWheelMomentumPhase = 123;
// Where the window server sends an event: the window and the connection it
// is addressed to, and the context that handed it over.
inline constexpr int kEventFieldTargetWindow = 51;
inline constexpr int kEventFieldTargetConnection = 52;
inline constexpr int kEventFieldEventOwner = 141;
// Bounds of the flattened form's field block.
inline constexpr size_t kFlattenedEventMaxFields = 64;

// System-defined subtypes and the auxiliary key types they carry.
inline constexpr int16_t kSystemDefinedAuxControlButtons = 8;
inline constexpr int16_t kSystemDefinedSleepRequest = 11;
inline constexpr int16_t kSystemDefinedLockRequest = 16;
inline constexpr int kAuxKeySoundUp = 0;
inline constexpr int kAuxKeySoundDown = 1;
inline constexpr int kAuxKeyBrightnessUp = 2;
inline constexpr int kAuxKeyBrightnessDown = 3;
inline constexpr int kAuxKeyMute = 7;

inline constexpr uint64_t eventMaskBit(uint32_t type) { return type < 64 ? uint64_t{1} << type : 0; }

// One input event. Immutable once made.
class Event {
public:
    struct Fields {
        uint32_t type = 0;
        uint64_t flags = 0;
        int64_t keyCode = 0;      // Keyboard events.
        int16_t subtype = 0;      // System-defined events.
        int64_t data1 = 0;
        int64_t data2 = 0;
        // The location in screen coordinates, and integer fields by number (the key code excepted).
        double locationX = 0;
        double locationY = 0;
        std::map<int, int64_t> integerFields = {};
    };

    static std::shared_ptr<Event> make(Fields fields);
    // The event another process flattened; nothing when the bytes are not a
    // flattened event (every length and count bounded, locations finite).
    static std::shared_ptr<Event> fromData(std::span<const uint8_t> data);
    static std::shared_ptr<Event> keyboard(uint32_t type, int64_t keyCode, uint64_t flags = 0);
    static std::shared_ptr<Event> systemDefined(int16_t subtype, int64_t data1, int64_t data2 = 0, uint64_t flags = 0);
    // A media or volume key: subtype 8, data1 = key << 16 | (0x0A down, 0x0B up) << 8 | repeat.
    static std::shared_ptr<Event> auxiliaryKey(int key, bool down, bool repeat, uint64_t flags = 0);
    // An event whose flattened form is `data` as given (what another process handed over).
    static std::shared_ptr<Event> withData(Fields fields, std::vector<uint8_t> data);

    uint32_t type() const { return m_fields.type; }
    uint64_t flags() const { return m_fields.flags; }
    int64_t integerValueField(int field) const;
    // A copy with `field` set (the key code's field sets the key code).
    std::shared_ptr<Event> withIntegerValueField(int field, int64_t value) const;
    std::shared_ptr<Event> withLocation(double x, double y) const;
    // The AppKit view of a system-defined event.
    int16_t subtype() const { return m_fields.subtype; }
    int64_t data1() const { return m_fields.data1; }
    int64_t data2() const { return m_fields.data2; }
    uint64_t modifierFlags() const { return m_fields.flags & 0xFFFF0000u; }
    const Fields& fields() const { return m_fields; }

    // The flattened form: a header, then 68 bytes whose first 20 hold the
    // subtype (bytes 0-3), data1 (8-11) and data2 (12-15), big-endian.
    // An event with a location or integer fields has a block of them between
    // the two: "TEVX", their count, x and y, then each field's number and value.
    std::vector<uint8_t> createData() const;

    struct PassKey {
        explicit PassKey() = default;
    };
    Event(PassKey, Fields fields, std::optional<std::vector<uint8_t>> data);

private:
    Fields m_fields;
    std::optional<std::vector<uint8_t>> m_data;
};

inline constexpr size_t kFlattenedEventHeaderSize = 24;
inline constexpr size_t kFlattenedEventTailSize = 68;

enum class EventTapLocation { HID, Session, AnnotatedSession, Process };
enum class EventTapPlacement { HeadInsert, TailAppend };
enum class EventTapOptions { Default, ListenOnly };

class EventTapPort;
using EventTapProxy = EventTapPort*;
// Returns the event to pass on, or null to swallow it.
using EventTapCallback = std::shared_ptr<Event> (*)(EventTapProxy proxy, uint32_t type,
    const std::shared_ptr<Event>& event, void* userInfo);

// One entry of the window server's tap list.
struct EventTapInformation {
    uint32_t eventTapID = 0;
    EventTapLocation tapPoint = EventTapLocation::HID;
    EventTapOptions options = EventTapOptions::Default;
    uint64_t eventsOfInterest = 0;
    pid_t tappingProcess = 0;
    pid_t processBeingTapped = 0;
    bool enabled = false;
};

class EventTapRunLoopSource;

class EventTaps {
public:
    static EventTaps& shared();

    // Null when the process is not trusted for Accessibility (a tap that may
    // change events needs it) or a test made creation fail.
    std::shared_ptr<EventTapPort> createTap(EventTapLocation location, EventTapPlacement placement,
        EventTapOptions options, uint64_t mask, EventTapCallback callback, void* userInfo);
    std::shared_ptr<EventTapPort> createTapForPid(pid_t pid, EventTapPlacement placement,
        EventTapOptions options, uint64_t mask, EventTapCallback callback, void* userInfo);
    // Null for an invalid port, or when a test made creation fail.
    std::shared_ptr<EventTapRunLoopSource> createRunLoopSource(const std::shared_ptr<EventTapPort>& port, int order);

    bool isEnabled(const std::shared_ptr<EventTapPort>& port) const;
    void enable(const std::shared_ptr<EventTapPort>& port, bool enabled);
    // The window server gives up on a tap (by its id in the tap list):
    // disables it and tells its callback.
    void disable(uint32_t tapID, uint32_t reason = kEventTapDisabledByTimeout);
    // Removes the tap from the chain; its waiting events pass on.
    void invalidate(const std::shared_ptr<EventTapPort>& port);

    // Up to `maxCount` entries, in chain order: the HID chain, then the others.
    std::vector<EventTapInformation> tapList(size_t maxCount) const;
    // Another process's tap, an entry of the list only. Returns its id.
    uint32_t addForeignTap(pid_t owner, EventTapLocation location, EventTapPlacement placement);

    // Sends an event down the HID stream, or to the taps of one process.
    void post(std::shared_ptr<Event> event);
    void postToPid(pid_t pid, std::shared_ptr<Event> event);
    // What reached the system, in order; swallowed events are not there.
    std::vector<std::shared_ptr<Event>> delivered() const;
    size_t swallowedCount() const;
    // Events posted and not yet delivered or swallowed.
    size_t inFlightCount() const;

    // The keyboard's modifier state as the whole session sees it.
    uint64_t modifierFlags() const;
    void setModifierFlags(uint64_t flags);

    // Scripting.
    void setTapCreationFails(bool fails);
    void setRunLoopSourceCreationFails(bool fails);
    // Forgets every tap, delivery and setting.
    void reset();

    struct Delivery;

private:
    friend class EventTapRunLoopSource;
    std::shared_ptr<EventTapPort> create(EventTapLocation location, pid_t target, EventTapPlacement placement,
        EventTapOptions options, uint64_t mask, EventTapCallback callback, void* userInfo);
    void start(std::shared_ptr<Event> event, EventTapLocation location, pid_t target);
    void advance(const std::shared_ptr<Delivery>& delivery);
    void deliverOn(const std::shared_ptr<EventTapPort>& port, const std::shared_ptr<Delivery>& delivery);
    // What a tap's run loop runs for one delivery: the callback, then the rest of the chain.
    dispatch::Work tapPerform(const std::shared_ptr<EventTapPort>& port, const std::shared_ptr<Delivery>& delivery);
    void flushPending(const std::shared_ptr<EventTapPort>& port);
    void finish(const std::shared_ptr<Delivery>& delivery);

    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<EventTapPort>> m_chain;          // Guarded by m_mutex, chain order.
    std::vector<std::shared_ptr<Event>> m_delivered;            // Guarded by m_mutex.
    size_t m_swallowed = 0;                                     // Guarded by m_mutex.
    size_t m_inFlight = 0;                                      // Guarded by m_mutex.
    uint64_t m_modifierFlags = 0;                               // Guarded by m_mutex.
    uint32_t m_nextID = 1;                                      // Guarded by m_mutex.
    bool m_tapCreationFails = false;                            // Guarded by m_mutex.
    bool m_sourceCreationFails = false;                         // Guarded by m_mutex.
};

// A tap's port. Its fields are the window server's; held by whoever made it.
class EventTapPort {
public:
    uint32_t tapID() const { return m_id; }

    struct PassKey {
        explicit PassKey() = default;
    };
    EventTapPort(PassKey, uint32_t id, EventTapInformation info, EventTapCallback callback, void* userInfo)
        : m_id(id), m_info(info), m_callback(callback), m_userInfo(userInfo) { }

private:
    friend class EventTaps;
    friend class EventTapRunLoopSource;
    const uint32_t m_id;
    EventTapInformation m_info;              // Guarded by EventTaps::m_mutex.
    const EventTapCallback m_callback;
    void* const m_userInfo;
    bool m_valid = true;                     // Guarded by EventTaps::m_mutex.
    dispatch::RunLoop* m_loop = nullptr;     // Guarded by EventTaps::m_mutex.
    std::string m_mode;                      // Guarded by EventTaps::m_mutex.
    std::deque<std::shared_ptr<EventTaps::Delivery>> m_waiting;   // Guarded by EventTaps::m_mutex.
};

// Where a tap's events are served: the run loop it is scheduled on.
class EventTapRunLoopSource {
public:
    // The loop must outlive the schedule: unschedule (or invalidate the port) before it goes.
    void schedule(dispatch::RunLoop& loop, std::string mode);
    void unschedule();
    std::shared_ptr<EventTapPort> port() const { return m_port; }

    struct PassKey {
        explicit PassKey() = default;
    };
    EventTapRunLoopSource(PassKey, std::shared_ptr<EventTapPort> port) : m_port(std::move(port)) { }

private:
    const std::shared_ptr<EventTapPort> m_port;
};

} // namespace platform::system
