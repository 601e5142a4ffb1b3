// platform::appkit::QuartzEvent: a scroll's deltas as numbered fields and back.
#include "platform/AppKit/QuartzEvent.h"

#include <cmath>

namespace platform::appkit {

namespace {

constexpr double kFixedPointOne = 65536;

} // namespace

std::optional<QuartzEvent> QuartzEvent::of(const Event& event)
{
    if (event.type != EventType::ScrollWheel)
        return std::nullopt;
    QuartzEvent quartz(event);
    // A line scroll's point deltas are the lines the platform scrolls by; a precise one's lines round its points.
    auto fill = [&](int line, int fixed, int point, CGFloat delta) {
        const double points = event.hasPreciseScrollingDeltas ? delta : delta * 10;
        const double lines = event.hasPreciseScrollingDeltas ? delta / 10 : delta;
        quartz.m_fields[line] = std::llround(lines);
        quartz.m_fields[fixed] = std::llround(lines * kFixedPointOne);
        quartz.m_fields[point] = std::llround(points);
    };
    fill(kScrollWheelEventDeltaAxis1, kScrollWheelEventFixedPtDeltaAxis1, kScrollWheelEventPointDeltaAxis1,
        event.scrollingDeltaY);
    fill(kScrollWheelEventDeltaAxis2, kScrollWheelEventFixedPtDeltaAxis2, kScrollWheelEventPointDeltaAxis2,
        event.scrollingDeltaX);
    quartz.m_filled = quartz.m_fields;
    return quartz;
}

int64_t QuartzEvent::integerValueField(int field) const
{
    auto found = m_fields.find(field);
    return found == m_fields.end() ? 0 : found->second;
}

Event QuartzEvent::event() const
{
    Event made = m_event;
    // An axis whose fields are as filled keeps its delta exactly (the fields round it).
    auto axis = [&](int line, int fixed, int point, CGFloat& delta) {
        auto unchanged = [&](int field) {
            auto filled = m_filled.find(field);
            return filled != m_filled.end() && filled->second == integerValueField(field);
        };
        if (unchanged(line) && unchanged(fixed) && unchanged(point))
            return;
        delta = made.hasPreciseScrollingDeltas ? static_cast<CGFloat>(integerValueField(point))
                                               : static_cast<CGFloat>(integerValueField(fixed) / kFixedPointOne);
    };
    axis(kScrollWheelEventDeltaAxis1, kScrollWheelEventFixedPtDeltaAxis1, kScrollWheelEventPointDeltaAxis1,
        made.scrollingDeltaY);
    axis(kScrollWheelEventDeltaAxis2, kScrollWheelEventFixedPtDeltaAxis2, kScrollWheelEventPointDeltaAxis2,
        made.scrollingDeltaX);
    return made;
}

} // namespace platform::appkit
