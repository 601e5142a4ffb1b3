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
//     auto item = StatusBar::systemStatusBar().statusItemWithLength(30);
//     CGRect inWindow = item->button()->convertRectToView(item->button()->bounds(), nullptr);

#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::appkit {

class StatusBarButton : public View {
public:
    using View::View;
    std::string className() const override { return "NSStatusBarButton"; }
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

class StatusItem {
public:
    StatusItem(CGFloat length, std::shared_ptr<StatusBarWindow> window);
    CGFloat length() const { return m_length; }
    // None only for an item made without one (a custom view of its own).
    const std::shared_ptr<StatusBarButton>& button() const { return m_button; }
    bool isVisible() const { return m_visible; }
    // A hidden item's window leaves the screen.
    void setVisible(bool visible);

    // The name the item's place and visibility are known by across launches.
    const std::string& autosaveName() const { return m_autosaveName; }
    void setAutosaveName(std::string name) { m_autosaveName = std::move(name); }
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

private:
    friend class StatusBar;
    CGFloat m_length;
    std::shared_ptr<StatusBarButton> m_button;
    std::shared_ptr<StatusBarWindow> m_window;
    bool m_visible = true;
    std::string m_autosaveName;
    StatusItemBehavior m_behavior = 0;
    bool m_reclaimsActivationOnPress = true;
};

class StatusBar {
public:
    static StatusBar& systemStatusBar();
    CGFloat thickness() const;
    std::shared_ptr<StatusItem> statusItemWithLength(CGFloat length);
    void removeStatusItem(const std::shared_ptr<StatusItem>& item);

private:
    StatusBar() = default;
    std::vector<std::weak_ptr<StatusItem>> m_items;
};

} // namespace platform::appkit
