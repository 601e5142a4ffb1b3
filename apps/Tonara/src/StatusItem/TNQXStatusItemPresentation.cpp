/*
 * Opens, moves, raises and closes one popover window in answer to presses on a menu-bar item,
 * Space changes, focus loss and pinning. Opening goes through presentAttached, reached from
 * presentMainPopover and presentFromStatusItem. Closing goes through hideMainPopover, which can
 * animate and respects pinning, or closeMainPopoverAtOnce, which does neither. The handlers share
 * m_stamps: opening and moving write times there, and focus loss and Space changes compare the
 * clock with them before closing the popover. refreshStatusItemHighlight ends many of these paths,
 * so that the item's pressed look follows the popover's state.
 */
#include "TNQXStatusItemPresentation.h"

#include <algorithm>

#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/EventSource.h"
#include "platform/AppKit/RunningApplication.h"
#include "platform/AppKit/Screen.h"
#include "platform/AppKit/Spaces.h"
#include "platform/AppKit/StatusItem.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Uptime.h"

#include "AppActivity.h"
#include "MWScreenGeometry.h"
#include "StatusItemInteraction.h"
#include "TNQXMainPopoverWindow.h"
#include "TNQXStatusItemModel.h"
#include "TNStatusItemGeometry.h"

using platform::appkit::Window;

namespace {

// Times written into m_stamps and times compared with them both come from this clock, so the
// differences are plain seconds.
double uptimeNow()
{
    return platform::dispatch::systemUptime();
}

// Null when no display's frame contains the pointer. closeMainPopoverOnOtherScreen then closes
// nothing, while activeSpaceChanged merely skips its display test.
std::shared_ptr<platform::appkit::Screen> screenHoldingPointer()
{
    const CGPoint pointer = platform::appkit::Event::mouseLocation();
    for (const auto& screen : platform::appkit::Screen::screens())
        if (CGRectContainsPoint(screen->frame(), pointer))
            return screen;
    return nullptr;
}

// A window's origin is its bottom-left corner and y grows upwards, so the height is taken off: top
// left (100, 900) with a height of 300 gives origin (100, 600).
void moveTopLeft(Window& window, CGPoint topLeft)
{
    window.setFrameOrigin(CGPointMake(topLeft.x, topLeft.y - window.frame().size.height));
}

// Ordered front on the Space the user is on without joining every Space: the behaviour comes back after this event.
void orderFrontOnActiveSpace(const std::shared_ptr<Window>& window)
{
    const platform::appkit::WindowCollectionBehavior kept = window->collectionBehavior();
    // AppKit treats these two behaviours as mutually exclusive, so the join bit is cleared in the
    // same step that sets the move bit.
    window->setCollectionBehavior((kept & ~platform::appkit::kWindowCollectionBehaviorCanJoinAllSpaces)
        | platform::appkit::kWindowCollectionBehaviorMoveToActiveSpace);
    // A hidden window stays hidden here; for it just the behaviour changes for a moment.
    if (window->isVisible())
        window->orderFrontRegardless();
    // The restore waits for a later turn of the main queue, so the ordering above happens under
    // the temporary behaviour. The window is held weakly and may be gone by then.
    platform::dispatch::Queue::main()->async([weak = std::weak_ptr<Window>(window), kept] {
        if (auto restored = weak.lock())
            restored->setCollectionBehavior(kept);
    });
}

} // namespace

std::shared_ptr<TNQXStatusItemPresentation> TNQXStatusItemPresentation::create(std::shared_ptr<StatusItemInteraction> interaction,
    std::shared_ptr<TNQXStatusItemModel> model, std::shared_ptr<TNQXMainPopoverWindow> popover, Application application)
{
    return std::make_shared<TNQXStatusItemPresentation>(PassKey(), std::move(interaction), std::move(model), std::move(popover),
        std::move(application));
}

TNQXStatusItemPresentation::TNQXStatusItemPresentation(PassKey, std::shared_ptr<StatusItemInteraction> interaction,
    std::shared_ptr<TNQXStatusItemModel> model, std::shared_ptr<TNQXMainPopoverWindow> popover, Application application)
    : m_interaction(std::move(interaction))
    , m_model(std::move(model))
    , m_popover(std::move(popover))
    , m_application(std::move(application))
{
}

TNQXStatusItemPresentation::~TNQXStatusItemPresentation()
{
    // The monitor's handler holds the presentation weakly, so it cannot keep this object alive,
    // but it would stay registered after the object is gone unless removed here.
    if (m_pinnedMouseMonitor)
        platform::appkit::Event::removeMonitor(m_pinnedMouseMonitor);
}

bool TNQXStatusItemPresentation::isPopoverUp() const
{
    // The opacity test makes a fading popover count as not up. At alpha 0.4, toggleMainPopover
    // without a session presents it again instead of hiding it.
    return m_popover->isShown() && m_popover->isVisible() && m_popover->alphaValue() >= 1;
}

bool TNQXStatusItemPresentation::hiddenByOrganiser() const
{
    return isHiddenByBartender(*m_interaction->statusItem());
}

void TNQXStatusItemPresentation::refreshStatusItemHighlight()
{
    const TNQXMainPopoverState& state = m_popover->mainState();
    // A pinned popover leaves the item unpressed even while it is shown.
    m_interaction->setIsHighlighted(state.isShown() && !state.isPinned());
}

void TNQXStatusItemPresentation::closeMainPopoverAtOnce()
{
    // canHide can refuse the close, and then nothing changes. Pinning is not checked here, so
    // callers that must spare a pinned popover test for it themselves, as activeSpaceChanged and
    // alternateSessionBegan do.
    if (!m_popover->isShown() || !m_popover->canHide())
        return;
    m_popover->setAnimatesHide(false);
    m_popover->hideAttachedPopovers();
    m_popover->mainState().setShown(false);
    if (m_popover->isPinned())
        m_popover->setState(TNQXMainPopoverWindow::kStateTornOff);
    m_popover->setShown(false);
}

void TNQXStatusItemPresentation::hideMainPopover(bool animated)
{
    // The pin is read from both the shared state and the window, and either one is enough to keep
    // the popover open.
    if (!m_popover->mainState().isPinned() && !m_popover->isPinned() && m_popover->canHide()) {
        if (m_application.ensureMainPopoverController)
            m_application.ensureMainPopoverController();
        m_popover->hideIfAllowed(animated);
    }
    // Runs even when the popover stayed open, so the item's look is brought back in line after a
    // refused hide.
    refreshStatusItemHighlight();
}

// Returns true only when the popover really changed display. It must already be up, unpinned, and
// the item not hidden by an organiser; a popover already on the item's display is left alone and
// gives false.
bool TNQXStatusItemPresentation::moveMainPopoverToStatusItemScreen()
{
    if (!isPopoverUp() || m_popover->isPinned() || m_popover->mainState().isPinned() || hiddenByOrganiser())
        return false;
    const auto button = m_interaction->statusItem()->button();
    const std::shared_ptr<Window> buttonWindow = button ? button->window() : nullptr;
    const auto buttonScreen = buttonWindow ? buttonWindow->screen() : nullptr;
    const auto popoverScreen = m_popover->screen();
    if (!buttonScreen || !popoverScreen || buttonScreen == popoverScreen)
        return false;
    // Stamped before the move, so a Space change that arrives within the next second raises the
    // popover instead of closing it.
    m_stamps.lastPlacementTime = uptimeNow();
    // A null view means window coordinates, which the next step turns into screen coordinates.
    const CGRect inWindow = button->convertRectToView(button->bounds(), nullptr);
    // The target has no height, so it is just the button's lower edge: a button at (1200, 0) sized
    // 30 by 24 gives a rectangle at (1200, 0) sized 30 by 0 before conversion.
    m_popover->setTargetScreenRect(buttonWindow->convertRectToScreen(CGRectMake(CGRectGetMinX(inWindow), CGRectGetMinY(inWindow), inWindow.size.width, 0)));
    // Its frame again, so that it lands under the new target.
    if (m_popover->isShown())
        m_popover->setFrame(m_popover->frameForContentSizeWithSize(m_popover->contentBodySize()), false);
    m_popover->orderFrontRegardless();
    return true;
}

// Returns true when it closed a popover standing on a display other than the pointer's.
// toggleMainPopover then ends the session and does not present, so that press only closes. A
// pinned popover is closed here too.
bool TNQXStatusItemPresentation::closeMainPopoverOnOtherScreen()
{
    const auto pointerScreen = screenHoldingPointer();
    if (!pointerScreen)
        return false;
    const auto popoverScreen = m_popover->screen();
    if (!m_popover->isShown() || !popoverScreen || popoverScreen == pointerScreen)
        return false;
    // Closed where it was, then parked out of sight on the display the user is working on.
    m_popover->setAlphaValue(0);
    moveTopLeft(*m_popover, MWTopLeftOfRect(pointerScreen->frame()));
    m_popover->setAnimatesHide(false);
    closeMainPopoverAtOnce();
    return true;
}

void TNQXStatusItemPresentation::bringWindowsForward(bool lookAtMe)
{
    if (lookAtMe) {
        m_popover->makeKeyWindow();
        m_popover->vlLookAtMe();
    }
    // Without the callback the list is empty and only the popover is raised. AppKit gives the
    // frontmost window the lowest index, so windows at 0, 2 and 5 are raised as 5, 2, 0.
    std::vector<std::shared_ptr<Window>> windows = m_application.markedWindows ? m_application.markedWindows() : std::vector<std::shared_ptr<Window>> {};
    // Back to front, so that ordering them in this sequence keeps their stacking.
    std::stable_sort(windows.begin(), windows.end(), [](const auto& a, const auto& b) { return a->orderedIndex() > b->orderedIndex(); });
    for (const auto& window : windows)
        if (window && window != std::static_pointer_cast<Window>(m_popover) && window->isVisible())
            orderFrontOnActiveSpace(window);
    // The popover is ordered last so that it ends up above the application's other windows.
    orderFrontOnActiveSpace(m_popover);
    moveTopLeft(*m_popover, MWTopLeftOfRect(ensureFrameOnscreen(m_popover->frame())));
}

void TNQXStatusItemPresentation::endFirstLaunchHighlight()
{
    m_model->setFirstLaunchHighlightPresented(false);
}

void TNQXStatusItemPresentation::dismissNotifications()
{
    if (m_application.dismissAllNotifications)
        m_application.dismissAllNotifications();
}

void TNQXStatusItemPresentation::raiseHideGuard(double now)
{
    // The maximum means a call can lengthen the guard but not shorten it: raised at 10.0 it ends
    // at 10.35, and raised again at 10.1 it ends at 10.45.
    m_stamps.hideGuardUntil = std::max(m_stamps.hideGuardUntil, now + kHideGuardSeconds);
}

void TNQXStatusItemPresentation::activateApplication()
{
    // Set by hand because the system's activation may complete later, and observers of appActive
    // should not wait for it.
    AppActivity::shared()->appActive.set(true);
    platform::appkit::Application::shared().activateIgnoringOtherApps(true);
    (void)platform::appkit::RunningApplication::current().activate(platform::appkit::kApplicationActivateAllWindows);
}

// Needs a button: both callers check for one first, and it is dereferenced without a further test.
void TNQXStatusItemPresentation::presentAttached(bool raiseGuardTwice)
{
    const auto button = m_interaction->statusItem()->button();
    endFirstLaunchHighlight();
    dismissNotifications();
    if (raiseGuardTwice)
        raiseHideGuard(uptimeNow());
    const CGRect inWindow = button->convertRectToView(button->bounds(), nullptr);
    // After a successful move the popover is still up, so the attach step below is skipped.
    const bool moved = moveMainPopoverToStatusItemScreen();
    // Worked out before attaching, so a popover opened by this very call does not count as already
    // shown. With the last placement at 100.0, a press at 100.6 plays no attention animation,
    // while one at 101.0 can.
    const bool lookAtMe = !moved && uptimeNow() - m_stamps.lastPlacementTime >= kPlacementWindowSeconds && m_popover->isShown()
        && platform::appkit::isOnActiveSpace(*m_popover);
    // Set directly because the popover may not be shown yet; the refresh at the end replaces it
    // with what the state says.
    m_interaction->setIsHighlighted(true);
    AppActivity::shared()->holdActivation(m_popover);
    if (!isPopoverUp()) {
        const bool hidden = hiddenByOrganiser();
        // When an organiser hides the item there is no button to hang from, so the popover opens
        // torn off, with no view to attach to.
        m_popover->setState(hidden ? TNQXMainPopoverWindow::kStateTornOff : TNQXMainPopoverWindow::kStateAttached);
        m_popover->attachToRect(hidden ? nullptr : std::static_pointer_cast<platform::appkit::View>(button),
            CGRectMake(CGRectGetMinX(inWindow), CGRectGetMinY(inWindow), inWindow.size.width, 0));
    }
    if (m_application.applyWindowLevel)
        m_application.applyWindowLevel(*m_popover);
    activateApplication();
    m_popover->makeKeyWindow();
    bringWindowsForward(lookAtMe);
    refreshStatusItemHighlight();
}

// Does nothing during an alternate session. While the interface is locked it raises the
// application's marked windows and ends the session instead of opening the popover.
void TNQXStatusItemPresentation::presentMainPopover()
{
    if (m_interaction->hasActiveAlternateSession())
        return;
    if (m_application.userInterfaceLocked && m_application.userInterfaceLocked()) {
        if (m_application.markedWindows)
            for (const auto& window : m_application.markedWindows())
                window->orderFrontRegardless();
        m_interaction->cancelExpandedSessionWithAnimated(true);
        return;
    }
    raiseHideGuard(uptimeNow());
    if (m_interaction->statusItem()->button())
        presentAttached(true);
    refreshStatusItemHighlight();
}

void TNQXStatusItemPresentation::toggleMainPopover(bool endsFirstLaunchHighlight)
{
    if (endsFirstLaunchHighlight)
        endFirstLaunchHighlight();
    if (!closeMainPopoverOnOtherScreen()) {
        if (m_interaction->hasActiveExpandedSession()) {
            // Ending the session closes the popover, through the session's end.
            m_popover->setAnimatesHide(true);
        } else {
            // Only a popover that is fully up and unpinned is hidden; a closed, fading or pinned
            // one is presented.
            if (isPopoverUp() && !m_popover->isPinned())
                hideMainPopover(true);
            else
                presentMainPopover();
            return;
        }
    }
    // Reached after a close on another display or with a session active; the hide and present
    // branch has already returned.
    m_interaction->cancelExpandedSessionWithAnimated(true);
}

void TNQXStatusItemPresentation::hotKeyPressed()
{
    // Chosen before toggling, while isShown still describes the state being left.
    const std::string words = m_popover->isShown() ? "Hide Tonara" : "Show Tonara";
    platform::appkit::postAccessibilityNotification(platform::appkit::AccessibilityElement::window(m_popover),
        platform::appkit::kAccessibilityAnnouncementRequestedNotification, {{platform::appkit::kAccessibilityAnnouncementKey, words}});
    toggleMainPopover(false);
}

bool TNQXStatusItemPresentation::pointerOnButtonScreen() const
{
    const auto button = m_interaction->statusItem()->button();
    const std::shared_ptr<Window> window = button ? button->window() : nullptr;
    const auto screen = window ? window->screen() : nullptr;
    return screen && CGRectContainsPoint(screen->frame(), platform::appkit::Event::mouseLocation());
}

void TNQXStatusItemPresentation::expandedSessionEnded(bool animated)
{
    // The pointer test comes first because the move has side effects: the popover follows only
    // when the pointer is on the display holding the item's button.
    if (pointerOnButtonScreen() && moveMainPopoverToStatusItemScreen()) {
        refreshStatusItemHighlight();
        // The session is made again on the new display, and the item stays pressed.
        platform::dispatch::Queue::main()->after(std::chrono::milliseconds(150), [weak = weak_from_this()] {
            auto self = weak.lock();
            // Checked again after the delay, since within 150 ms the popover may have been closed
            // or pinned, or another session may have begun.
            if (self && self->m_popover->isShown() && !self->m_popover->isPinned() && !self->m_interaction->hasActiveExpandedSession())
                self->m_interaction->requestExpandedSession();
        });
        return;
    }
    using platform::appkit::EventSource, platform::appkit::EventType;
    // The smaller value belongs to the latest press of either button: left 4.0 s ago and right 0.2
    // s ago gives 0.2, which is under the 0.5 s limit.
    const double sincePress = std::min(EventSource::secondsSinceLastEventType(EventType::LeftMouseDown),
        EventSource::secondsSinceLastEventType(EventType::RightMouseDown));
    if (sincePress < kOtherItemPressSeconds && !m_interaction->containsMouse() && StatusItemInteraction::anyStatusItemContainsMouse()) {
        refreshStatusItemHighlight();
        return;
    }
    hideMainPopover(animated);
}

// The result tells the interaction whether the click was used up by moving the popover. The
// popover is already up at that point, so presentAttached is not needed.
bool TNQXStatusItemPresentation::repeatPrimaryClick()
{
    if (!moveMainPopoverToStatusItemScreen())
        return false;
    raiseHideGuard(uptimeNow());
    activateApplication();
    m_popover->makeKeyWindow();
    refreshStatusItemHighlight();
    return true;
}

void TNQXStatusItemPresentation::presentFromStatusItem()
{
    if (m_interaction->statusItem()->button())
        presentAttached(true);
    // Stamped after presenting, so the attention test inside presentAttached still compares with
    // the previous placement.
    m_stamps.lastPlacementTime = uptimeNow();
    if (m_interaction->usesSystemExpandedSessions() && !m_interaction->hasActiveExpandedSession())
        m_interaction->requestExpandedSession();
}

void TNQXStatusItemPresentation::activeSpaceChanged()
{
    if (m_popover->isPinned() || !m_popover->isVisible() || platform::appkit::isOnActiveSpace(*m_popover))
        return;
    // A popover on a different display from the pointer is left as it is. With no display under
    // the pointer, the time test below decides.
    if (const auto pointerScreen = screenHoldingPointer()) {
        const auto popoverScreen = m_popover->screen();
        if (!popoverScreen || popoverScreen != pointerScreen)
            return;
    }
    if (uptimeNow() - m_stamps.lastPlacementTime < kPlacementWindowSeconds)
        m_popover->orderFrontRegardless();
    else
        closeMainPopoverAtOnce();
}

void TNQXStatusItemPresentation::applicationActivityChanged(bool active)
{
    // With the system's sessions the session ends by itself when the application loses focus.
    if (active || StatusItemInteraction::apiPresent())
        return;
    // With the guard ending at 20.35, focus lost at 20.2 leaves the popover open. The guard covers
    // brief focus changes while it is being presented.
    if (uptimeNow() > m_stamps.hideGuardUntil && isPopoverUp()) {
        hideMainPopover(true);
        // The hide can be refused, so the session is ended only once the popover is no longer
        // shown.
        if (!m_popover->isShown())
            m_interaction->cancelExpandedSessionWithAnimated(true);
    }
}

void TNQXStatusItemPresentation::alternateSessionBegan()
{
    if (m_application.deviceUIDidShow)
        m_application.deviceUIDidShow();
    endFirstLaunchHighlight();
    dismissNotifications();
    if (!m_popover->isPinned() && m_popover->isShown()) {
        // The main popover makes way without a fade; a pinned one stays beside the alternate menu.
        m_popover->setAnimatesHide(false);
        closeMainPopoverAtOnce();
    }
}

void TNQXStatusItemPresentation::alternateSessionEnded()
{
    if (m_application.deviceUIDidHide)
        m_application.deviceUIDidHide();
    refreshStatusItemHighlight();
}

void TNQXStatusItemPresentation::popoverShownChanged(bool shown)
{
    if (shown)
        dismissNotifications();
    refreshStatusItemHighlight();
    // Ends the session with the popover's own animation setting, so an immediate close is not
    // followed by an animated end.
    if (!shown)
        m_interaction->cancelExpandedSessionWithAnimated(m_popover->animatesHide());
}

void TNQXStatusItemPresentation::popoverPinnedChanged(bool pinned)
{
    if (pinned) {
        // A pinned popover no longer belongs to a press on the item.
        m_interaction->cancelExpandedSessionWithAnimated(true);
        // A repeated pinned value must not add a second monitor, because only the one stored here
        // is removed later.
        if (!m_pinnedMouseMonitor) {
            m_pinnedMouseMonitor = platform::appkit::Event::addGlobalMonitorForEventsMatchingMask(
                platform::appkit::kEventMaskLeftMouseDown | platform::appkit::kEventMaskRightMouseDown,
                [weak = weak_from_this()](const platform::appkit::Event&) {
                    auto self = weak.lock();
                    // Re-levelling pauses while the settings mode flag is above zero; without that
                    // callback it always goes ahead.
                    if (!self || (self->m_application.settingsModeFlag && self->m_application.settingsModeFlag() > 0))
                        return;
                    if (self->m_application.updateWindowLevels)
                        self->m_application.updateWindowLevels();
                });
        }
    } else if (m_pinnedMouseMonitor) {
        platform::appkit::Event::removeMonitor(m_pinnedMouseMonitor);
        // Cleared so that the next pin installs a monitor again.
        m_pinnedMouseMonitor.reset();
    }
    refreshStatusItemHighlight();
}
