// platform::appkit::ClickGestureRecognizer: a recogniser of a click or a tap, with its target action, name, button
// mask and the touch types it takes.
#pragma once

// Main thread. A tap (tap(), a synthetic touch a test makes) is taken when
// the recogniser is enabled, in a view, allows the touch's type and its
// delegate lets it receive the touch: the state goes to Ended, the action
// runs, and the state goes back to Possible. A refused touch fails the
// recogniser for that touch only.
//
//     auto tap = std::make_shared<ClickGestureRecognizer>([](GestureRecognizer& r) { ... });
//     tap->setAllowedTouchTypes(kTouchTypeMaskDirect);
//     view->addGestureRecognizer(tap);

#include "platform/AppKit/GestureRecognizer.h"

namespace platform::appkit {

class ClickGestureRecognizer : public GestureRecognizer {
public:
    explicit ClickGestureRecognizer(Action action) : GestureRecognizer(std::move(action)) { }

    // True when the tap was recognised and the action ran.
    bool tap(const Touch& touch)
    {
        const uint32_t type = touch.direct ? kTouchTypeMaskDirect : kTouchTypeMaskIndirect;
        if (!isEnabled() || !view() || !(allowedTouchTypes() & type)
            || (delegate() && !delegate()->gestureRecognizerShouldReceiveTouch(*this, touch))) {
            setState(GestureRecognizerState::Failed);
            return false;
        }
        const uint64_t before = recognitions();
        setState(GestureRecognizerState::Ended);
        return recognitions() != before;
    }
};

} // namespace platform::appkit
