// QXBuilderAction: running an action for its view.
#include "QXBuilderAction.h"

#include "platform/Foundation/Value.h"

#include "QXEnvironmentRuntime.h"

// Sets the plain closure alone; the view closure stays empty, tests false in performWithView, and
// so leaves the call to this one.
std::shared_ptr<QXBuilderAction> QXBuilderAction::initWithBlock(Block block)
{
    auto action = std::make_shared<QXBuilderAction>();
    action->m_block = std::move(block);
    return action;
}

std::shared_ptr<QXBuilderAction> QXBuilderAction::initWithViewBlock(ViewBlock block)
{
    auto action = std::make_shared<QXBuilderAction>();
    action->m_viewBlock = std::move(block);
    return action;
}

void QXBuilderAction::performWithView(const std::shared_ptr<platform::appkit::View>& view) const
{
    // The pop sits in a destructor so that it matches the push on a normal return and on a throw
    // alike. Without the pair, code run later would still find this view on top of the stack.
    struct Pushed {
        explicit Pushed(const std::shared_ptr<platform::appkit::View>& view) { QXEnvironmentRuntime::pushView(view); }
        ~Pushed() { QXEnvironmentRuntime::popView(); }
    } pushed(view);
    // Copied: the closure may replace the action's closures, or let go of the action.
    if (auto viewBlock = m_viewBlock)
        viewBlock(view);
    else if (auto block = m_block)
        block();
}

std::shared_ptr<QXBuilderAction> QXBuilderAction::fromValue(const platform::foundation::Value* value)
{
    if (!value)
        return nullptr;
    // An object of another class gives null through the cast. The result shares ownership, so the
    // action can outlive the info it was read from.
    return std::dynamic_pointer_cast<QXBuilderAction>(value->object());
}
