// StatusItemPresentationTesting: the main item installed over a real main popover on two screens, with the
// application's side recorded: what it was asked to do, and what a person would see after each event.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/EventSource.h"
#include "platform/AppKit/Pasteboard.h"
#include "platform/AppKit/Spaces.h"
#include "platform/AppKit/StatusItem.h"
#include "platform/Foundation/URL.h"

#include "AppActivity.h"
#include "MenuGroup.h"
#include "QXClasses.h"
#include "QXMarkupPainter.h"
#include "QXMarkupPalette.h"
#include "TNQXStatusItemMarkup.h"
#include "platform/Foundation/Bundle.h"
#include "StatusButton.h"
#include "StatusItemInteraction.h"
#include "StatusItemTesting.h"
#include "TNApplicationMarkup.h"
#include "TNBringForwardHotkey.h"
#include "TNHotkey.h"
#include "TNQXMainPopoverController.h"
#include "TNQXMainPopoverState.h"
#include "TNQXMainPopoverWindow.h"
#include "TNQXMaterialContainerView.h"
#include "TNQXStatusItemModel.h"
#include "TNQXStatusItemSetup.h"
#include "TNUserNotificationCenter.h"
#include "VolumeController.h"

namespace status_item_presentation_testing {

using namespace std::chrono_literals;

// Screens side by side, 1440 wide; the item on the first one's menu bar, the meter item beside it.
inline constexpr uint32_t kBodyHex = 0x2E6FD8;

// Make one, call install(), then alternate events with items.world.advance() and read the outcome
// with look(). It changes process-wide state such as the application's activity, the event source,
// the bundle path and a window hook, so two of these must not be alive at the same time.
class PresentationWorld {
public:
    explicit PresentationWorld(bool systemSessions = false) : items(systemSessions, 2)
    {
        static const bool installed = [] {
            TNInstallApplicationMarkup();
            return true;
        }();
        (void)installed;
        registerNamedColourPalette();
        TNQXRegisterMaterialContainerView();
        // The popover's state is shared by the whole process; reloading it here and again on the
        // way out keeps one test's pinning from reaching the next.
        TNQXMainPopoverState::shared().reload();
        AppActivity::shared()->appActive.set(true);
        platform::appkit::EventSource::resetForTesting();
        platform::foundation::Bundle::setMainBundlePath(TONARA_APP_BUNDLE_DIR);
        // A plain view of 300 by 380 points filled with kBodyHex stands in for the popover's real
        // content, so picture tests can recognise the body by its colour.
        const MarkupDictionary body {
            {"nsClass", platform::foundation::Value(QXClass("QXDrawView"))},
            {"qxFlex", platform::foundation::Value(MarkupDictionary {{"sizex", markupCGFloat(300)}, {"sizey", markupCGFloat(380)}})},
            {"qxBackPainter", platform::foundation::Value(QXMarkupPainter::plain().fillColor(QXMarkupColor::hex(kBodyHex)).info())},
        };
        controller = TNQXMainPopoverController::make(body, std::make_shared<QXModelBase>(), CGSizeMake(300, 380));
        controller->install();
        popover = controller->popover();
        // The model gets the same volume and notification objects that the world holds, so a
        // notice posted through the world's field reaches the item.
        model = TNQXStatusItemModel::create({volume, notifications, nullptr});
        item = StatusButton::create(false, false, [](bool) {}, TNMainStatusItemAutosaveName, {model},
            [](CGFloat) { return std::vector<QXMarkupNode> {makeStatusItemContentMarkup()}; });
        meter = StatusButton::create(true, true, [](bool) {}, "TNMeterItem", {},
            [](CGFloat) { return std::vector<QXMarkupNode> {QXMarkupNode::drawView()}; });
        // Left of the main item, clear of it.
        meter->statusItem()->button()->window()->setFrameOrigin(CGPointMake(1000, 876));
        // Work queued while the items were being made is finished before the hook goes in, so that
        // it leaves nothing in the record.
        items.world.runUntilIdle();
        // Records the popover being ordered front and lets other windows pass unrecorded. The
        // previous function must still be called, or no window would come forward at all.
        forward.install("presentation test", [this](const auto& previous, platform::appkit::Window& window) {
            if (&window == popover.get())
                note("popover forward");
            previous(window);
        });
    }
    ~PresentationWorld()
    {
        // First of all, because the hook holds a pointer to this object and would otherwise record
        // the teardown into a world that is going away.
        forward.restore("presentation test");
        if (auto hotkey = bringTonaraForwardHotkey()) {
            // The hot key outlives this object, so its action is replaced with an empty one before
            // it is deregistered; the old one could still reach this world's callbacks.
            hotkey->action = [] { };
            hotkey->deregister();
        }
        // A scenario may end with the popover open or pinned; it is hidden without animation and
        // put back to attached before the items are removed.
        popover->hideIfAllowed(false);
        popover->setState(TNQXMainPopoverWindow::kStateAttached);
        items.world.runUntilIdle();
        platform::appkit::StatusBar::systemStatusBar().removeStatusItem(item->statusItem());
        platform::appkit::StatusBar::systemStatusBar().removeStatusItem(meter->statusItem());
        // Scenarios may end with the application inactive, and the next test expects it active.
        AppActivity::shared()->appActive.set(true);
        items.world.runUntilIdle();
        TNQXMainPopoverState::shared().reload();
        platform::foundation::Bundle::setMainBundlePath(std::nullopt);
    }

    // The callbacks hold a pointer to this object and read its fields when called, so a test may
    // change locked, settingsMode or launches after install() and have the new value seen. The
    // world must outlive whatever keeps them.
    StatusItemSetupApplication application()
    {
        StatusItemSetupApplication made;
        made.mainPopover = [this] { return popover; };
        made.presentation.userInterfaceLocked = [this] { return locked; };
        made.presentation.markedWindows = [this] { return std::vector<std::shared_ptr<platform::appkit::Window>> {popover}; };
        made.presentation.ensureMainPopoverController = [] { };
        made.presentation.applyWindowLevel = [this](platform::appkit::Window&) { note("level"); };
        made.presentation.updateWindowLevels = [this] { note("windows re-levelled"); };
        made.presentation.settingsModeFlag = [this] { return settingsMode; };
        // Does the real work as well as recording it, so that notices really disappear when
        // opening dismisses them.
        made.presentation.dismissAllNotifications = [this] {
            note("notices dismissed");
            notifications->dismissAll();
        };
        made.presentation.deviceUIDidShow = [this] { note("device lists shown"); };
        made.presentation.deviceUIDidHide = [this] { note("device lists gone"); };
        made.launchCount = [this] { return launches; };
        made.versionHighestLaunchedBefore = [this] { return versionBefore; };
        made.statusItemReady = [this] { return itemReady; };
        // The work is only collected in whenReady; this class never runs it, so a test that sets
        // itemReady to false has to call the entries itself.
        made.performWhenStatusItemReady = [this](std::function<void()> work) { whenReady.push_back(std::move(work)); };
        made.alternateMenuContent = [] { return MenuGroup::build({}); };
        made.model = model;
        return made;
    }
    void install()
    {
        installStatusItemInteraction(interaction(), item->statusItem(), application());
        items.world.runUntilIdle();
        // Installing may itself cause calls and announcements. Both records are emptied after the
        // queue is idle, so the first look() reports only what the test's own events caused.
        calls.clear();
        platform::appkit::AccessibilityNotifications::reset();
    }

    const std::shared_ptr<StatusItemInteraction>& interaction() const { return item->interaction(); }
    void note(std::string call) { calls.push_back(std::move(call)); }

    // What a person would see now, then what the application was asked since the last look.
    std::string look()
    {
        // The parts are joined in a fixed order that the expected strings must follow: state,
        // pinned, pressed, screen, looked at, highlight, announcements, then the calls. Looking
        // empties the records, so a second look with nothing in between tells only the lasting
        // state.
        const bool open = popover->isShown() && popover->isVisible();
        // For a closed popover this tells how a hide is set to go, not that one took place: a
        // popover that was never opened already reads "closed animated".
        std::string seen = open ? "open" : popover->animatesHide() ? "closed animated" : "closed at once";
        if (popover->mainState().isPinned())
            seen += " pinned";
        if (interaction()->isHighlighted())
            seen += " pressed";
        // The first screen starts at x = 0 and the second at 1440, so a left edge above zero means
        // B.
        if (const auto screen = popover->screen(); screen && popover->isVisible())
            seen += CGRectGetMinX(screen->frame()) > 0 ? " on B" : " on A";
        // Compared with the count at the last look, so several requests between two looks are
        // reported once.
        if (popover->lookAtMeCount() > looks) {
            seen += " looked at";
            looks = popover->lookAtMeCount();
        }
        if (model->firstLaunchHighlightPresented())
            seen += " highlight";
        for (const auto& posted : platform::appkit::AccessibilityNotifications::posted())
            if (posted.name == platform::appkit::kAccessibilityAnnouncementRequestedNotification)
                if (const auto* words = std::get_if<std::string>(&posted.userInfo.at(platform::appkit::kAccessibilityAnnouncementKey)))
                    seen += " said \"" + *words + "\"";
        platform::appkit::AccessibilityNotifications::reset();
        for (const std::string& call : calls)
            seen += " | " + call;
        calls.clear();
        return seen;
    }

    // The events a person or the system makes.
    void pressItem() { status_item_testing::press(*interaction(), status_item_testing::Press::Left); }
    // The pointer moves along with the item: the item's window now starts at x = 2590, past the
    // boundary at 1440, and the pointer at 2600 lies on it, as it would for a press there.
    void moveItemToScreenB()
    {
        item->statusItem()->button()->window()->setFrameOrigin(CGPointMake(2590, 876));
        platform::appkit::Pointer::moveTo(CGPointMake(2600, 888));
    }
    // The pointer and the mouse-down come before the session's end, so that whoever handles the
    // end can see where the press fell. The place is the only thing that tells a click on empty
    // screen from a press on the meter item.
    void pressElsewhereAndEndSession(CGPoint where)
    {
        platform::appkit::Pointer::moveTo(where);
        platform::appkit::EventSource::noteEventNow(platform::appkit::EventType::LeftMouseDown);
        interaction()->cancelExpandedSessionWithAnimated(false);
    }
    void pressMeterAndEndSession()
    {
        const CGRect frame = *meter->statusItem()->buttonFrameOnScreen();
        pressElsewhereAndEndSession(CGPointMake(CGRectGetMidX(frame), CGRectGetMidY(frame)));
    }
    void changeSpace()
    {
        // The popover is marked as off the active Space before the change is announced, so that
        // handlers of the announcement already find it there.
        platform::appkit::setOnActiveSpace(*popover, false);
        platform::appkit::postActiveSpaceDidChange();
    }
    void mouseDownInAnotherApplication()
    {
        platform::appkit::Event::deliverToOtherApplications(
            platform::appkit::Event::mouseEvent(platform::appkit::EventType::LeftMouseDown, CGPointMake(300, 300), 0, 0, 0, 1, 1));
    }
    void dragFilesOver(bool entering)
    {
        // The pasteboard is found by name and emptied on each call, so it holds exactly one file
        // however often a drag is repeated.
        auto pasteboard = platform::appkit::Pasteboard::withName("presentation.files");
        pasteboard->clearContents();
        pasteboard->writeItems({platform::appkit::PasteboardItem::withFileURL(platform::foundation::URL::fileURL("/music/song.flac"))});
        platform::appkit::DraggingInfo info;
        info.draggingPasteboard = pasteboard;
        info.draggingSourceOperationMask = platform::appkit::kDragOperationEvery;
        auto& button = *item->statusItem()->button();
        if (entering)
            button.draggingEntered(info);
        else
            button.draggingExited(&info);
    }
    // Calls the action directly, without a key event. The hot key must exist by then, so this
    // belongs after install().
    void pressHotKey() { bringTonaraForwardHotkey()->action(); }

    // Declared first and therefore destroyed last: the item, the model and the popover are let go
    // while the virtual world beneath them still exists.
    status_item_testing::StatusItemWorld items;
    std::shared_ptr<TNQXMainPopoverController> controller;
    std::shared_ptr<TNQXMainPopoverWindow> popover;
    std::shared_ptr<StatusButton> item;
    std::shared_ptr<StatusButton> meter;
    std::shared_ptr<VolumeController> volume = std::make_shared<VolumeController>();
    std::shared_ptr<TNUserNotificationCenter> notifications = TNUserNotificationCenter::make();
    std::shared_ptr<TNQXStatusItemModel> model;
    std::vector<std::string> calls;
    // The lookAtMeCount() already reported by look().
    int looks = 0;
    // From here to itemReady are the answers the callbacks in application() give; the defaults
    // describe an unlocked application whose item is ready.
    bool locked = false;
    int settingsMode = 0;
    int64_t launches = 10;
    std::string versionBefore = "6.1";
    bool itemReady = true;
    std::vector<std::function<void()>> whenReady;
    // A reference to the one hook slot of the whole process, which is why the destructor has to
    // restore it.
    platform::runtime::HookSlot<void(platform::appkit::Window&)>& forward = platform::appkit::Window::orderFrontRegardlessHook();
};

} // namespace status_item_presentation_testing
