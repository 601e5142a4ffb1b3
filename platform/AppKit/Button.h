// platform::appkit::Button: a push button or an on/off button that sends its action when clicked.
#pragma once

// A click (performClick) turns an on/off button's state over, then sends the
// action: to the target when one is set, else up the responder chain from the
// button to the first responder that answers the action. An action nobody
// answers is dropped. Main thread.

#include "platform/AppKit/Actions.h"
#include "platform/AppKit/View.h"

#include <memory>
#include <string>

namespace platform::appkit {

enum class ButtonType { MomentaryPushIn, PushOnPushOff };
enum class ControlState { Off = 0, On = 1 };

class Button : public View {
public:
    explicit Button(CGRect frame) : View(frame) { }
    static std::shared_ptr<Button> create(CGRect frame = CGRectZero) { return std::make_shared<Button>(frame); }
    std::string className() const override { return "NSButton"; }

    const std::string& title() const { return m_title; }
    void setTitle(std::string title) { m_title = std::move(title); }
    ButtonType buttonType() const { return m_type; }
    void setButtonType(ButtonType type) { m_type = type; }
    ControlState state() const { return m_state; }
    void setState(ControlState state) { m_state = state; }
    std::shared_ptr<Responder> target() const { return m_target.lock(); }
    void setTarget(std::weak_ptr<Responder> target) { m_target = std::move(target); }
    const std::string& action() const { return m_action; }
    void setAction(std::string action) { m_action = std::move(action); }

    void performClick();

private:
    std::string m_title;
    ButtonType m_type = ButtonType::MomentaryPushIn;
    ControlState m_state = ControlState::Off;
    std::weak_ptr<Responder> m_target;
    std::string m_action;
};

} // namespace platform::appkit
