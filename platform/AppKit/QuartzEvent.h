// platform::appkit::QuartzEvent: the window server's form of a scroll event, with its numbered fields, and the event
// made back from it.
#pragma once

// A scroll-wheel event has one (of(event)); other events have none. Its
// fields are the window server's numbered integer fields; the scrolling
// ones are filled from the event's deltas: per axis (1 vertical, 2
// horizontal) a line delta (fields 11, 12), a 16.16 fixed-point delta
// (93, 94) and a point delta (96, 97). A copy may have any field set, and
// event() makes an event from it: the event it came from, with the deltas
// read back from the point fields for precise scrolling, else from the
// fixed-point ones, along an axis whose fields were set (an axis left alone
// keeps its delta exactly). Plain values: any thread.
//
//     auto copy = QuartzEvent::of(event);
//     copy->setIntegerValueField(QuartzEvent::kScrollWheelEventPointDeltaAxis2, 0);
//     Event vertical = copy->event();

#include <cstdint>
#include <map>
#include <optional>

#include "platform/AppKit/Event.h"

namespace platform::appkit {

class QuartzEvent {
public:
    static constexpr int kScrollWheelEventDeltaAxis1 = 11;
    static constexpr int kScrollWheelEventDeltaAxis2 = 12;
    static constexpr int kScrollWheelEventFixedPtDeltaAxis1 = 93;
    static constexpr int kScrollWheelEventFixedPtDeltaAxis2 = 94;
    static constexpr int kScrollWheelEventPointDeltaAxis1 = 96;
    static constexpr int kScrollWheelEventPointDeltaAxis2 = 97;

    // None for an event that is not a scroll.
    static std::optional<QuartzEvent> of(const Event& event);

    // Fields never set or filled read 0.
    int64_t integerValueField(int field) const;
    void setIntegerValueField(int field, int64_t value) { m_fields[field] = value; }
    Event event() const;

private:
    explicit QuartzEvent(const Event& event) : m_event(event) { }

    Event m_event;
    std::map<int, int64_t> m_fields;
    std::map<int, int64_t> m_filled;
};

} // namespace platform::appkit
