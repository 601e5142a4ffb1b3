// StatusItemInteraction: presses on one menu-bar status item turned into primary and alternate sessions, with the
// button's highlight, the process's menu-bar lock, and the end of a session on a click elsewhere.
#pragma once

// A primary session (a left press) shows what the owner attaches to it, a
// popover or the `menu`; an alternate session (a right or Control press)
// shows the `alternateMenu`. Where the platform offers status items'
// expanded-interface sessions (apiPresent()), an item whose owner set a
// begin callback and an end callback or menu lets the platform begin and end
// the session and follows its delegate calls; otherwise the interaction keeps
// the session itself (syntheticExpandedSessionActive()), toggled by presses.
// All live interactions know each other: only one tracks a menu at a time,
// and "is the mouse over one of our items" asks every one. While anything of
// an item is shown it holds one count of StatusButtonMenuTracking, whose
// notices tell the system menu bar a menu is tracked.
//
// Main thread. Deferred work (the button set up again after an alternate
// session, the highlight settled after a menu, the 0.35 s look at a click in
// another screen's menu bar) goes to the main queue and holds the
// interaction weakly.
//
//     auto interaction = StatusItemInteraction::create(item);
//     interaction->setOnExpandedSessionBegin([&] { showPopover(); interaction->setIsHighlighted(true); });
//     interaction->setOnExpandedSessionEnded([&](bool animated) { hidePopover(animated); });

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/AppKit/Event.h"

namespace platform::appkit {
class EventMonitor;
class Menu;
class StatusBarButton;
class StatusItem;
class View;
}
class StatusItemExpandedInterfaceController;
class TNMenuDelegate;

class StatusItemInteraction : public std::enable_shared_from_this<StatusItemInteraction> {
public:
    using Callback = std::function<void()>;
    using EndCallback = std::function<void(bool animated)>;
    using MenuProvider = std::function<std::shared_ptr<platform::appkit::Menu>()>;
    using FileDropHandler = std::function<void()>;

    static constexpr double kOtherScreenClickDelay = 0.35;
    // The send-on masks of the button: presses of both buttons, or a right release only.
    static constexpr platform::appkit::EventMask kPressMask =
        platform::appkit::kEventMaskLeftMouseDown | platform::appkit::kEventMaskRightMouseDown;
    static constexpr platform::appkit::EventMask kSystemSessionMask = platform::appkit::kEventMaskRightMouseUp;

    static std::shared_ptr<StatusItemInteraction> create(std::shared_ptr<platform::appkit::StatusItem> statusItem);
    ~StatusItemInteraction();
    StatusItemInteraction(const StatusItemInteraction&) = delete;
    StatusItemInteraction& operator=(const StatusItemInteraction&) = delete;

    // The system offers expanded-interface sessions: a new enough system whose status items take their delegate.
    static bool apiPresent();

    const std::shared_ptr<platform::appkit::StatusItem>& statusItem() const { return m_statusItem; }

    // Setting the begin or end callback or the menu sets the button up again.
    void setOnExpandedSessionBegin(Callback callback);
    void setOnExpandedSessionEnded(EndCallback callback);
    void setMenu(MenuProvider menu);
    void setOnLeftClick(Callback callback) { setOnExpandedSessionBegin(std::move(callback)); }
    void setOnLeftClickEnded(EndCallback callback) { setOnExpandedSessionEnded(std::move(callback)); }
    void setOnAlternateExpandedSessionBegin(Callback callback) { m_onAlternateBegin = std::move(callback); }
    void setOnAlternateExpandedSessionEnded(EndCallback callback) { m_onAlternateEnded = std::move(callback); }
    void setOnRightClick(Callback callback) { setOnAlternateExpandedSessionBegin(std::move(callback)); }
    void setOnRightClickEnded(EndCallback callback) { setOnAlternateExpandedSessionEnded(std::move(callback)); }
    // A primary press while a primary session is up; true: the owner handled it and the session stays.
    void setOnRepeatPrimaryClick(std::function<bool()> callback) { m_onRepeatPrimaryClick = std::move(callback); }
    // Also the menu the desktop's tray shows for the item.
    void setAlternateMenu(MenuProvider menu);

    // The owner's flag that something is shown for this item.
    bool isHighlighted() const { return m_isHighlighted; }
    void setIsHighlighted(bool highlighted);
    std::optional<std::string> toolTip() const;
    void setToolTip(std::optional<std::string> toolTip);
    // The button, where popovers attach.
    std::shared_ptr<platform::appkit::View> anchorView() const;
    // Files dragged onto the item call `handler` (none takes it away).
    void installFileDropHandler(FileDropHandler handler);

    bool hasActiveExpandedSession() const;
    bool syntheticExpandedSessionActive() const { return m_syntheticExpandedSessionActive; }
    bool hasActiveAlternateSession() const { return m_hasActiveAlternateSession; }
    bool appKitDelegateInstalled() const { return m_appKitDelegateInstalled; }
    bool statusBarLocked() const { return m_statusBarLocked; }
    bool isPresentingMenu() const { return m_isPresentingMenu; }
    bool usesSystemExpandedSessions() const;
    bool isSimpleActionItem() const;

    void requestExpandedSession();
    void cancelExpandedSessionWithAnimated(bool animated);
    void cancelAlternateExpandedSession();
    // Ends every item's primary session without its end callback: a window is dragged away from its item.
    static void endExpandedSessionsForWindowDrag();
    bool containsMouse() const;
    static bool anyStatusItemContainsMouse();

    // A primary press without an event, and an alternate press.
    void activatePrimary() { activatePrimary(nullptr); }
    void activateAlternate();
    // The button's action.
    void handleButtonAction();
    // After a press: the application made active again, when the item asks for it and nothing else keeps it.
    void reclaimActivation();

    bool reclaimsActivationOnPress() const { return m_reclaimsActivationOnPress; }
    void setReclaimsActivationOnPress(bool reclaims) { m_reclaimsActivationOnPress = reclaims; }

    // What the button hands over of a press that may let the platform begin a session.
    void setPendingExpandedInterfaceTriggeringEvent(std::optional<platform::appkit::Event> event)
    {
        m_pendingTriggeringEvent = std::move(event);
    }
    void setAppKitAlternateSessionBegan(bool began) { m_appKitAlternateSessionBegan = began; }

    struct PassKey {
        explicit PassKey() = default;
    };
    StatusItemInteraction(PassKey, std::shared_ptr<platform::appkit::StatusItem> statusItem);

private:
    std::shared_ptr<platform::appkit::StatusBarButton> button() const;
    bool systemSessionOpen() const;
    void configureButton();
    void activatePrimary(const platform::appkit::Event* event);
    void beginPrimarySession();
    void endPrimarySession(bool animated);
    void endAlternateSession(bool animated);
    void expandedSessionDidBegin();
    void expandedSessionDidEnd(bool animated);
    void beginAlternateSessionFromSystem();
    void cancelSystemSession();
    void presentMenu(const std::shared_ptr<platform::appkit::Menu>& menu);
    void finishMenuPresentation();
    void settleHighlight();
    void updateHighlight(bool force);
    void setStatusBarLocked(bool locked);
    void activateApplication();
    void handleGlobalMouseDown(const platform::appkit::Event& event);
    void handleLocalDrag(const platform::appkit::Event& event);
    void endSessionForOutsideClick();
    void cancelActiveMenuTracking();

    const std::shared_ptr<platform::appkit::StatusItem> m_statusItem;
    Callback m_onExpandedSessionBegin;
    EndCallback m_onExpandedSessionEnded;
    Callback m_onAlternateBegin;
    EndCallback m_onAlternateEnded;
    std::function<bool()> m_onRepeatPrimaryClick;
    bool m_isHighlighted = false;
    bool m_syntheticExpandedSessionActive = false;
    bool m_hasActiveAlternateSession = false;
    MenuProvider m_menu;
    MenuProvider m_alternateMenu;
    std::shared_ptr<StatusItemExpandedInterfaceController> m_expandedInterfaceController;
    std::shared_ptr<platform::appkit::EventMonitor> m_localMonitor;
    std::shared_ptr<platform::appkit::EventMonitor> m_globalMonitor;
    bool m_statusBarLocked = false;
    bool m_appKitDelegateInstalled = false;
    bool m_isHandlingPrimaryClick = false;
    bool m_isHandlingAlternateClick = false;
    bool m_isPresentingMenu = false;
    std::shared_ptr<platform::appkit::Menu> m_activeMenu;
    // Alive while its menu is shown: the menu holds its delegate weakly.
    std::shared_ptr<TNMenuDelegate> m_activeMenuDelegate;
    bool m_endingExpandedSessionForWindowDrag = false;
    std::optional<platform::appkit::Event> m_pendingTriggeringEvent;
    bool m_appKitAlternateSessionBegan = false;
    bool m_reclaimsActivationOnPress = false;
};
