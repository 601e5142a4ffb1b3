/*
 * Joins a set of theme buttons to the markup's flex layout and gives keyboard focus a way in. The
 * info sets the flex style and then has the buttons made; the layout object, made on first
 * request, later calls back with a frame to place. Focus searches the view tree afresh each time,
 * so no button is remembered.
 */
#include "TNQXThemeSwitcherView.h"

#include <deque>
#include <mutex>

#include "QXFlexStyle.h"
#include "platform/AppKit/Window.h"

void TNQXThemeSwitcherView::registerClass()
{
    static std::once_flag registered;
    std::call_once(registered, [] { QXRegisterInfoClass("TNQXThemeSwitcherView", [] { return std::make_shared<TNQXThemeSwitcherView>(); }); });
}

std::shared_ptr<MWThemeSwitcherButton> TNQXThemeSwitcherView::anchor() const
{
    // The search starts at the direct subviews; a button that cannot take the keyboard still has
    // its own subviews queued.
    std::deque<std::shared_ptr<platform::appkit::View>> queue(subviews().begin(), subviews().end());
    while (!queue.empty()) {
        std::shared_ptr<platform::appkit::View> view = queue.front();
        queue.pop_front();
        if (auto button = std::dynamic_pointer_cast<MWThemeSwitcherButton>(view); button && button->canBecomeKeyView())
            return button;
        queue.insert(queue.end(), view->subviews().begin(), view->subviews().end());
    }
    return nullptr;
}

void TNQXThemeSwitcherView::moveFirstResponderToAnchor()
{
    auto button = anchor();
    if (auto window = this->window(); button && window)
        window->makeFirstResponder(button);
}

platform::Result<void> TNQXThemeSwitcherView::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    if (info)
        if (const auto* flex = info->objectForKey("qxFlex"))
            vlFlexLayout()->setStyle(QXFlexStyle::fromValue(flex));
    // Runs with null info too, so the buttons never depend on a style being given.
    setUp();
    return {};
}

const std::shared_ptr<QXFlexLayout>& TNQXThemeSwitcherView::vlFlexLayout()
{
    if (!m_flexLayout) {
        m_flexLayout = QXFlexLayout::create();
        m_flexLayout->setOwner(this);
        m_flexLayout->setHidden(isHidden());
    }
    return m_flexLayout;
}

void TNQXThemeSwitcherView::flexLayoutPlace(QXFlexLayout&, CGRect frame, const std::optional<QXSpring>&)
{
    // Placement frames run from the superview's top left, y downwards.
    CGRect local = frame;
    if (auto above = superview()) {
        const CGRect bounds = above->bounds();
        local.origin.x += bounds.origin.x;
        // Unflipped, in bounds 300 high from 0, a frame at y 20 and 50 high lands at 300 - 20 - 50
        // = 230.
        local.origin.y = above->isFlipped() ? bounds.origin.y + frame.origin.y : CGRectGetMaxY(bounds) - frame.origin.y - frame.size.height;
    }
    setFrame(local);
}
