// QXMarkupAppearDrivers: the appear and disappear checks and their installers.
#include "QXMarkupAppearDrivers.h"

#include "platform/AppKit/View.h"
#include "platform/Dispatch/Queue.h"

#include "QXBuilderAction.h"
#include "QXInfo.h"

using platform::appkit::View;

// Runs a markup action when a view enters a window and another when it leaves one. Each driver is
// told of hierarchy changes and compares the view's window with its own flag, so repeated notices
// without a real transition run nothing. The appear action waits for a later main-queue turn,
// while the disappear action runs within the notice.
std::shared_ptr<QXMarkupOnAppearDriver> QXMarkupOnAppearDriver::driverFor(const View& view)
{
    return std::static_pointer_cast<QXMarkupOnAppearDriver>(QXMarkupDriverOf(view, QXMarkupDriverKind::OnAppear));
}

void QXMarkupOnAppearDriver::attachIfNeededTo(View& view, const QXInfo& info)
{
    auto action = QXBuilderAction::fromValue(info.objectForKey("qxOnAppear"));
    if (!action)
        return;
    auto driver = driverFor(view);
    if (!driver) {
        driver = std::make_shared<QXMarkupOnAppearDriver>();
        QXMarkupAttachDriver(view, QXMarkupDriverKind::OnAppear, driver);
    }
    driver->m_view = view.weak_from_this();
    driver->m_action = std::move(action);
    // Covers a view that is already in a window when the driver is attached.
    driver->hierarchyChanged();
}

void QXMarkupOnAppearDriver::hierarchyChanged()
{
    auto view = m_view.lock();
    if (!view)
        return;
    if (!view->window()) {
        m_isAppeared = false;
        return;
    }
    if (m_isAppeared || !m_action)
        return;
    // Set before queueing, so a second notice ahead of that turn does not queue the action twice.
    m_isAppeared = true;
    // Never inside the window move itself: the tree may still be changing.
    platform::dispatch::Queue::main()->async(
        [weak = weak_from_this(), weakView = std::weak_ptr<View>(view), action = m_action] {
            auto view = weakView.lock();
            if (view && view->window()) {
                action->performWithView(view);
                return;
            }
            // The view left or died before the turn came, so the flag is cleared and a later entry
            // can run the action.
            if (auto driver = weak.lock())
                driver->m_isAppeared = false;
        });
}

std::shared_ptr<QXMarkupOnDisappearDriver> QXMarkupOnDisappearDriver::driverFor(const View& view)
{
    return std::static_pointer_cast<QXMarkupOnDisappearDriver>(QXMarkupDriverOf(view, QXMarkupDriverKind::OnDisappear));
}

void QXMarkupOnDisappearDriver::attachIfNeededTo(View& view, const QXInfo& info)
{
    auto action = QXBuilderAction::fromValue(info.objectForKey("qxOnDisappear"));
    if (!action)
        return;
    auto driver = driverFor(view);
    if (!driver) {
        driver = std::make_shared<QXMarkupOnDisappearDriver>();
        QXMarkupAttachDriver(view, QXMarkupDriverKind::OnDisappear, driver);
    }
    driver->m_view = view.weak_from_this();
    driver->m_action = std::move(action);
    // Records a view already in a window, so that its first departure counts.
    driver->hierarchyChanged();
}

void QXMarkupOnDisappearDriver::hierarchyChanged()
{
    auto view = m_view.lock();
    if (!view)
        return;
    if (view->window()) {
        m_isAppeared = true;
        return;
    }
    // A view that has not been seen in a window has nothing to leave, so attaching outside one
    // runs no action.
    if (!m_isAppeared)
        return;
    // Cleared before the action, so a notice raised from within it stops at the check above.
    m_isAppeared = false;
    if (m_action)
        m_action->performWithView(view);
}
