// platform::appkit action sending: the target or the windows' responder chains, supplemental targets included.
#include "platform/AppKit/ActionSending.h"

#include "platform/AppKit/Responder.h"
#include "platform/AppKit/Window.h"

namespace platform::appkit {

namespace {

// Finds the object that answers a named action and has it perform it. One helper asks a single
// responder and then its supplemental target, another applies that along one window's chain, and
// targetForAction() picks between an explicit target, the key window and the main window.
// sendAction() performs on whatever that search returns. tryToPerform() is a separate walk from a
// given responder that consults neither windows nor supplemental targets.
std::shared_ptr<Responder> answering(const std::shared_ptr<Responder>& responder, std::string_view action,
    const MenuItem& sender)
{
    auto* candidate = dynamic_cast<ActionResponder*>(responder.get());
    if (!candidate)
        return nullptr;
    if (candidate->respondsToAction(action))
        return responder;
    auto supplemental = candidate->supplementalTargetForAction(action, sender);
    auto* other = dynamic_cast<ActionResponder*>(supplemental.get());
    // The supplemental target must answer the action itself; it is not asked for a further target
    // of its own. A null one fails the cast and gives none.
    return other && other->respondsToAction(action) ? supplemental : nullptr;
}

std::shared_ptr<Responder> alongChainOf(const std::shared_ptr<Window>& window, std::string_view action,
    const MenuItem& sender)
{
    if (!window)
        return nullptr;
    std::shared_ptr<Responder> responder = window->firstResponder();
    for (; responder; responder = responder->nextResponder()) {
        if (auto found = answering(responder, action, sender))
            return found;
        // The window has just been asked, so the walk ends here and responders beyond it are not
        // tried.
        if (responder == window)
            return nullptr;
    }
    // Reached when there is no first responder or the chain ends before the window, so the window
    // still gets its turn.
    return answering(window, action, sender);
}

} // namespace

std::shared_ptr<Responder> targetForAction(std::string_view action, const std::shared_ptr<Responder>& target,
    const MenuItem& sender)
{
    // An explicit target is final: if it does not answer, the result is none, with no fallback to
    // its supplemental target or to the windows.
    if (target) {
        auto* candidate = dynamic_cast<ActionResponder*>(target.get());
        return candidate && candidate->respondsToAction(action) ? target : nullptr;
    }
    auto key = keyWindow();
    if (auto found = alongChainOf(key, action, sender))
        return found;
    auto main = mainWindow();
    // When one window is both key and main, its chain has already failed and is not walked again.
    return main != key ? alongChainOf(main, action, sender) : nullptr;
}

bool tryToPerform(const std::shared_ptr<Responder>& responder, std::string_view action, const MenuItem& sender)
{
    for (std::shared_ptr<Responder> candidate = responder; candidate; candidate = candidate->nextResponder()) {
        auto* answering = dynamic_cast<ActionResponder*>(candidate.get());
        if (answering && answering->respondsToAction(action)) {
            answering->performAction(action, sender);
            return true;
        }
    }
    return false;
}

bool sendAction(std::string_view action, const std::shared_ptr<Responder>& target, const MenuItem& sender)
{
    // Each receiver found here has already passed a cast to ActionResponder, which is why the
    // reference cast below does not throw.
    auto receiver = targetForAction(action, target, sender);
    if (!receiver)
        return false;
    // Held for the call: the action may let go of its receiver.
    dynamic_cast<ActionResponder&>(*receiver).performAction(action, sender);
    return true;
}

} // namespace platform::appkit
