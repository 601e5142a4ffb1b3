/*
 * Shows items in the status bar, each a borderless window holding one button, and publishes each
 * as a tray entry too. A press or drag reaches the button, goes to its class object if one is set,
 * and comes back through the button's super methods, which open a session, pop up the menu or send
 * the action. Changes to the button's highlight, tool tip or width travel the other way, to the
 * item and its tray entry. The bar links button, item and tray entry after constructing the item,
 * so the code checks those links before using them. The bar holds its items weakly, so whoever
 * asked for an item must keep it.
 */
#include "platform/AppKit/StatusItem.h"

#include "platform/AppKit/Application.h"
#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuPopUp.h"
#include "platform/AppKit/Screen.h"
#include "platform/AppKit/StatusItemExpandedInterface.h"
#include "platform/AppKit/StatusNotifierItem.h"
#include "platform/CoreGraphics/DrawingContext.h"
#include "platform/CoreGraphics/Path.h"
#include "platform/Defaults/StandardDefaults.h"
#include "platform/System/WindowServerScene.h"

#include <algorithm>

namespace platform::appkit {

// The defaults of a button class hand each event back to the button's super method. They must not
// call the button's mouseDown() and the like, which would dispatch to the class again without end.
void StatusBarButtonClass::mouseDown(StatusBarButton& button, const Event& event)
{
    button.superMouseDown(event);
}

void StatusBarButtonClass::rightMouseDown(StatusBarButton& button, const Event& event)
{
    // Left and right presses share one path; event.type still tells them apart when the action
    // mask is tested.
    button.superMouseDown(event);
}

void StatusBarButtonClass::mouseUp(StatusBarButton& button, const Event& event)
{
    button.superMouseUp(event);
}

void StatusBarButtonClass::rightMouseUp(StatusBarButton& button, const Event& event)
{
    button.superMouseUp(event);
}

std::shared_ptr<View> StatusBarButtonClass::hitTest(StatusBarButton& button, CGPoint point)
{
    return button.superHitTest(point);
}

DragOperation StatusBarButtonClass::draggingEntered(StatusBarButton& button, const DraggingInfo& info)
{
    return button.superDraggingEntered(info);
}

DragOperation StatusBarButtonClass::draggingUpdated(StatusBarButton& button, const DraggingInfo& info)
{
    return button.superDraggingUpdated(info);
}

void StatusBarButtonClass::draggingExited(StatusBarButton& button, const DraggingInfo* info)
{
    button.superDraggingExited(info);
}

bool StatusBarButtonClass::performDragOperation(StatusBarButton& button, const DraggingInfo& info)
{
    return button.superPerformDragOperation(info);
}

std::string StatusBarButton::className() const
{
    return m_class ? m_class->name() : "NSStatusBarButton";
}

void StatusBarButton::setTarget(std::weak_ptr<void> target)
{
    // An expired weak pointer looks the same as one never set, so the flag records that a live
    // target was given. It has to be read before the move empties the argument. An empty or
    // already expired target counts as none, and the action is still sent.
    m_hasTarget = !target.expired();
    m_target = std::move(target);
}

bool StatusBarButton::sendAction()
{
    // Once a live target was set, its end silences the action.
    if (!m_action || (m_hasTarget && m_target.expired()))
        return false;
    // The action may release the button's owner; keep the button for the call.
    auto keep = std::static_pointer_cast<StatusBarButton>(shared_from_this());
    // The action may set another action on the button while it runs; the copy keeps the running
    // one alive.
    auto action = m_action;
    action(*this);
    return true;
}

void StatusBarButton::highlight(bool on)
{
    if (m_highlighted == on)
        return;
    m_highlighted = on;
    setNeedsDisplay(true);
    if (auto item = m_item.lock(); item && item->m_tray)
        item->m_tray->iconChanged();
}

void StatusBarButton::drawingDidChange()
{
    if (auto item = m_item.lock(); item && item->m_tray)
        item->m_tray->iconChanged();
}

void StatusBarButton::setToolTip(std::optional<std::string> toolTip)
{
    // The argument hides the method of the same name, hence this->. An unchanged tip does not
    // bother the tray.
    if (toolTip == this->toolTip())
        return;
    View::setToolTip(std::move(toolTip));
    if (auto item = m_item.lock(); item && item->m_tray)
        item->m_tray->toolTipChanged();
}

// With a menu the click pops it up and the action is not sent. The local item, menu and keep
// pointers hold all three alive until the pop-up call returns and the highlight is cleared.
void StatusBarButton::performClick()
{
    auto item = m_item.lock();
    if (item && item->menu()) {
        auto menu = item->menu();
        auto keep = std::static_pointer_cast<View>(shared_from_this());
        highlight(true);
        // The point lies 6 past the button's height, so y is 30 for a button 24 high.
        popUpMenuPositioningItem(menu, nullptr, CGPointMake(0, bounds().size.height + 6), keep);
        highlight(false);
        return;
    }
    sendAction();
}

// A press is offered in a fixed order: first the expanded interface, if present and its delegate
// is alive, then the menu, then the action. The mask governs only the action, so a menu opens on
// any press that gets here.
void StatusBarButton::superMouseDown(const Event& event)
{
    auto item = m_item.lock();
    if (item && StatusItemExpandedInterface::isPresent() && item->expandedInterfaceDelegate()) {
        // The platform's own sessions toggle on presses.
        if (item->expandedInterfaceSession())
            item->endExpandedInterfaceSession(true);
        else
            item->beginExpandedInterfaceSession();
        return;
    }
    if (item && item->menu()) {
        performClick();
        return;
    }
    if (m_sendActionMask & eventMaskFromType(event.type))
        sendAction();
}

void StatusBarButton::superMouseUp(const Event& event)
{
    // Press and release test the mask separately, so a mask holding both sends the action on each.
    if (m_sendActionMask & eventMaskFromType(event.type))
        sendAction();
}

// The class decides first and may swallow the event by not calling the super method.
void StatusBarButton::mouseDown(const Event& event)
{
    if (m_class)
        m_class->mouseDown(*this, event);
    else
        superMouseDown(event);
}

void StatusBarButton::rightMouseDown(const Event& event)
{
    if (m_class)
        m_class->rightMouseDown(*this, event);
    else
        superMouseDown(event);
}

void StatusBarButton::mouseUp(const Event& event)
{
    if (m_class)
        m_class->mouseUp(*this, event);
    else
        superMouseUp(event);
}

void StatusBarButton::rightMouseUp(const Event& event)
{
    if (m_class)
        m_class->rightMouseUp(*this, event);
    else
        superMouseUp(event);
}

std::shared_ptr<View> StatusBarButton::hitTest(CGPoint point)
{
    return m_class ? m_class->hitTest(*this, point) : superHitTest(point);
}

DragOperation StatusBarButton::draggingEntered(const DraggingInfo& info)
{
    return m_class ? m_class->draggingEntered(*this, info) : superDraggingEntered(info);
}

DragOperation StatusBarButton::draggingUpdated(const DraggingInfo& info)
{
    return m_class ? m_class->draggingUpdated(*this, info) : superDraggingUpdated(info);
}

void StatusBarButton::draggingExited(const DraggingInfo* info)
{
    if (m_class)
        m_class->draggingExited(*this, info);
    else
        superDraggingExited(info);
}

bool StatusBarButton::performDragOperation(const DraggingInfo& info)
{
    return m_class ? m_class->performDragOperation(*this, info) : superPerformDragOperation(info);
}

void StatusBarButton::drawRect(graphics::DrawingContext& context, CGRect) const
{
    if (!m_highlighted)
        return;
    graphics::Path plate;
    // The inset takes 2 off the top and the bottom: a button 24 high gets a plate 20 high, at full
    // width.
    plate.addRoundedRect(CGRectInset(bounds(), 0, 2), 4, graphics::CornerStyle::Continuous);
    context.setFillColor(graphics::Color {0, 0, 0, 0.2});
    context.beginPath();
    context.addPath(plate);
    context.fillPath();
}

void StatusBarButton::viewFrameDidChange(CGRect oldFrame)
{
    View::viewFrameDidChange(oldFrame);
    // This is how a variable-length item learns that its button grew or shrank.
    if (auto item = m_item.lock())
        item->followButtonWidth();
}

StatusBarWindow::StatusBarWindow(Key key, CGRect frame) : Window(key, frame, kWindowStyleMaskBorderless)
{
    setLevel(kStatusWindowLevel);
}

struct StatusItem::VisibilityObservers {
    std::vector<std::weak_ptr<std::function<void(bool)>>> observers;
};

// A negative length means variable, and the button then takes the window's width. The button's
// frame reads the window argument before m_window moves it away; members are initialised in the
// order the class declares them, so m_button has to be declared before m_window.
StatusItem::StatusItem(CGFloat length, std::shared_ptr<StatusBarWindow> window)
    : m_length(length),
      m_button(std::make_shared<StatusBarButton>(
          CGRectMake(0, 0, length < 0 ? window->frame().size.width : length, window->frame().size.height))),
      m_window(std::move(window)), m_visibilityObservers(std::make_shared<VisibilityObservers>())
{
    m_window->contentView()->addSubview(m_button);
    m_window->orderFront();
}

void StatusItem::trayMenuChanged()
{
    if (m_tray)
        m_tray->menuChanged();
}

StatusItem::~StatusItem() = default;

// The window is ordered in or out on every call, but the tray and the observers hear only of real
// changes.
void StatusItem::setVisible(bool visible)
{
    const bool changed = m_visible != visible;
    m_visible = visible;
    if (visible)
        m_window->orderFront();
    else
        m_window->orderOut();
    if (!changed)
        return;
    if (m_tray)
        m_tray->statusChanged();
    // A copy: an observer may add or drop observers.
    const auto observers = m_visibilityObservers->observers;
    // An observer released by an earlier one in this loop no longer locks and is skipped.
    for (const auto& weak : observers) {
        if (auto observer = weak.lock())
            (*observer)(visible);
    }
}

// The returned pointer is the sole lasting owner of the observer, so dropping it ends the
// observation. The observer is also called once right here with the current state.
std::shared_ptr<void> StatusItem::observeVisible(std::function<void(bool)> observer)
{
    auto held = std::make_shared<std::function<void(bool)>>(std::move(observer));
    std::erase_if(m_visibilityObservers->observers, [](const auto& weak) { return weak.expired(); });
    m_visibilityObservers->observers.push_back(held);
    (*held)(m_visible);
    return held;
}

void StatusItem::setAutosaveName(std::string name)
{
    // The name is stored first because the placement builds its defaults key from it. An empty
    // name leaves the window where it is.
    m_autosaveName = std::move(name);
    if (!m_autosaveName.empty())
        placeByPreferredPosition();
}

// The stored number is the distance from the screen's right edge to the item's centre. With the
// edge at 1440, a position of 100 and a width of 24, x is 1440 - 100 - 12 = 1328. If the items end
// at 1200, x becomes 1176 instead. A missing or non-numeric value moves nothing.
void StatusItem::placeByPreferredPosition()
{
    auto stored = defaults::standardUserDefaults()->objectForKey(kStatusItemPreferredPositionKeyPrefix + m_autosaveName);
    const std::optional<double> position = stored && stored->isNumber() ? stored->doubleValue() : std::nullopt;
    if (!position)
        return;
    auto screen = m_window->screen();
    auto scene = system::WindowServerScene::current();
    const CGRect primary = scene->screens.empty() ? CGRectZero : scene->screens.front().frame;
    // A window without a screen is placed as if on the primary one.
    const bool onPrimary = !screen || CGRectEqualToRect(screen->frame(), primary);
    const CGFloat right = screen ? CGRectGetMaxX(screen->frame()) : CGRectGetMaxX(primary);
    // Where the bar's items end: the system's own take the rest of the primary screen's bar.
    const CGFloat itemsEnd = onPrimary ? std::min(right, scene->statusItemsRightEdge.value_or(right)) : right;
    CGRect frame = m_window->frame();
    // Never past the items' end: the bar shows every item whole.
    frame.origin.x = std::min(right - std::max(0.0, *position) - frame.size.width / 2, itemsEnd - frame.size.width);
    m_window->setFrame(frame);
}

void StatusItem::followButtonWidth()
{
    // An item of fixed length keeps its window width whatever the button does.
    if (m_length >= 0 || !m_button)
        return;
    CGRect frame = m_window->frame();
    const CGFloat width = m_button->frame().size.width;
    // Also stops recursion: if moving the button below reports a frame change again, the widths
    // already match.
    if (width == frame.size.width)
        return;
    // The right edge stays put and the item grows to the left. A window at 1000 that widens from
    // 24 to 60 keeps its edge at 1024 and moves to 964.
    frame.origin.x = CGRectGetMaxX(frame) - width;
    frame.size.width = width;
    m_window->setFrame(frame);
    m_button->setFrameOrigin(CGPointZero);
    if (m_tray)
        m_tray->iconChanged();
    // An autosaved item keeps the place it is known by.
    if (!m_autosaveName.empty())
        placeByPreferredPosition();
}

bool StatusItem::removeByUser()
{
    if (!(m_behavior & kStatusItemBehaviorRemovalAllowed) || !m_visible)
        return false;
    // Hiding comes first, so the tray and the observers are told before the application is asked
    // to terminate.
    setVisible(false);
    if (m_behavior & kStatusItemBehaviorTerminationOnRemoval)
        Application::shared().terminate();
    return true;
}

std::optional<CGRect> StatusItem::buttonFrameOnScreen() const
{
    // Taking the item off the bar detaches its button, after which there is no frame to give.
    if (!m_button || !m_button->window())
        return std::nullopt;
    return m_button->window()->convertRectToScreen(m_button->convertRectToView(m_button->bounds(), nullptr));
}

void StatusItem::setExpandedInterfaceDelegate(std::weak_ptr<StatusItemExpandedInterfaceDelegate> delegate)
{
    // Without the interface the delegate is not kept, so no session can begin later.
    if (!StatusItemExpandedInterface::isPresent())
        return;
    m_expandedDelegate = std::move(delegate);
}

void StatusItem::requestExpandedInterfaceSession()
{
    if (StatusItemExpandedInterface::respondsToRequest())
        beginExpandedInterfaceSession();
}

void StatusItem::beginExpandedInterfaceSession()
{
    auto delegate = m_expandedDelegate.lock();
    if (!StatusItemExpandedInterface::isPresent() || !delegate || m_session)
        return;
    // The session is stored before the delegate is told, so a nested begin finds it and returns.
    // The local copy keeps it alive if the delegate ends the session during the call.
    m_session = std::make_shared<StatusItemExpandedInterfaceSession>(weak_from_this());
    auto session = m_session;
    delegate->statusItemDidBeginExpandedInterfaceSession(*this, session);
}

void StatusItem::endExpandedInterfaceSession(bool animated)
{
    if (!m_session)
        return;
    // Cleared before the delegate is told, so a nested end does nothing. The session ends even
    // when the delegate is gone.
    m_session.reset();
    if (auto delegate = m_expandedDelegate.lock())
        delegate->statusItemDidEndExpandedInterfaceSession(*this, animated);
}

StatusBar& StatusBar::systemStatusBar()
{
    static auto* bar = new StatusBar();   // Never destroyed.
    return *bar;
}

CGFloat StatusBar::thickness() const
{
    return system::WindowServerScene::current()->statusBarThickness;
}

// Places the new item to the left of all live ones. With the right edge at 1440 and live items 24
// and 60 wide, a new one 24 wide starts at 1440 - 84 - 24 = 1332. A hidden item still counts with
// its width.
std::shared_ptr<StatusItem> StatusBar::statusItemWithLength(CGFloat length)
{
    auto scene = system::WindowServerScene::current();
    CGRect primary = scene->screens.empty() ? CGRectZero : scene->screens.front().frame;
    CGFloat right = scene->statusItemsRightEdge.value_or(CGRectGetMaxX(primary));
    std::erase_if(m_items, [](const auto& item) { return item.expired(); });
    // The lock is used unchecked because the line above has just dropped the expired entries.
    for (const auto& weak : m_items)
        right -= weak.lock()->m_window->frame().size.width;
    CGFloat thickness = scene->statusBarThickness;
    // A variable-length item starts square and follows its button's width.
    const CGFloat width = length < 0 ? thickness : length;
    auto window = Window::create<StatusBarWindow>(CGRectMake(right - width, CGRectGetMaxY(primary) - thickness, width, thickness));
    auto item = std::make_shared<StatusItem>(length, std::move(window));
    // These links need the finished shared pointer, so the item's constructor cannot make them.
    item->m_button->m_item = item;
    item->m_tray = StatusNotifierItem::publish(item);
    m_items.push_back(item);
    return item;
}

void StatusBar::removeStatusItem(const std::shared_ptr<StatusItem>& item)
{
    if (!item)
        return;
    // Off the list, the item's width no longer pushes later items to the left. The object itself
    // lives on while its caller holds it.
    std::erase_if(m_items, [&](const auto& weak) { return weak.expired() || weak.lock() == item; });
    if (item->m_button)
        item->m_button->removeFromSuperview();
    item->m_window->orderOut();
    item->m_tray.reset();
}

std::vector<std::shared_ptr<StatusItem>> StatusBar::items()
{
    std::vector<std::shared_ptr<StatusItem>> live;
    for (const auto& weak : m_items) {
        if (auto item = weak.lock())
            live.push_back(item);
    }
    return live;
}

} // namespace platform::appkit
