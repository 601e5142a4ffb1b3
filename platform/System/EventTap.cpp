// platform::system event taps: the chain, its deliveries on the taps' run loops, and the flattened events.
#include "platform/System/EventTap.h"

#include "platform/Dispatch/RunLoop.h"
#include "platform/System/AccessibilityTrust.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <unistd.h>

namespace platform::system {

namespace {

// Most significant byte first: 0x54455631 is stored as 54 45 56 31. The caller must have sized the
// vector to hold offset + 4 bytes.
void putBigEndian32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

void putBigEndian64(std::vector<uint8_t>& bytes, size_t offset, uint64_t value)
{
    putBigEndian32(bytes, offset, static_cast<uint32_t>(value >> 32));
    putBigEndian32(bytes, offset + 4, static_cast<uint32_t>(value));
}

constexpr uint32_t kFlattenedMagic = 0x54455631;   // "TEV1"
constexpr uint32_t kFieldBlockMagic = 0x54455658;  // "TEVX"
// Magic 4, count 4, x 8 and y 8 bytes make 24; an entry is a 4-byte field number and an 8-byte
// value, 12 together.
constexpr size_t kFieldBlockHeader = 24;
constexpr size_t kFieldEntry = 12;

// The inverse of putBigEndian32. It checks no bounds, so fromData tests the length before it
// reads.
uint32_t bigEndian32(std::span<const uint8_t> bytes, size_t offset)
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | bytes[offset + i];
    return value;
}

uint64_t bigEndian64(std::span<const uint8_t> bytes, size_t offset)
{
    return (uint64_t(bigEndian32(bytes, offset)) << 32) | bigEndian32(bytes, offset + 4);
}

} // namespace

Event::Event(PassKey, Fields fields, std::optional<std::vector<uint8_t>> data)
    : m_fields(fields), m_data(std::move(data)) { }

std::shared_ptr<Event> Event::make(Fields fields)
{
    return std::make_shared<Event>(PassKey(), fields, std::nullopt);
}

std::shared_ptr<Event> Event::keyboard(uint32_t type, int64_t keyCode, uint64_t flags)
{
    return make(Fields{.type = type, .flags = flags, .keyCode = keyCode});
}

std::shared_ptr<Event> Event::systemDefined(int16_t subtype, int64_t data1, int64_t data2, uint64_t flags)
{
    return make(Fields{.type = kEventSystemDefined, .flags = flags, .subtype = subtype, .data1 = data1, .data2 = data2});
}

std::shared_ptr<Event> Event::auxiliaryKey(int key, bool down, bool repeat, uint64_t flags)
{
    // Mute (7) going down gives 0x70A00, its repeat 0x70A01, and its release 0x70B00.
    const int64_t data1 = (int64_t{key} << 16) | ((down ? 0x0A : 0x0B) << 8) | (repeat ? 1 : 0);
    return systemDefined(kSystemDefinedAuxControlButtons, data1, -1, flags);
}

std::shared_ptr<Event> Event::withData(Fields fields, std::vector<uint8_t> data)
{
    return std::make_shared<Event>(PassKey(), fields, std::move(data));
}

int64_t Event::integerValueField(int field) const
{
    if (field == kEventFieldKeyboardKeycode)
        return m_fields.keyCode;
    // A field that was never set reads as 0, the same as one set to 0.
    auto found = m_fields.integerFields.find(field);
    return found == m_fields.integerFields.end() ? 0 : found->second;
}

// The copy goes through make(), so bytes given to withData() are dropped and createData() flattens
// the changed fields instead.
std::shared_ptr<Event> Event::withIntegerValueField(int field, int64_t value) const
{
    Fields fields = m_fields;
    if (field == kEventFieldKeyboardKeycode)
        fields.keyCode = value;
    else
        fields.integerFields[field] = value;
    return make(std::move(fields));
}

std::shared_ptr<Event> Event::withLocation(double x, double y) const
{
    Fields fields = m_fields;
    fields.locationX = x;
    fields.locationY = y;
    return make(std::move(fields));
}

// Accepts 92 bytes (header 24, tail 68) up to 884 (with a block of 24 + 64 * 12). The length is
// tested before the magic is read, so header and tail reads stay within the data.
std::shared_ptr<Event> Event::fromData(std::span<const uint8_t> data)
{
    constexpr size_t minimum = kFlattenedEventHeaderSize + kFlattenedEventTailSize;
    constexpr size_t maximum = minimum + kFieldBlockHeader + kFlattenedEventMaxFields * kFieldEntry;
    if (data.size() < minimum || data.size() > maximum || bigEndian32(data, 0) != kFlattenedMagic)
        return nullptr;
    Fields fields;
    fields.type = bigEndian32(data, 4);
    fields.flags = bigEndian64(data, 8);
    fields.keyCode = static_cast<int64_t>(bigEndian64(data, 16));
    // The tail is found from the end because the block before it varies in length. With two fields
    // the data is 140 bytes: the tail starts at 72 and the block is 48 long.
    const size_t tail = data.size() - kFlattenedEventTailSize;
    fields.subtype = static_cast<int16_t>(bigEndian32(data, tail) & 0xFFFF);
    // The cast through int32_t restores the sign: FFFFFFFF becomes -1, not 4294967295.
    fields.data1 = static_cast<int32_t>(bigEndian32(data, tail + 8));
    fields.data2 = static_cast<int32_t>(bigEndian32(data, tail + 12));
    const size_t block = tail - kFlattenedEventHeaderSize;
    if (block == 0)
        return make(std::move(fields));
    const size_t start = kFlattenedEventHeaderSize;
    if (block < kFieldBlockHeader || bigEndian32(data, start) != kFieldBlockMagic)
        return nullptr;
    const uint32_t count = bigEndian32(data, start + 4);
    // The block must be exactly as long as its count says, so the entries read below end where the
    // tail begins and no stray bytes are accepted.
    if (count > kFlattenedEventMaxFields || block != kFieldBlockHeader + count * kFieldEntry)
        return nullptr;
    const uint64_t x = bigEndian64(data, start + 8);
    const uint64_t y = bigEndian64(data, start + 16);
    // The location travels as the bit pattern of a double, which may also encode NaN or infinity;
    // hence the finite test after it.
    std::memcpy(&fields.locationX, &x, sizeof x);
    std::memcpy(&fields.locationY, &y, sizeof y);
    if (!std::isfinite(fields.locationX) || !std::isfinite(fields.locationY))
        return nullptr;
    for (uint32_t index = 0; index < count; ++index) {
        const size_t entry = start + kFieldBlockHeader + index * kFieldEntry;
        const auto field = static_cast<int32_t>(bigEndian32(data, entry));
        const auto value = static_cast<int64_t>(bigEndian64(data, entry + 4));
        // Each field once, and the key code only in its own place.
        if (field == kEventFieldKeyboardKeycode || !fields.integerFields.emplace(field, value).second)
            return nullptr;
    }
    return make(std::move(fields));
}

// An event made by withData() returns its bytes as given; others are flattened here in the layout
// fromData() reads.
std::vector<uint8_t> Event::createData() const
{
    if (m_data)
        return *m_data;
    // The key code has its own place in the header.
    std::vector<std::pair<int, int64_t>> entries;
    // The map yields fields in ascending number. Those beyond the first 64 are left out, since
    // fromData() refuses a larger count.
    for (const auto& entry : m_fields.integerFields)
        if (entry.first != kEventFieldKeyboardKeycode && entries.size() < kFlattenedEventMaxFields)
            entries.push_back(entry);
    // An event at (0, 0) without integer fields gets no block and is 92 bytes long; fromData()
    // fills in the same defaults.
    const bool hasBlock = m_fields.locationX != 0 || m_fields.locationY != 0 || !entries.empty();
    const size_t count = entries.size();
    const size_t block = hasBlock ? kFieldBlockHeader + count * kFieldEntry : 0;
    // Zero-filled, so the tail bytes not written below stay 0.
    std::vector<uint8_t> bytes(kFlattenedEventHeaderSize + block + kFlattenedEventTailSize, 0);
    putBigEndian32(bytes, 0, kFlattenedMagic);
    putBigEndian32(bytes, 4, m_fields.type);
    putBigEndian64(bytes, 8, m_fields.flags);
    putBigEndian64(bytes, 16, static_cast<uint64_t>(m_fields.keyCode));
    if (hasBlock) {
        const size_t start = kFlattenedEventHeaderSize;
        putBigEndian32(bytes, start, kFieldBlockMagic);
        putBigEndian32(bytes, start + 4, static_cast<uint32_t>(count));
        uint64_t bits = 0;
        std::memcpy(&bits, &m_fields.locationX, sizeof bits);
        putBigEndian64(bytes, start + 8, bits);
        std::memcpy(&bits, &m_fields.locationY, sizeof bits);
        putBigEndian64(bytes, start + 16, bits);
        size_t entry = start + kFieldBlockHeader;
        for (const auto& [field, value] : entries) {
            putBigEndian32(bytes, entry, static_cast<uint32_t>(field));
            putBigEndian64(bytes, entry + 4, static_cast<uint64_t>(value));
            entry += kFieldEntry;
        }
    }
    const size_t tail = kFlattenedEventHeaderSize + block;
    // Going through uint16_t keeps the sign out of the upper half: -1 is written as 0000FFFF, and
    // fromData() reads the low 16 bits back as -1.
    putBigEndian32(bytes, tail, static_cast<uint32_t>(static_cast<uint16_t>(m_fields.subtype)));
    // The tail has 32 bits each for data1 and data2, so values within the int32_t range survive
    // the round trip.
    putBigEndian32(bytes, tail + 8, static_cast<uint32_t>(m_fields.data1));
    putBigEndian32(bytes, tail + 12, static_cast<uint32_t>(m_fields.data2));
    return bytes;
}

// One event on its way down a chain: the taps still ahead of it.
struct EventTaps::Delivery {
    // Replaced after each callback by the event it returned, so later taps see the changed one.
    std::shared_ptr<Event> event;
    // Weak, because a port holds its waiting deliveries: strong references here could form a cycle
    // and keep removed taps alive.
    std::deque<std::weak_ptr<EventTapPort>> ahead;
    bool notice = false;   // A tap-disabled notice: for its tap alone, never delivered.
};

EventTaps& EventTaps::shared()
{
    // Never destroyed, so a run loop still working while the process exits can use it.
    static EventTaps* taps = new EventTaps();
    return *taps;
}

std::shared_ptr<EventTapPort> EventTaps::createTap(EventTapLocation location, EventTapPlacement placement,
    EventTapOptions options, uint64_t mask, EventTapCallback callback, void* userInfo)
{
    return create(location, 0, placement, options, mask, callback, userInfo);
}

std::shared_ptr<EventTapPort> EventTaps::createTapForPid(pid_t pid, EventTapPlacement placement,
    EventTapOptions options, uint64_t mask, EventTapCallback callback, void* userInfo)
{
    return create(EventTapLocation::Process, pid, placement, options, mask, callback, userInfo);
}

std::shared_ptr<EventTapPort> EventTaps::create(EventTapLocation location, pid_t target, EventTapPlacement placement,
    EventTapOptions options, uint64_t mask, EventTapCallback callback, void* userInfo)
{
    // A listen-only tap needs no Accessibility trust, as it is not of the kind that may change
    // events. Trust is asked before the lock is taken.
    if (!callback || (options == EventTapOptions::Default && !AccessibilityTrust::shared().isProcessTrusted()))
        return nullptr;
    std::lock_guard lock(m_mutex);
    if (m_tapCreationFails)
        return nullptr;
    const uint32_t id = m_nextID++;
    EventTapInformation info{.eventTapID = id, .tapPoint = location, .options = options, .eventsOfInterest = mask,
        .tappingProcess = getpid(), .processBeingTapped = target, .enabled = true};
    // The chain holds a reference of its own, so a caller that drops the port does not remove the
    // tap; invalidate() does.
    auto port = std::make_shared<EventTapPort>(EventTapPort::PassKey(), id, info, callback, userInfo);
    // One chain serves all locations. start() picks out the matching taps, so only the order among
    // those matters to an event.
    if (placement == EventTapPlacement::HeadInsert)
        m_chain.insert(m_chain.begin(), port);
    else
        m_chain.push_back(port);
    return port;
}

std::shared_ptr<EventTapRunLoopSource> EventTaps::createRunLoopSource(const std::shared_ptr<EventTapPort>& port, int)
{
    std::lock_guard lock(m_mutex);
    if (!port || !port->m_valid || m_sourceCreationFails)
        return nullptr;
    return std::make_shared<EventTapRunLoopSource>(EventTapRunLoopSource::PassKey(), port);
}

bool EventTaps::isEnabled(const std::shared_ptr<EventTapPort>& port) const
{
    std::lock_guard lock(m_mutex);
    return port && port->m_valid && port->m_info.enabled;
}

void EventTaps::enable(const std::shared_ptr<EventTapPort>& port, bool enabled)
{
    if (!port)
        return;
    std::lock_guard lock(m_mutex);
    // An invalidated port stays disabled whatever is asked.
    port->m_info.enabled = enabled && port->m_valid;
}

// The reason becomes the notice's event type, which the callback receives. Foreign taps have no
// callback and are not matched, and a tap already disabled gets no second notice.
void EventTaps::disable(uint32_t tapID, uint32_t reason)
{
    std::shared_ptr<EventTapPort> port;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& candidate : m_chain) {
            if (candidate->m_id == tapID && candidate->m_callback)
                port = candidate;
        }
        if (!port || !port->m_info.enabled)
            return;
        // Events already waiting in this tap still reach its callback, since tapPerform() does not
        // look at this flag; advance() does, and skips the tap from now on.
        port->m_info.enabled = false;
        // The notice travels as an event of its own that only this tap sees.
        ++m_inFlight;
    }
    auto notice = std::make_shared<Delivery>();
    notice->event = Event::make(Event::Fields{.type = reason});
    notice->notice = true;
    notice->ahead.push_back(port);
    // Straight to deliverOn(), because advance() would skip the tap now that it is disabled.
    // deliverOn() takes off the front entry, which is why the port was put there.
    deliverOn(port, notice);
}

// Marking the port invalid and taking its waiting deliveries happen under one lock, so deliverOn()
// can't queue another in between. Work already queued on the loop finds its delivery gone and
// stops.
void EventTaps::invalidate(const std::shared_ptr<EventTapPort>& port)
{
    if (!port)
        return;
    std::deque<std::shared_ptr<Delivery>> waiting;
    {
        std::lock_guard lock(m_mutex);
        if (!port->m_valid)
            return;
        port->m_valid = false;
        port->m_info.enabled = false;
        port->m_loop = nullptr;
        waiting.swap(port->m_waiting);
        std::erase(m_chain, port);
    }
    // After the lock is released, as advance() takes it again and the mutex is not recursive. Each
    // event goes on unchanged to the taps behind this one; a waiting notice just ends in finish().
    for (auto& delivery : waiting)
        advance(delivery);
}

std::vector<EventTapInformation> EventTaps::tapList(size_t maxCount) const
{
    std::lock_guard lock(m_mutex);
    std::vector<EventTapInformation> list;
    for (const auto& port : m_chain)
        list.push_back(port->m_info);
    // The partition is stable, so chain order holds within both groups. Cutting afterwards means a
    // small maxCount keeps HID taps first.
    std::stable_partition(list.begin(), list.end(),
        [](const EventTapInformation& info) { return info.tapPoint == EventTapLocation::HID; });
    if (list.size() > maxCount)
        list.resize(maxCount);
    return list;
}

uint32_t EventTaps::addForeignTap(pid_t owner, EventTapLocation location, EventTapPlacement placement)
{
    std::lock_guard lock(m_mutex);
    const uint32_t id = m_nextID++;
    EventTapInformation info{.eventTapID = id, .tapPoint = location, .options = EventTapOptions::Default,
        .eventsOfInterest = 0, .tappingProcess = owner, .processBeingTapped = 0, .enabled = true};
    // The null callback is what keeps this tap out of deliveries: advance() and disable() both
    // pass over ports without one.
    auto port = std::make_shared<EventTapPort>(EventTapPort::PassKey(), id, info, nullptr, nullptr);
    if (placement == EventTapPlacement::HeadInsert)
        m_chain.insert(m_chain.begin(), port);
    else
        m_chain.push_back(port);
    return id;
}

void EventTaps::post(std::shared_ptr<Event> event)
{
    start(std::move(event), EventTapLocation::HID, 0);
}

void EventTaps::postToPid(pid_t pid, std::shared_ptr<Event> event)
{
    start(std::move(event), EventTapLocation::Process, pid);
}

// The list of taps is fixed here: one created later does not see this event, while one removed or
// disabled later is skipped by advance().
void EventTaps::start(std::shared_ptr<Event> event, EventTapLocation location, pid_t target)
{
    auto delivery = std::make_shared<Delivery>();
    delivery->event = std::move(event);
    {
        std::lock_guard lock(m_mutex);
        // Counted before advance(), which may finish the delivery within this very call when no
        // tap wants it.
        ++m_inFlight;
        for (const auto& port : m_chain) {
            // postToPid(42, ...) reaches only Process taps created for pid 42.
            if (port->m_info.tapPoint == location && (location != EventTapLocation::Process || port->m_info.processBeingTapped == target))
                delivery->ahead.push_back(port);
        }
    }
    advance(delivery);
}

// Finds the next tap that wants the event, judged by the state and event type of this moment. If a
// tap turns type 10 into 14, later taps need bit 14 in their masks. Types from 64 up have no mask
// bit and match no tap.
void EventTaps::advance(const std::shared_ptr<Delivery>& delivery)
{
    std::shared_ptr<EventTapPort> port;
    {
        std::lock_guard lock(m_mutex);
        while (!delivery->ahead.empty() && !port) {
            auto next = delivery->ahead.front().lock();
            delivery->ahead.pop_front();
            if (next && next->m_callback && next->m_valid && next->m_info.enabled
                && (next->m_info.eventsOfInterest & eventMaskBit(delivery->event->type())))
                port = std::move(next);
        }
        if (port)   // deliverOn() takes it off again as the tap now served.
            delivery->ahead.push_front(port);
    }
    if (!port) {
        finish(delivery);
        return;
    }
    deliverOn(port, delivery);
}

// Expects the port at the front of the list ahead, where its callers put it. If the port was
// invalidated since it was chosen, the event moves on to the next tap.
void EventTaps::deliverOn(const std::shared_ptr<EventTapPort>& port, const std::shared_ptr<Delivery>& delivery)
{
    {
        std::lock_guard lock(m_mutex);
        if (!delivery->ahead.empty())
            delivery->ahead.pop_front();
        if (port->m_valid) {
            // Queued before the loop is told, since the work looks for its delivery here. The loop
            // must only enqueue that work: run at once, it would lock m_mutex a second time.
            port->m_waiting.push_back(delivery);
            // Handed over under the lock: the loop's thread unschedules under
            // it too before its loop goes, so the loop is alive here.
            if (port->m_loop)
                port->m_loop->perform(tapPerform(port, delivery), port->m_mode);
            return;   // Without a loop it waits until the tap's source is scheduled.
        }
    }
    advance(delivery);
}

// Holds the port weakly, so work left in a loop does not keep a removed tap alive.
dispatch::Work EventTaps::tapPerform(const std::shared_ptr<EventTapPort>& port, const std::shared_ptr<Delivery>& delivery)
{
    return [this, weakPort = std::weak_ptr(port), delivery] {
        auto port = weakPort.lock();
        if (!port)
            return;
        {
            std::lock_guard lock(m_mutex);
            // The entry in m_waiting is the claim on a delivery: whoever takes it out carries on.
            // If rescheduling queued a second work for it, the later one finds nothing and stops.
            auto found = std::find(port->m_waiting.begin(), port->m_waiting.end(), delivery);
            if (found == port->m_waiting.end())
                return;   // Passed on by an invalidation meanwhile.
            port->m_waiting.erase(found);
        }
        // Called without the lock, so the callback may post events or enable its tap. The local
        // reference keeps the port alive even if the callback invalidates it.
        auto result = port->m_callback(port.get(), delivery->event->type(), delivery->event, port->m_userInfo);
        // A notice ends here whatever the callback returned, and counts as neither swallowed nor
        // delivered.
        if (delivery->notice) {
            std::lock_guard lock(m_mutex);
            --m_inFlight;
            return;
        }
        if (!result) {
            std::lock_guard lock(m_mutex);
            ++m_swallowed;
            --m_inFlight;
            return;
        }
        delivery->event = std::move(result);
        advance(delivery);
    };
}

// Queues again, in their old order, the events that arrived before the tap had a loop. If the port
// loses its loop meanwhile they wait once more.
void EventTaps::flushPending(const std::shared_ptr<EventTapPort>& port)
{
    std::deque<std::shared_ptr<Delivery>> waiting;
    {
        std::lock_guard lock(m_mutex);
        waiting.swap(port->m_waiting);
    }
    for (auto& delivery : waiting) {
        // deliverOn() removes the front entry, and this port was already taken off when the event
        // first came here. Without putting it back, the next tap would be lost.
        delivery->ahead.push_front(port);
        deliverOn(port, delivery);
    }
}

// The end of the chain. Events are listed in the order they get here, which can differ from the
// order of posting when taps run on different loops.
void EventTaps::finish(const std::shared_ptr<Delivery>& delivery)
{
    std::lock_guard lock(m_mutex);
    if (!delivery->notice)
        m_delivered.push_back(delivery->event);
    --m_inFlight;
}

std::vector<std::shared_ptr<Event>> EventTaps::delivered() const
{
    std::lock_guard lock(m_mutex);
    return m_delivered;
}

size_t EventTaps::swallowedCount() const
{
    std::lock_guard lock(m_mutex);
    return m_swallowed;
}

size_t EventTaps::inFlightCount() const
{
    std::lock_guard lock(m_mutex);
    return m_inFlight;
}

// Set only by setModifierFlags() and reset(); posting an event with flags does not change it.
uint64_t EventTaps::modifierFlags() const
{
    std::lock_guard lock(m_mutex);
    return m_modifierFlags;
}

void EventTaps::setModifierFlags(uint64_t flags)
{
    std::lock_guard lock(m_mutex);
    m_modifierFlags = flags;
}

// Holds until cleared or reset, and affects only later createTap calls; existing taps and
// addForeignTap() go on as before.
void EventTaps::setTapCreationFails(bool fails)
{
    std::lock_guard lock(m_mutex);
    m_tapCreationFails = fails;
}

void EventTaps::setRunLoopSourceCreationFails(bool fails)
{
    std::lock_guard lock(m_mutex);
    m_sourceCreationFails = fails;
}

void EventTaps::reset()
{
    // A copy, because invalidate() locks the mutex itself and erases from m_chain.
    std::vector<std::shared_ptr<EventTapPort>> chain;
    {
        std::lock_guard lock(m_mutex);
        chain = m_chain;
    }
    for (auto& port : chain)
        invalidate(port);
    // Cleared only after the invalidations, since events they pass on may end up in m_delivered.
    // m_nextID is left alone, so ids are not reused after a reset.
    std::lock_guard lock(m_mutex);
    m_chain.clear();
    m_delivered.clear();
    m_swallowed = 0;
    m_inFlight = 0;
    m_modifierFlags = 0;
    m_tapCreationFails = false;
    m_sourceCreationFails = false;
}

// Scheduling again replaces the loop and mode. An invalidated port is left without a loop.
void EventTapRunLoopSource::schedule(dispatch::RunLoop& loop, std::string mode)
{
    auto& taps = EventTaps::shared();
    {
        std::lock_guard lock(taps.m_mutex);
        if (!m_port->m_valid)
            return;
        m_port->m_loop = &loop;
        m_port->m_mode = std::move(mode);
    }
    // The loop is set first, so that the flushed events find it; flushPending() takes the lock
    // itself, hence the scope above.
    taps.flushPending(m_port);
}

// Once this returns, deliverOn() hands the old loop no more work. Events not yet served stay in
// m_waiting for the next schedule, though work already queued on the loop can still serve them.
void EventTapRunLoopSource::unschedule()
{
    auto& taps = EventTaps::shared();
    std::lock_guard lock(taps.m_mutex);
    m_port->m_loop = nullptr;
}

} // namespace platform::system
