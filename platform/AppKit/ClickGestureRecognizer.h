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

#include <functional>
#include <string>

#include "platform/AppKit/GestureRecognizer.h"

namespace platform::appkit {

class ClickGestureRecognizer : public GestureRecognizer {
public:
    using Action = std::function<void(GestureRecognizer&)>;

    explicit ClickGestureRecognizer(Action action) : m_action(std::move(action)) { }

    const std::string& name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }
    // Bit 0 the left button, bit 1 the right one; 0: no button clicks it (touches only).
    uint32_t buttonMask() const { return m_buttonMask; }
    void setButtonMask(uint32_t mask) { m_buttonMask = mask; }
    uint32_t allowedTouchTypes() const { return m_allowedTouchTypes; }
    void setAllowedTouchTypes(uint32_t types) { m_allowedTouchTypes = types; }

    // True when the tap was recognised and the action ran.
    bool tap(const Touch& touch)
    {
        const uint32_t type = touch.direct ? kTouchTypeMaskDirect : kTouchTypeMaskIndirect;
        if (!isEnabled() || !view() || !(m_allowedTouchTypes & type)
            || (delegate() && !delegate()->gestureRecognizerShouldReceiveTouch(*this, touch))) {
            setState(GestureRecognizerState::Failed);
            setState(GestureRecognizerState::Possible);
            return false;
        }
        setState(GestureRecognizerState::Ended);
        if (m_action)
            m_action(*this);
        setState(GestureRecognizerState::Possible);
        return true;
    }

private:
    Action m_action;
    std::string m_name;
    uint32_t m_buttonMask = 1;
    uint32_t m_allowedTouchTypes = kTouchTypeMaskDirect | kTouchTypeMaskIndirect;
};

} // namespace platform::appkit
