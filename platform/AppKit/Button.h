// platform::appkit::Button: a push button, an on/off button or a switch (a check box) that sends its action when
// clicked.
#pragma once

// A click (performClick) takes an on/off button or a switch to its cell's
// next state (through mixed where the cell allows it), then sends the
// action: to the target when one is set, else up the responder chain from the
// button to the first responder that answers the action. An action nobody
// answers is dropped. Main thread.
//
//     auto box = Button::create();
//     box->setButtonType(ButtonType::Switch);
//     box->cell().setAllowsMixedState(true);
//     box->performClick();   // on, then off, then mixed, then on again

#include "platform/AppKit/Actions.h"
#include "platform/AppKit/ButtonCell.h"
#include "platform/AppKit/View.h"

#include <memory>
#include <string>

namespace platform::appkit {

enum class ControlState { Off = 0, On = 1, Mixed = -1 };

class Button : public View {
public:
    explicit Button(CGRect frame) : View(frame) { }
    static std::shared_ptr<Button> create(CGRect frame = CGRectZero) { return std::make_shared<Button>(frame); }
    std::string className() const override { return "NSButton"; }

    ButtonCell& cell() { return m_cell; }
    const ButtonCell& cell() const { return m_cell; }
    const std::string& title() const { return m_cell.title(); }
    void setTitle(std::string title) { m_cell.setTitle(std::move(title)); }
    ButtonType buttonType() const { return m_cell.buttonType(); }
    void setButtonType(ButtonType type) { m_cell.setButtonType(type); }
    ControlState state() const { return ControlState(m_cell.state()); }
    void setState(ControlState state) { m_cell.setState(int64_t(state)); }
    std::shared_ptr<Responder> target() const { return m_target.lock(); }
    void setTarget(std::weak_ptr<Responder> target) { m_target = std::move(target); }
    const std::string& action() const { return m_action; }
    void setAction(std::string action) { m_action = std::move(action); }

    // A disabled button ignores clicks.
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    // The key that presses the button in its window ("\r": Return); empty: none.
    const std::string& keyEquivalent() const { return m_keyEquivalent; }
    void setKeyEquivalent(std::string key) { m_keyEquivalent = std::move(key); }

    void performClick();

    // A switch is read out as a check box; other buttons as their element says.
    std::string accessibilityRole() const override;

private:
    ButtonCell m_cell;
    std::weak_ptr<Responder> m_target;
    std::string m_action;
    std::string m_keyEquivalent;
    bool m_enabled = true;
};

} // namespace platform::appkit
