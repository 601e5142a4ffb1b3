// platform::appkit::StatusBar, StatusItem, StatusBarButton: the system status bar, its thickness, and this
// application's status items, each a button in a status-bar window of its own.
#pragma once

// The bar's thickness comes from the scene. Each new item's window is placed
// in the menu bar of the primary screen, right to left from the scene's
// "statusItemsRightEdge" (the screen's right edge when absent), one
// thickness high at the screen's top. A menu-bar manager (or a test) may move
// the window anywhere, or cover it (its occlusion state). Removing an item
// takes its button out of its window. Main thread.
//
// An item of variable length (kVariableStatusItemLength) is as wide as its
// button's frame, its right edge kept. Giving an item an autosave name reads
// "NSStatusItem Preferred Position <name>" from the standard defaults, as the
// platform places autosaved items: a number, the points from the screen's
// right edge to the item's centre, the item kept whole left of where the
// bar's items end.
//
// Where the session has a bus, each item is also an entry in the desktop's
// tray (StatusNotifierItem.h) until it is removed.
//
//     auto item = StatusBar::systemStatusBar().statusItemWithLength(30);
//     CGRect inWindow = item->button()->convertRectToView(item->button()->bounds(), nullptr);

#include "platform/AppKit/DraggingInfo.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::appkit {

class Menu;
class StatusBarButton;
class StatusItem;
class StatusItemExpandedInterfaceDelegate;
class StatusItemExpandedInterfaceSession;
class StatusNotifierItem;

inline constexpr CGFloat kVariableStatusItemLength = -1;
inline constexpr const char* kStatusItemPreferredPositionKeyPrefix = "NSStatusItem Preferred Position ";

// A class the button is changed to in place, as a runtime swaps a live
// object's class: the button keeps everything set on it and answers its
// press, hit-test and dragging messages through the class, which reaches the
// button's own handling through its super…() members.
class StatusBarButtonClass {
public:
    virtual ~StatusBarButtonClass() = default;
    virtual std::string name() const = 0;
    virtual void mouseDown(StatusBarButton& button, const Event& event);
    virtual void rightMouseDown(StatusBarButton& button, const Event& event);
    virtual void mouseUp(StatusBarButton& button, const Event& event);
    virtual void rightMouseUp(StatusBarButton& button, const Event& event);
    virtual std::shared_ptr<View> hitTest(StatusBarButton& button, CGPoint point);
    virtual DragOperation draggingEntered(StatusBarButton& button, const DraggingInfo& info);
    virtual DragOperation draggingUpdated(StatusBarButton& button, const DraggingInfo& info);
    virtual void draggingExited(StatusBarButton& button, const DraggingInfo* info);
    virtual bool performDragOperation(StatusBarButton& button, const DraggingInfo& info);
};

// The item's button: a target and an action sent on the events of its mask
// (left mouse down by default), a highlight, and the platform's own press
// tracking, which begins (or, open, ends) the item's expanded-interface session when a
// delegate is installed, else tracks the item's menu, else sends the action.
class StatusBarButton : public View {
public:
    using View::View;
    std::string className() const override;

    // The object the action goes to, held weakly; the action runs while it lives (or when none was set).
    std::shared_ptr<void> target() const { return m_target.lock(); }
    void setTarget(std::weak_ptr<void> target);
    bool hasAction() const { return bool(m_action); }
    void setAction(std::function<void(StatusBarButton& sender)> action) { m_action = std::move(action); }
    EventMask sendActionMask() const { return m_sendActionMask; }
    void sendActionOn(EventMask mask) { m_sendActionMask = mask; }
    // "sendAction:to:from:" with the button as sender; false without an action or once the target is gone.
    bool sendAction();
    bool isHighlighted() const { return m_highlighted; }
    void highlight(bool on);
    // The tool tip, also shown by the item's entry in the desktop's tray.
    void setToolTip(std::optional<std::string> toolTip);
    // What the button draws changed: the tray's entry is told to fetch its icon again.
    void drawingDidChange();
    // A click without an event: the item's menu is tracked (returns once it closes), else the action is sent.
    void performClick();
    std::shared_ptr<StatusItem> statusItem() const { return m_item.lock(); }

    // The class changed to in place; none keeps the button's own.
    const std::shared_ptr<StatusBarButtonClass>& buttonClass() const { return m_class; }
    void setButtonClass(std::shared_ptr<StatusBarButtonClass> cls) { m_class = std::move(cls); }

    void mouseDown(const Event& event) override;
    void rightMouseDown(const Event& event) override;
    void mouseUp(const Event& event) override;
    void rightMouseUp(const Event& event) override;
    std::shared_ptr<View> hitTest(CGPoint point) override;
    DragOperation draggingEntered(const DraggingInfo& info) override;
    DragOperation draggingUpdated(const DraggingInfo& info) override;
    void draggingExited(const DraggingInfo* info) override;
    bool performDragOperation(const DraggingInfo& info) override;
    void viewFrameDidChange(CGRect oldFrame) override;
    // A menu-bar item answers its first click whatever application is active.
    bool acceptsFirstMouse(const Event*) const override { return true; }
    // The highlight: a rounded plate behind the content, as the menu bar shows a pressed item.
    void drawRect(graphics::DrawingContext& context, CGRect dirty) const override;

    // The button's own handling, below whatever class it was changed to.
    void superMouseDown(const Event& event);
    void superMouseUp(const Event& event);
    std::shared_ptr<View> superHitTest(CGPoint point) { return View::hitTest(point); }
    DragOperation superDraggingEntered(const DraggingInfo& info) { return View::draggingEntered(info); }
    DragOperation superDraggingUpdated(const DraggingInfo& info) { return View::draggingUpdated(info); }
    void superDraggingExited(const DraggingInfo* info) { View::draggingExited(info); }
    bool superPerformDragOperation(const DraggingInfo& info) { return View::performDragOperation(info); }

private:
    friend class StatusBar;
    std::weak_ptr<StatusItem> m_item;
    std::weak_ptr<void> m_target;
    bool m_hasTarget = false;
    std::function<void(StatusBarButton&)> m_action;
    EventMask m_sendActionMask = kEventMaskLeftMouseDown;
    bool m_highlighted = false;
    std::shared_ptr<StatusBarButtonClass> m_class;
};

class StatusBarWindow : public Window {
public:
    StatusBarWindow(Key key, CGRect frame);
    std::string className() const override { return "NSStatusBarWindow"; }
    bool canBecomeMainWindow() const override { return false; }
};

using StatusItemBehavior = uint64_t;
// The user may take the item out of the bar.
inline constexpr StatusItemBehavior kStatusItemBehaviorRemovalAllowed = 1 << 1;
// Taking it out ends the application.
inline constexpr StatusItemBehavior kStatusItemBehaviorTerminationOnRemoval = 1 << 2;

class StatusItem : public std::enable_shared_from_this<StatusItem> {
public:
    StatusItem(CGFloat length, std::shared_ptr<StatusBarWindow> window);
    ~StatusItem();
    CGFloat length() const { return m_length; }
    // None only for an item made without one (a custom view of its own).
    const std::shared_ptr<StatusBarButton>& button() const { return m_button; }
    bool isVisible() const { return m_visible; }
    // A hidden item's window leaves the screen.
    void setVisible(bool visible);
    // "visible", observed: `observer` hears the value now and every change;
    // it is heard until the token goes.
    [[nodiscard]] std::shared_ptr<void> observeVisible(std::function<void(bool visible)> observer);

    // The name the item's place and visibility are known by across launches.
    // A new non-empty name places the item by its stored preferred position.
    const std::string& autosaveName() const { return m_autosaveName; }
    void setAutosaveName(std::string name);
    StatusItemBehavior behavior() const { return m_behavior; }
    void setBehavior(StatusItemBehavior behavior) { m_behavior = behavior; }
    // The user drags the item out of the bar (a test stands for the user):
    // an item that allows it is hidden, and one that ends the application on
    // removal terminates it; answers whether it went.
    bool removeByUser();
    // Whether pressing the item makes the application active again, taking
    // the activation back from whatever application had it. On unless set.
    bool reclaimsActivationOnPress() const { return m_reclaimsActivationOnPress; }
    void setReclaimsActivationOnPress(bool reclaims) { m_reclaimsActivationOnPress = reclaims; }

    // The menu a press (or performClick) tracks instead of sending the button's action.
    const std::shared_ptr<Menu>& menu() const { return m_menu; }
    void setMenu(std::shared_ptr<Menu> menu) { m_menu = std::move(menu); }
    // The menu the desktop's tray shows for the item, made afresh each time the tray reads it: the provider's
    // when one is set, else menu(). menuChanged() tells the tray to read it again.
    void setTrayMenuProvider(std::function<std::shared_ptr<Menu>()> provider) { m_trayMenuProvider = std::move(provider); }
    bool hasTrayMenu() const { return m_trayMenuProvider || m_menu; }
    std::shared_ptr<Menu> trayMenu() const { return m_trayMenuProvider ? m_trayMenuProvider() : m_menu; }
    void trayMenuChanged();
    // The button's frame in screen coordinates; none without a window.
    std::optional<CGRect> buttonFrameOnScreen() const;

    // The private expanded-interface session (StatusItemExpandedInterface.h).
    std::shared_ptr<StatusItemExpandedInterfaceDelegate> expandedInterfaceDelegate() const
    {
        return m_expandedDelegate.lock();
    }
    void setExpandedInterfaceDelegate(std::weak_ptr<StatusItemExpandedInterfaceDelegate> delegate);
    const std::shared_ptr<StatusItemExpandedInterfaceSession>& expandedInterfaceSession() const { return m_session; }
    // "_requestExpandedInterfaceSession": a session begins when a delegate is installed and none is open.
    void requestExpandedInterfaceSession();
    // What the platform does on a press with a delegate installed, or when it ends the session itself.
    void beginExpandedInterfaceSession();
    void endExpandedInterfaceSession(bool animated);

private:
    friend class StatusBar;
    void placeByPreferredPosition();
    void followButtonWidth();

    CGFloat m_length;
    std::shared_ptr<StatusBarButton> m_button;
    std::shared_ptr<StatusBarWindow> m_window;
    bool m_visible = true;
    std::string m_autosaveName;
    StatusItemBehavior m_behavior = 0;
    bool m_reclaimsActivationOnPress = true;
    std::shared_ptr<Menu> m_menu;
    std::function<std::shared_ptr<Menu>()> m_trayMenuProvider;
    std::weak_ptr<StatusItemExpandedInterfaceDelegate> m_expandedDelegate;
    std::shared_ptr<StatusItemExpandedInterfaceSession> m_session;
    struct VisibilityObservers;
    std::shared_ptr<VisibilityObservers> m_visibilityObservers;
    // The item's entry in the desktop's tray; none without a session bus, and once removed.
    std::unique_ptr<StatusNotifierItem> m_tray;
    friend class StatusBarButton;
};

class StatusBar {
public:
    static StatusBar& systemStatusBar();
    CGFloat thickness() const;
    std::shared_ptr<StatusItem> statusItemWithLength(CGFloat length);
    void removeStatusItem(const std::shared_ptr<StatusItem>& item);
    // The private "contentPadding"; none where the bar does not answer it (the default).
    std::optional<CGFloat> contentPadding() const { return m_contentPadding; }
    void setContentPadding(std::optional<CGFloat> padding) { m_contentPadding = padding; }
    // The item's entry in the desktop's tray (StatusNotifierItem.h), as long as it is in the bar.
    static const StatusNotifierItem* trayEntry(const StatusItem& item) { return item.m_tray.get(); }
    // The items made and not removed, oldest first.
    std::vector<std::shared_ptr<StatusItem>> items();

private:
    StatusBar() = default;
    std::vector<std::weak_ptr<StatusItem>> m_items;
    std::optional<CGFloat> m_contentPadding;
};

} // namespace platform::appkit
