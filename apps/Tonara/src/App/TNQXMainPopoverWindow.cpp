/*
 * Places, shows, hides and pins the main popover's window on top of QXPopover, and records how it
 * was last shown and hidden. The target rectangle has to be set before an attached show(), which
 * reads it to find the window's origin. Ordinary hiding goes through the blocking test, while
 * hideAtOnce() skips it and also unpins. A change of pinning goes through setState(), which
 * adjusts the spaces the window joins and asks the application controller for a levelling pass.
 */
#include "TNQXMainPopoverWindow.h"

#include "TNAppController.h"
#include "TNWindowLevelPolicy.h"
#include "platform/AppKit/Application.h"

TNQXMainPopoverWindow::TNQXMainPopoverWindow(Key key, CGRect contentRect) : QXPopover(key, contentRect)
{
    registerKey("level", [this] { return platform::observation::AnyValue(level()); }, nullptr, false);
}

void TNQXMainPopoverWindow::show(bool attached)
{
    m_shownAttached = attached;
    // Attached, it hangs from the middle of its target's bottom edge; one already shown stays where it is.
    if (attached && !isShown() && m_hasTarget && m_targetScreenRect) {
        const CGRect target = *m_targetScreenRect;
        const CGSize size = frame().size;
        // The origin is the bottom-left corner with y growing upwards. A target whose middle is at
        // x 420 and bottom edge at y 900 puts a 300 by 200 window at (270, 700), so its top edge
        // meets y 900.
        setFrameOrigin(CGPointMake(CGRectGetMidX(target) - size.width / 2, CGRectGetMinY(target) - size.height));
    }
    m_persistedShown = true;
    QXPopover::show();
}

bool TNQXMainPopoverWindow::isHidingBlocked() const
{
    return m_hidingBlocked || attachedSheet() || platform::appkit::Application::shared().modalWindow();
}

bool TNQXMainPopoverWindow::hideIfAllowed(bool animated)
{
    if (isHidingBlocked())
        return false;
    // The animation choice is only recorded; the window is ordered out the same way for both
    // values. The persisted state is left alone here, while hideAtOnce() clears it.
    m_lastHideAnimated = animated;
    setShown(false);
    orderOut();
    return true;
}

void TNQXMainPopoverWindow::hideAtOnce()
{
    m_lastHideAnimated = false;
    for (const auto& child : childWindows()) {
        if (auto popover = std::dynamic_pointer_cast<QXPopover>(child)) {
            popover->setShown(false);
            popover->orderOut();
        }
    }
    m_persistedShown = false;
    // Going through setState() while unpinning also drops the all-spaces behaviour and runs the
    // levelling pass, which setting the shown state alone would not do.
    if (isPinned())
        setState(kStateTornOff);
    setShown(false);
    orderOut();
}

void TNQXMainPopoverWindow::setState(int state)
{
    const bool wasPinned = isPinned();
    QXPopover::setState(state);
    // Moves between two unpinned states end here, so window behaviour and levels are touched only
    // when pinning itself changes. The old value has to be read before the base class stores the
    // new state.
    if (isPinned() == wasPinned)
        return;
    using namespace platform::appkit;
    setHidesOnDeactivate(false);
    // A pinned popover stays with the person across spaces, as a floating palette would.
    const WindowCollectionBehavior joins = kWindowCollectionBehaviorCanJoinAllSpaces | kWindowCollectionBehaviorFullScreenAuxiliary;
    setCollectionBehavior(isPinned() ? (collectionBehavior() | joins) : (collectionBehavior() & ~joins));
    (void)TNWindowLevelPolicy::shared();
    if (TNAppController* controller = TNAppController::shared())
        controller->updateWindowLevelsWithIgnoring(nullptr);
}

void TNQXMainPopoverWindow::setLevel(platform::appkit::WindowLevel level)
{
    // An unchanged level still reaches the base class but sends no notification, so observers of
    // "level" hear only of real changes.
    if (level == this->level())
        return QXPopover::setLevel(level);
    willChangeValueForKey("level");
    QXPopover::setLevel(level);
    didChangeValueForKey("level");
}

std::optional<TNGenieTarget> TNQXMainPopoverWindow::rowGenieTarget(const QXModelBase* source) const
{
    if (!source || !isShown() || !isVisible() || !m_rowTargets)
        return std::nullopt;
    // The emptiness test above guards this call, since calling an empty std::function throws.
    return m_rowTargets(source);
}
