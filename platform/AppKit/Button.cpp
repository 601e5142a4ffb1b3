// platform::appkit::Button: the click, the state it turns over and where the action goes.
#include "platform/AppKit/Button.h"

namespace platform::appkit {

namespace {

ActionResponder* answering(Responder* responder, std::string_view action)
{
    auto* candidate = dynamic_cast<ActionResponder*>(responder);
    return candidate && candidate->respondsToAction(action) ? candidate : nullptr;
}

} // namespace

void Button::performClick()
{
    if (!m_enabled)
        return;
    if (m_cell.buttonType() != ButtonType::MomentaryPushIn)
        m_cell.setNextState();
    if (m_action.empty())
        return;
    // The sender as the action's receivers know one; kept whole while they run, whatever they do to this button.
    const MenuItem sender {m_cell.title(), m_action, {}, 0};
    const std::string action = m_action;
    if (auto target = m_target.lock()) {
        if (auto* receiver = answering(target.get(), action))
            receiver->performAction(action, sender);
        return;
    }
    for (std::shared_ptr<Responder> responder = shared_from_this(); responder; responder = responder->nextResponder()) {
        if (auto* receiver = answering(responder.get(), action)) {
            receiver->performAction(action, sender);
            return;
        }
    }
}

std::string Button::accessibilityRole() const
{
    if (m_cell.buttonType() == ButtonType::Switch)
        return kAccessibilityCheckBoxRole;
    return View::accessibilityRole();
}

} // namespace platform::appkit
