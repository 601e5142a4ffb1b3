/*
 * Turns presses on a status item, the platform's expanded-session callbacks and mouse events
 * elsewhere into begin and end calls for the item's owner. A session is primary or, for a right or
 * Control click, alternate. Where the platform's session interface is present and the owner's
 * callbacks suit it, the platform opens and closes primary sessions; otherwise a flag in the
 * object stands for one. Both ways share the code that runs the begin callback and shows the menu.
 * State changes are followed by updateHighlight(), which also takes or gives back this item's hold
 * on the shared menu-tracking count.
 */
#include "StatusItemInteraction.h"

#include <unistd.h>

#include <algorithm>

#include "platform/AppKit/Application.h"
#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuPopUp.h"
#include "platform/AppKit/RunningApplication.h"
#include "platform/AppKit/Screen.h"
#include "platform/AppKit/StatusItem.h"
#include "platform/AppKit/StatusItemExpandedInterface.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Seconds.h"
#include "platform/System/OperatingSystemVersion.h"
#include "platform/System/WindowList.h"

#include "StatusButtonMenuTracking.h"
#include "TNMenuDelegate.h"
#include "AppActivity.h"
#include "StatusItemExpandedInterfaceController.h"
#include "TNStatusBarButton.h"

using namespace platform::appkit;

namespace {

// Every live interaction, oldest first. Main thread; never destroyed.
std::vector<std::weak_ptr<StatusItemInteraction>>& registry()
{
    static auto* interactions = new std::vector<std::weak_ptr<StatusItemInteraction>>();
    return *interactions;
}

// Expired entries are dropped first, so the pointers returned are not null. The caller gets a list
// of its own with strong references: a callback run while walking it may create or release
// interactions without changing the walk.
std::vector<std::shared_ptr<StatusItemInteraction>> liveInteractions()
{
    std::erase_if(registry(), [](const auto& weak) { return weak.expired(); });
    std::vector<std::shared_ptr<StatusItemInteraction>> live;
    for (const auto& weak : registry())
        live.push_back(weak.lock());
    return live;
}

bool isRightOrControl(const Event& event)
{
    return event.type == EventType::RightMouseDown || event.type == EventType::RightMouseUp
        || (event.modifierFlags & kEventModifierFlagControl);
}

bool commandHeld(const Event& event)
{
    return event.modifierFlags & kEventModifierFlagCommand;
}

void activateThisApplication()
{
    auto& activity = *AppActivity::shared();
    activity.cancelDeferredLookWork();
    // Recorded before the activation calls, so code that runs because of them already finds the
    // application marked active.
    activity.appActive = true;
    Application::shared().activateIgnoringOtherApps(true);
    RunningApplication::current().activate(kApplicationActivateAllWindows);
}

std::shared_ptr<Screen> screenContaining(CGPoint point)
{
    for (const auto& screen : Screen::screens()) {
        const CGRect frame = screen->frame();
        // All four edges count, unlike CGRectContainsPoint, which leaves out the far ones. On a
        // screen reaching from 0 to 1080, a pointer at y 1080 is still on it. A point on an edge
        // two screens share goes to the first in the list.
        if (point.x >= CGRectGetMinX(frame) && point.x <= CGRectGetMaxX(frame) && point.y >= CGRectGetMinY(frame)
            && point.y <= CGRectGetMaxY(frame))
            return screen;
    }
    return nullptr;
}

} // namespace

std::shared_ptr<StatusItemInteraction> StatusItemInteraction::create(std::shared_ptr<StatusItem> statusItem)
{
    auto interaction = std::make_shared<StatusItemInteraction>(PassKey(), std::move(statusItem));
    // The closures hold the interaction weakly. Its destructor is what removes the monitors, so a
    // strong reference inside them would keep it from ever running.
    std::weak_ptr<StatusItemInteraction> weak = interaction;
    registry().push_back(weak);
    interaction->m_expandedInterfaceController->didBegin = [weak] {
        if (auto self = weak.lock())
            self->expandedSessionDidBegin();
    };
    interaction->m_expandedInterfaceController->didEnd = [weak](bool animated) {
        if (auto self = weak.lock())
            self->expandedSessionDidEnd(animated);
    };
    // Needs weak_from_this(), so it runs here and not in the constructor.
    interaction->configureButton();
    interaction->m_localMonitor = Event::addLocalMonitorForEventsMatchingMask(kEventMaskLeftMouseDragged,
        [weak](const Event& event) -> std::optional<Event> {
            if (auto self = weak.lock())
                self->handleLocalDrag(event);
            // Handing the event back lets the drag go on to its normal receiver; returning nothing
            // would swallow it.
            return event;
        });
    interaction->m_globalMonitor = Event::addGlobalMonitorForEventsMatchingMask(
        kEventMaskLeftMouseDown | kEventMaskRightMouseDown, [weak](const Event& event) {
            if (auto self = weak.lock())
                self->handleGlobalMouseDown(event);
        });
    return interaction;
}

StatusItemInteraction::StatusItemInteraction(PassKey, std::shared_ptr<StatusItem> statusItem)
    : m_statusItem(std::move(statusItem)),
      m_expandedInterfaceController(std::make_shared<StatusItemExpandedInterfaceController>())
{
}

StatusItemInteraction::~StatusItemInteraction()
{
    Event::removeMonitor(m_localMonitor);
    Event::removeMonitor(m_globalMonitor);
    if (apiPresent())
        m_statusItem->setExpandedInterfaceDelegate({});
    // The button's target is weak, and this object's own reference has expired by now. A target
    // that still resolves was set by someone else and is left in place.
    if (auto button = this->button(); button && !button->target()) {
        // The target was this interaction, already out of reach while it goes.
        button->setTarget({});
        button->setAction(nullptr);
    }
    // Gives back a hold still taken, so the shared count can fall to 0 after this item is gone.
    setStatusBarLocked(false);
}

bool StatusItemInteraction::apiPresent()
{
    return platform::system::OperatingSystemVersion::isAtLeast(27) && StatusItemExpandedInterface::isPresent();
}

std::shared_ptr<StatusBarButton> StatusItemInteraction::button() const
{
    return m_statusItem->button();
}

bool StatusItemInteraction::systemSessionOpen() const
{
    return apiPresent() && m_statusItem->expandedInterfaceSession() != nullptr;
}

// A begin callback is required, together with an ended callback or a menu. Begin and menu give
// system sessions; begin alone gives a simple action item; a menu alone gives neither, and its
// press goes through activatePrimary().
bool StatusItemInteraction::usesSystemExpandedSessions() const
{
    return apiPresent() && m_onExpandedSessionBegin && (m_onExpandedSessionEnded || m_menu);
}

bool StatusItemInteraction::isSimpleActionItem() const
{
    return apiPresent() && m_onExpandedSessionBegin && !m_onExpandedSessionEnded && !m_menu;
}

bool StatusItemInteraction::hasActiveExpandedSession() const
{
    return systemSessionOpen() || m_syntheticExpandedSessionActive;
}

// Which callbacks are set decides the button's event mask and whether the delegate is installed,
// so this setter and those for the ended callback and the menu configure the button again.
void StatusItemInteraction::setOnExpandedSessionBegin(Callback callback)
{
    m_onExpandedSessionBegin = std::move(callback);
    configureButton();
}

void StatusItemInteraction::setOnExpandedSessionEnded(EndCallback callback)
{
    m_onExpandedSessionEnded = std::move(callback);
    configureButton();
}

void StatusItemInteraction::setAlternateMenu(MenuProvider menu)
{
    // Copied here because the provider is moved into the status item below. The alternate menu has
    // no part in choosing between system and synthetic sessions, so the button needs no new
    // configuration.
    m_alternateMenu = menu;
    if (m_statusItem)
        m_statusItem->setTrayMenuProvider(std::move(menu));
}

void StatusItemInteraction::setMenu(MenuProvider menu)
{
    m_menu = std::move(menu);
    configureButton();
}

// This is how an owner says that it is showing something. beginPrimarySession() reads the flag
// after the begin callback and, when there is no menu, closes the session at once if it is still
// false.
void StatusItemInteraction::setIsHighlighted(bool highlighted)
{
    m_isHighlighted = highlighted;
    updateHighlight(false);
}

std::optional<std::string> StatusItemInteraction::toolTip() const
{
    auto button = this->button();
    return button ? button->toolTip() : std::nullopt;
}

void StatusItemInteraction::setToolTip(std::optional<std::string> toolTip)
{
    if (auto button = this->button())
        button->setToolTip(std::move(toolTip));
}

std::shared_ptr<View> StatusItemInteraction::anchorView() const
{
    return button();
}

void StatusItemInteraction::configureButton()
{
    auto button = this->button();
    if (button) {
        std::weak_ptr<StatusItemInteraction> weak = weak_from_this();
        button->setTarget(weak);
        button->setAction([weak](StatusBarButton&) {
            if (auto self = weak.lock())
                self->handleButtonAction();
        });
        button->sendActionOn(apiPresent() && usesSystemExpandedSessions() ? kSystemSessionMask : kPressMask);
    }
    const bool wanted = usesSystemExpandedSessions();
    // The delegate is set only when the answer changes. activateAlternate() takes the delegate
    // away and clears this flag, so that the next call here puts it back.
    if (wanted != m_appKitDelegateInstalled) {
        m_appKitDelegateInstalled = wanted;
        if (apiPresent())
            m_statusItem->setExpandedInterfaceDelegate(wanted ? m_expandedInterfaceController : nullptr);
    }
}

void StatusItemInteraction::handleButtonAction()
{
    const std::optional<Event> event = Application::shared().currentEvent();
    // No current event means the press came from code, and it counts as a primary press.
    if (!event) {
        activatePrimary(nullptr);
        return;
    }
    // Command with a drag moves items within the bar, so a Command press opens nothing.
    if (commandHeld(*event))
        return;
    switch (event->type) {
    case EventType::LeftMouseDragged:
    case EventType::RightMouseDragged:
    case EventType::OtherMouseDragged:
        return;
    case EventType::LeftMouseDown:
    case EventType::LeftMouseUp:
    case EventType::RightMouseDown:
    case EventType::RightMouseUp:
    case EventType::OtherMouseDown:
    case EventType::OtherMouseUp:
        break;
    // Other event types, such as a key press, activate without passing the event, so the
    // repeat-click callback is not asked.
    default:
        activatePrimary(nullptr);
        return;
    }
    if (isRightOrControl(*event)) {
        if (apiPresent() && usesSystemExpandedSessions()) {
            m_pendingTriggeringEvent.reset();
            // expandedSessionDidBegin() sets this flag when the same right or Control press
            // reached it first. It is used up here, so the next such press is judged afresh.
            if (m_appKitAlternateSessionBegan) {
                // The platform's session has begun the alternate session already.
                m_appKitAlternateSessionBegan = false;
                return;
            }
        }
        activateAlternate();
        return;
    }
    if (apiPresent()) {
        if (isSimpleActionItem()) {
            if (m_onExpandedSessionBegin)
                m_onExpandedSessionBegin();
            return;
        }
        if (usesSystemExpandedSessions())
            return;   // The press began a system session through the button.
        // Reached when the interface is present but the callbacks fit neither case, for example a
        // menu without a begin callback. The session is then a synthetic one.
        activatePrimary(&*event);
        return;
    }
    activateThisApplication();
    activatePrimary(&*event);
    updateHighlight(false);
}

void StatusItemInteraction::activatePrimary(const Event* event)
{
    // The callbacks and the menu below can lead to another press before this one is finished; that
    // press is dropped.
    if (m_isHandlingPrimaryClick)
        return;
    // A callback may release the last outside reference. The guard is declared after this pointer
    // and so destroyed before it, which means the flag it clears still exists.
    auto keep = shared_from_this();
    m_isHandlingPrimaryClick = true;
    struct Guard {
        bool& flag;
        ~Guard() { flag = false; }
    } guard{m_isHandlingPrimaryClick};

    // On a press while something is open, the owner is asked first. If its callback returns true
    // it has dealt with the press, and the session stays as it is.
    if (event && (hasActiveExpandedSession() || m_isHighlighted) && m_onRepeatPrimaryClick && m_onRepeatPrimaryClick()) {
        updateHighlight(false);
        return;
    }
    // A second press closes what the first one opened. A system session is only cancelled here;
    // its owner hears of the end through expandedSessionDidEnd().
    if (m_syntheticExpandedSessionActive || systemSessionOpen()) {
        if (m_hasActiveAlternateSession)
            return;
        if (systemSessionOpen()) {
            cancelSystemSession();
            return;
        }
        m_syntheticExpandedSessionActive = false;
        if (!m_endingExpandedSessionForWindowDrag && m_onExpandedSessionEnded)
            m_onExpandedSessionEnded(true);
        m_endingExpandedSessionForWindowDrag = false;
        updateHighlight(false);
        return;
    }
    // Highlighted without a session means the owner lit the item itself. It is told to close, and
    // the highlight stays until it calls setIsHighlighted(false).
    if (m_isHighlighted) {
        if (m_onExpandedSessionEnded)
            m_onExpandedSessionEnded(true);
        return;
    }
    // Set before the begin callback, so an owner that ends the session from within that callback
    // finds one to end.
    m_syntheticExpandedSessionActive = true;
    beginPrimarySession();
    updateHighlight(false);
}

void StatusItemInteraction::beginPrimarySession()
{
    if (m_onExpandedSessionBegin)
        m_onExpandedSessionBegin();
    if (m_menu) {
        m_isHighlighted = true;
        updateHighlight(false);
        presentMenu(m_menu());
        // The session has to end before the clean-up, because finishMenuPresentation() keeps the
        // item lit while one is active. If a cancelled system session is still open at that point,
        // expandedSessionDidEnd() does the clean-up later.
        endPrimarySession(false);
        finishMenuPresentation();
    } else if (!m_isHighlighted) {
        // The owner showed nothing: the press was an action, not a session.
        endPrimarySession(false);
    }
    reclaimActivation();
}

void StatusItemInteraction::endPrimarySession(bool animated)
{
    // For a system session the animated value is not passed on; the owner receives the one the
    // platform reports with the end.
    if (systemSessionOpen()) {
        cancelSystemSession();
        return;
    }
    if (!m_syntheticExpandedSessionActive)
        return;
    // Cleared before the callback, so a callback that calls back into this method stops at the
    // check above and the owner is not told twice.
    m_syntheticExpandedSessionActive = false;
    // A session ended by a window drag skips the owner's callback once; the flag is cleared right
    // after.
    if (!m_endingExpandedSessionForWindowDrag && m_onExpandedSessionEnded)
        m_onExpandedSessionEnded(animated);
    m_endingExpandedSessionForWindowDrag = false;
    updateHighlight(false);
}

void StatusItemInteraction::cancelSystemSession()
{
    if (auto session = m_statusItem->expandedInterfaceSession(); session && session->respondsToCancel())
        session->cancel();
}

void StatusItemInteraction::requestExpandedSession()
{
    if (!usesSystemExpandedSessions() || hasActiveExpandedSession())
        return;
    if (StatusItemExpandedInterface::respondsToRequest())
        m_statusItem->requestExpandedInterfaceSession();
}

void StatusItemInteraction::cancelExpandedSessionWithAnimated(bool animated)
{
    // The alternate session has its own way to end, so a request to close the primary one leaves
    // it alone.
    if (m_hasActiveAlternateSession)
        return;
    endPrimarySession(animated);
}

void StatusItemInteraction::activateAlternate()
{
    if (m_isHandlingAlternateClick || m_hasActiveAlternateSession)
        return;
    auto keep = shared_from_this();
    m_isHandlingAlternateClick = true;
    struct Guard {
        bool& flag;
        ~Guard() { flag = false; }
    } guard{m_isHandlingAlternateClick};

    // Clearing the flag along with the delegate matters: configureButton() compares against it and
    // would otherwise take the delegate as still installed.
    if (apiPresent()) {
        // No system session may begin while the alternate menu is up.
        m_appKitDelegateInstalled = false;
        m_statusItem->setExpandedInterfaceDelegate({});
    }
    if (hasActiveExpandedSession())
        endPrimarySession(false);
    m_hasActiveAlternateSession = true;
    // With the interface present the button is lit and the hold taken directly, leaving
    // m_isHighlighted as the owner set it. Without it, m_isHighlighted carries the state and
    // finishMenuPresentation() clears it.
    if (apiPresent()) {
        if (auto button = this->button())
            button->highlight(true);
        setStatusBarLocked(true);
    } else {
        m_isHighlighted = true;
        updateHighlight(false);
    }
    if (m_onAlternateBegin)
        m_onAlternateBegin();
    if (m_alternateMenu)
        presentMenu(m_alternateMenu());
    // Runs once the menu has closed. If the session was already ended while the menu was up, this
    // call finds no active one and does nothing.
    endAlternateSession(false);
}

void StatusItemInteraction::endAlternateSession(bool animated)
{
    if (!m_hasActiveAlternateSession)
        return;
    m_hasActiveAlternateSession = false;
    if (m_onAlternateEnded)
        m_onAlternateEnded(animated);
    finishMenuPresentation();
    // Waits for the next turn of the main queue, so the delegate taken away by activateAlternate()
    // returns after the current press has been handled.
    platform::dispatch::Queue::main()->async([weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->configureButton();
    });
}

void StatusItemInteraction::cancelAlternateExpandedSession()
{
    if (!m_hasActiveAlternateSession)
        return;
    // Cancelling a system session leads to expandedSessionDidEnd(), which ends the alternate
    // session from there; without one it is ended directly.
    if (systemSessionOpen())
        cancelSystemSession();
    else
        endAlternateSession(false);
}

void StatusItemInteraction::expandedSessionDidBegin()
{
    // Read before the pending event is cleared. Its button and modifiers decide whether the new
    // session is primary or alternate.
    const std::optional<Event> event =
        m_pendingTriggeringEvent ? m_pendingTriggeringEvent : Application::shared().currentEvent();
    // Menus of the other items are closed first, so two status items do not show menus at the same
    // time.
    for (const auto& other : liveInteractions()) {
        if (other.get() != this)
            other->cancelActiveMenuTracking();
    }
    m_pendingTriggeringEvent.reset();
    if (event && isRightOrControl(*event)) {
        m_appKitAlternateSessionBegan = true;
        beginAlternateSessionFromSystem();
        return;
    }
    // A primary session that begins during an alternate one is refused by cancelling it.
    if (m_hasActiveAlternateSession)
        cancelSystemSession();
    else
        beginPrimarySession();
}

void StatusItemInteraction::beginAlternateSessionFromSystem()
{
    if (m_hasActiveAlternateSession) {
        cancelSystemSession();
        return;
    }
    // A synthetic primary session still open is closed, and its owner told, before the alternate
    // one starts.
    if (m_syntheticExpandedSessionActive) {
        m_syntheticExpandedSessionActive = false;
        if (!m_endingExpandedSessionForWindowDrag && m_onExpandedSessionEnded)
            m_onExpandedSessionEnded(false);
        m_endingExpandedSessionForWindowDrag = false;
        updateHighlight(false);
    }
    // Unlike activateAlternate(), this method does not end the session after the menu;
    // expandedSessionDidEnd() does so when the platform reports the end.
    m_hasActiveAlternateSession = true;
    if (m_onAlternateBegin)
        m_onAlternateBegin();
    if (m_alternateMenu)
        presentMenu(m_alternateMenu());
    reclaimActivation();
}

void StatusItemInteraction::expandedSessionDidEnd(bool animated)
{
    // The platform may end the session while the menu is still tracking, so the menu is closed
    // before the state is cleared.
    cancelActiveMenuTracking();
    if (m_hasActiveAlternateSession) {
        endAlternateSession(animated);
        return;
    }
    if (!m_endingExpandedSessionForWindowDrag && m_onExpandedSessionEnded)
        m_onExpandedSessionEnded(animated);
    m_endingExpandedSessionForWindowDrag = false;
    // With a menu, the highlight was set by beginPrimarySession() and is cleared here. Without
    // one, the highlight belongs to the owner, who clears it through setIsHighlighted().
    if (m_menu)
        finishMenuPresentation();
    updateHighlight(false);
}

void StatusItemInteraction::cancelActiveMenuTracking()
{
    // The local copy keeps the menu alive through the call even if presentMenu() resets the member
    // meanwhile.
    if (auto menu = m_activeMenu)
        menu->cancelTracking();
}

void StatusItemInteraction::presentMenu(const std::shared_ptr<Menu>& menu)
{
    if (!menu)
        return;
    auto keep = shared_from_this();
    // While this is set, reclaimActivation() does not activate the application and
    // settleHighlight() leaves the button lit.
    m_isPresentingMenu = true;
    m_activeMenu = menu;
    m_activeMenuDelegate = std::make_shared<TNMenuDelegate>();
    menu->setDelegate(m_activeMenuDelegate);
    auto button = this->button();
    auto window = button ? button->window() : nullptr;
    if (apiPresent() && window) {
        menu->setAppearance(button->effectiveAppearance());
        // Button coordinates are turned into window and then screen coordinates. With the button's
        // left edge at x 1200 and the window's bottom at y 1056, the menu opens at (1200, 1050).
        const CGRect onScreen = window->convertRectToScreen(button->convertRectToView(button->bounds(), nullptr));
        popUpMenuPositioningItem(menu, nullptr, CGPointMake(CGRectGetMinX(onScreen), CGRectGetMinY(window->frame()) - 6), nullptr);
    } else {
        // Here the menu is lent to the status item, whose click then opens it. The former menu is
        // put back afterwards, so later presses reach the button's action again.
        auto remembered = m_statusItem->menu();
        m_statusItem->setMenu(menu);
        if (button)
            button->performClick();
        m_statusItem->setMenu(remembered);
    }
    m_activeMenu.reset();
    m_isPresentingMenu = false;
}

void StatusItemInteraction::finishMenuPresentation()
{
    // A session that is still active keeps its highlight; its own end comes back here or clears
    // it.
    if (hasActiveExpandedSession()) {
        updateHighlight(false);
        return;
    }
    m_isHighlighted = false;
    updateHighlight(false);
    if (auto button = this->button())
        button->highlight(false);
    setStatusBarLocked(false);
    // The highlight is settled once more on the next turn, when the press that opened the menu has
    // been dealt with.
    platform::dispatch::Queue::main()->async([weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->settleHighlight();
    });
}

void StatusItemInteraction::settleHighlight()
{
    // Anything that began since the clean-up was queued owns the highlight now, so it is left
    // alone.
    if (hasActiveExpandedSession() || m_hasActiveAlternateSession || m_isPresentingMenu || m_isHighlighted)
        return;
    if (auto button = this->button())
        button->highlight(false);
    setStatusBarLocked(false);
}

void StatusItemInteraction::updateHighlight(bool force)
{
    if (systemSessionOpen()) {
        // The platform draws the highlight of its own sessions.
        setStatusBarLocked(false);
        return;
    }
    // A synthetic primary session does not light the button by itself; the menu or the owner does
    // that through m_isHighlighted. An active alternate session lights it regardless of that flag.
    const bool on = force || m_isHighlighted || m_hasActiveAlternateSession;
    if (auto button = this->button())
        button->highlight(on);
    setStatusBarLocked(on);
}

void StatusItemInteraction::setStatusBarLocked(bool locked)
{
    // Keeps this item to one hold at most. Locking twice calls hold() once, and unlocking without
    // a hold does not take away another item's.
    if (m_statusBarLocked == locked)
        return;
    m_statusBarLocked = locked;
    if (locked)
        StatusButtonMenuTracking::hold();
    else
        StatusButtonMenuTracking::release();
}

void StatusItemInteraction::reclaimActivation()
{
    if (!m_reclaimsActivationOnPress || !apiPresent() || m_isPresentingMenu)
        return;
    // The application comes forward only if it has a visible window that can take the keyboard.
    // Otherwise the application in front stays active.
    const auto windows = applicationWindows();
    const bool keyable = std::any_of(windows.begin(), windows.end(),
        [](const auto& window) { return window->isVisible() && window->canBecomeKeyWindow(); });
    if (!keyable)
        return;
    AppActivity::shared()->appActive = true;
    Application::shared().activateIgnoringOtherApps(true);
    RunningApplication::current().activate(kApplicationActivateAllWindows);
}

bool StatusItemInteraction::containsMouse() const
{
    auto button = this->button();
    auto window = button ? button->window() : nullptr;
    if (!window)
        return false;
    CGRect rect = window->convertRectToScreen(button->convertRectToView(button->bounds(), nullptr));
    // Stretches the button's area over the full height of the bar. With a button from y 1057 to
    // 1079, a bar bottom at 1056 and a screen top at 1080, the area becomes 1056 to 1080, and 1055
    // to 1081 after the inset. A pointer pushed against the top edge therefore still counts.
    if (auto screen = window->screen()) {
        const CGFloat bottom = std::min(CGRectGetMinY(rect), screen->menuBarBottomY());
        const CGFloat top = CGRectGetMaxY(screen->frame());
        rect = CGRectMake(CGRectGetMinX(rect), bottom, rect.size.width, top - bottom);
    }
    rect = CGRectInset(rect, 0, -1);
    const CGPoint mouse = Event::mouseLocation();
    return mouse.x >= CGRectGetMinX(rect) && mouse.x <= CGRectGetMaxX(rect) && mouse.y >= CGRectGetMinY(rect)
        && mouse.y <= CGRectGetMaxY(rect);
}

bool StatusItemInteraction::anyStatusItemContainsMouse()
{
    for (const auto& interaction : liveInteractions()) {
        if (interaction->containsMouse())
            return true;
    }
    return false;
}

void StatusItemInteraction::endExpandedSessionsForWindowDrag()
{
    if (!apiPresent())
        return;
    for (const auto& interaction : liveInteractions()) {
        StatusItemInteraction& each = *interaction;
        if (each.m_hasActiveAlternateSession
            || !(each.systemSessionOpen() || each.m_syntheticExpandedSessionActive || each.m_isHighlighted))
            continue;
        // Keeps the owner from being told of this end. On the system path the flag stays set until
        // expandedSessionDidEnd() uses it; on the synthetic path nothing follows, so it is cleared
        // at once.
        each.m_endingExpandedSessionForWindowDrag = true;
        each.m_isHighlighted = false;
        each.updateHighlight(false);
        if (each.systemSessionOpen()) {
            each.cancelSystemSession();
        } else {
            each.m_syntheticExpandedSessionActive = false;
            each.m_endingExpandedSessionForWindowDrag = false;
        }
        each.updateHighlight(false);
    }
}

void StatusItemInteraction::handleGlobalMouseDown(const Event& event)
{
    if (containsMouse()) {
        // A left press on the item with its system session open closes the session, unless the
        // repeat-click callback takes the press.
        if (event.type == EventType::LeftMouseDown && systemSessionOpen()) {
            if (m_onRepeatPrimaryClick && m_onRepeatPrimaryClick())
                return;
            cancelExpandedSessionWithAnimated(true);
        } else if (!apiPresent()) {
            activateThisApplication();
        }
        return;
    }
    // The session stays open when an alternate one is active, when nothing is open, for a press on
    // any status item or with Command held, and for a press in one of the application's own
    // windows.
    if (m_hasActiveAlternateSession || !(hasActiveExpandedSession() || m_isHighlighted) || anyStatusItemContainsMouse()
        || commandHeld(event) || Window::windowWithWindowNumber(event.windowNumber))
        return;
    const auto list = CGWindowListCopyWindowInfo(kCGWindowListOptionIncludingWindow, event.windowNumber);
    const auto* entries = list ? list->array() : nullptr;
    // When the window list tells nothing about the clicked window, the session is left open.
    if (!entries || entries->empty())
        return;
    const auto& entry = (*entries)[0];
    const auto* pid = entry.find(kCGWindowOwnerPID);
    if (pid && pid->integerValue() == int64_t(::getpid()))
        return;
    const auto* owner = entry.find(kCGWindowOwnerName);
    if (owner && owner->string() && *owner->string() == "FarunitHost")
        return;

    const CGPoint mouse = Event::mouseLocation();
    auto button = this->button();
    auto window = button ? button->window() : nullptr;
    auto clicked = screenContaining(mouse);
    auto own = window ? window->screen() : nullptr;
    // An item whose window has no screen counts as being elsewhere. The bar's strip is measured by
    // the item's window height: on a screen with its top at 1080 and a window 24 high, clicks from
    // y 1056 upwards are in it.
    const bool otherScreen = clicked && window && (!own || own->frame() != clicked->frame());
    if (otherScreen && mouse.y >= CGRectGetMaxY(clicked->frame()) - window->frame().size.height) {
        // A click on the item's copy there may move the item to that screen.
        const CGRect clickedFrame = clicked->frame();
        platform::dispatch::Queue::main()->after(platform::dispatch::durationFromSeconds(kOtherScreenClickDelay),
            [weak = weak_from_this(), clickedFrame] {
                auto self = weak.lock();
                if (!self)
                    return;
                auto button = self->button();
                auto window = button ? button->window() : nullptr;
                auto screen = window ? window->screen() : nullptr;
                // The item has moved to the clicked screen, so the click was meant for it and the
                // session goes on.
                if (screen && screen->frame() == clickedFrame)
                    return;
                self->endSessionForOutsideClick();
            });
        return;
    }
    endSessionForOutsideClick();
}

void StatusItemInteraction::endSessionForOutsideClick()
{
    // Without a session, a lit item means the owner is showing something by itself, so it is told
    // directly. Neither way asks for animation.
    if (hasActiveExpandedSession())
        cancelExpandedSessionWithAnimated(false);
    else if (m_isHighlighted && m_onExpandedSessionEnded)
        m_onExpandedSessionEnded(false);
}

void StatusItemInteraction::handleLocalDrag(const Event& event)
{
    // A Command drag on the item moves it along the bar, and what is open below would be left
    // behind, so it is closed.
    if (commandHeld(event) && containsMouse() && !m_hasActiveAlternateSession
        && (hasActiveExpandedSession() || m_isHighlighted))
        endSessionForOutsideClick();
}

void StatusItemInteraction::installFileDropHandler(FileDropHandler handler)
{
    if (auto button = this->button())
        TNStatusBarButton::setFileDropHandler(*button, std::move(handler));
}
