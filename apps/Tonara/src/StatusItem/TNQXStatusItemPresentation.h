// TNQXStatusItemPresentation: the main popover opened from the main menu-bar item and closed again: by the next
// press, a click elsewhere, a change of Space or the application losing focus; moved under the item on whichever
// display's menu bar was clicked; toggled by a file drag and by the bring-forward hot key.
#pragma once

// One presentation per installation of the item (installStatusItemInteraction):
// the interaction, the item's model and the popover window it works on, what
// the application above this layer does for it, and the two time stamps
// every handler shares, in seconds of system uptime from 0:
// - hideGuardUntil: until then the application losing focus leaves the
//   popover open; every presentation raises it to at least now + 0.35 s;
// - lastPlacementTime: when the popover was last moved under the item or
//   presented from it; for 1 s after it a change of Space brings the popover
//   forward instead of closing it, and it plays no attention animation.
// "Up" means shown, visible and fully opaque (not fading in or out). A
// pinned popover ignores session ends, Space changes and focus loss; while
// it is pinned every mouse-down anywhere re-levels the application's
// windows. Main thread; the deferred work (restoring windows' collection
// behaviour, the 0.15 s session request after a move) go to the main queue
// and hold the presentation weakly.
//
//     auto presentation = TNQXStatusItemPresentation::create(interaction, model, popover, application);
//     interaction->setOnExpandedSessionBegin([weak] { if (auto p = weak.lock()) p->presentMainPopover(); });

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::appkit {
class EventMonitor;
class Window;
}
class StatusItemInteraction;
class TNQXMainPopoverWindow;
class TNQXStatusItemModel;

class TNQXStatusItemPresentation : public std::enable_shared_from_this<TNQXStatusItemPresentation> {
public:
    static constexpr double kHideGuardSeconds = 0.35;
    static constexpr double kPlacementWindowSeconds = 1;
    static constexpr double kSessionRequestDelay = 0.15;
    // A press this recent on another of our items ended the session: the popover stays.
    static constexpr double kOtherItemPressSeconds = 0.5;

    // What the application, above this layer, does for the presentation.
    struct Application {
        std::function<bool()> userInterfaceLocked;
        // The application's own windows, in any order.
        std::function<std::vector<std::shared_ptr<platform::appkit::Window>>()> markedWindows;
        // The main popover's controller made and installed first when it does not exist yet.
        std::function<void()> ensureMainPopoverController;
        // The window given the level the application's policy says.
        std::function<void(platform::appkit::Window&)> applyWindowLevel;
        std::function<void()> updateWindowLevels;
        std::function<int()> settingsModeFlag;
        std::function<void()> dismissAllNotifications;
        // Device lists are on screen (the alternate menu), and gone again.
        std::function<void()> deviceUIDidShow;
        std::function<void()> deviceUIDidHide;
    };

    struct TimeStamps {
        double hideGuardUntil = 0;
        double lastPlacementTime = 0;
    };

    static std::shared_ptr<TNQXStatusItemPresentation> create(std::shared_ptr<StatusItemInteraction> interaction,
        std::shared_ptr<TNQXStatusItemModel> model, std::shared_ptr<TNQXMainPopoverWindow> popover, Application application);
    ~TNQXStatusItemPresentation();

    const TimeStamps& timeStamps() const { return m_stamps; }
    bool isPopoverUp() const;
    bool pinnedMouseMonitorInstalled() const { return m_pinnedMouseMonitor != nullptr; }

    // Operations.
    void refreshStatusItemHighlight();
    void closeMainPopoverAtOnce();
    void hideMainPopover(bool animated);
    bool moveMainPopoverToStatusItemScreen();
    bool closeMainPopoverOnOtherScreen();
    void bringWindowsForward(bool lookAtMe);
    void presentMainPopover();
    // A file drag ends the first-launch highlight first; the hot key does not.
    void toggleMainPopover(bool endsFirstLaunchHighlight);

    // Handlers.
    void expandedSessionEnded(bool animated);
    bool repeatPrimaryClick();
    void alternateSessionBegan();
    void alternateSessionEnded();
    void presentFromStatusItem();
    void activeSpaceChanged();
    void applicationActivityChanged(bool active);
    void popoverShownChanged(bool shown);
    void popoverPinnedChanged(bool pinned);
    // Announces "Show Tonara" or "Hide Tonara", then toggles.
    void hotKeyPressed();

    struct PassKey {
        explicit PassKey() = default;
    };
    TNQXStatusItemPresentation(PassKey, std::shared_ptr<StatusItemInteraction> interaction, std::shared_ptr<TNQXStatusItemModel> model,
        std::shared_ptr<TNQXMainPopoverWindow> popover, Application application);

private:
    void endFirstLaunchHighlight();
    void dismissNotifications();
    void raiseHideGuard(double now);
    void activateApplication();
    void presentAttached(bool raiseGuardTwice);
    bool pointerOnButtonScreen() const;
    bool hiddenByOrganiser() const;

    const std::shared_ptr<StatusItemInteraction> m_interaction;
    const std::shared_ptr<TNQXStatusItemModel> m_model;
    const std::shared_ptr<TNQXMainPopoverWindow> m_popover;
    const Application m_application;
    TimeStamps m_stamps;
    std::shared_ptr<platform::appkit::EventMonitor> m_pinnedMouseMonitor;
};
