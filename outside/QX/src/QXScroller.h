// QXScroller: the runtime's scroll bar: a knob dragged until the mouse goes up, and parts a subclass may place.
#pragma once

// A mouse-down on the knob tracks it (trackKnob): each drag moves the
// value by the pointer's travel over the knob's travel and scrolls the
// enclosing scroll view there, until the mouse goes up (or no event comes
// for kTrackingTimeout). A mouse-down elsewhere in the slot pages towards
// the pointer. Main thread.
//
//     auto bar = std::make_shared<QXScroller>(CGRectMake(0, 0, 12, 200));
//     scroll->setVerticalScroller(bar);

#include <chrono>
#include <memory>

#include "platform/AppKit/Scroller.h"

class QXScroller : public platform::appkit::Scroller {
public:
    static constexpr std::chrono::seconds kTrackingTimeout {60};

    explicit QXScroller(CGRect frame = CGRectZero) : Scroller(frame) { }
    std::string className() const override { return "QXScroller"; }

    void mouseDown(const platform::appkit::Event& event) override;
    // Tracks the knob from the mouse-down `event` until the mouse goes up.
    virtual void trackKnob(const platform::appkit::Event& event);

protected:
    // Moves the enclosing scroll view's clip to the value.
    void scrollToValue(double value);
};
