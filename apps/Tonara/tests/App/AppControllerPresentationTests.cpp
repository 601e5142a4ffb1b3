// The application controller's status-item gate, the main popover shown by itself once the status item shows, and
// where an effect's popover animates to.
#include "TNAppController.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EffectEditorStandIns.h"
#include "MWScreenGeometry.h"
#include "TNStatusItemGeometry.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Screen.h"
#include "platform/AppKit/StatusItem.h"
#include "platform/AppKit/Window.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/System/WindowServerScene.h"

using namespace std::chrono_literals;
using platform::appkit::Application;
using platform::appkit::StatusBar;

namespace {

class StatusItemGate : public ::testing::Test {
protected:
    StatusItemGate()
    {
        Application::shared().reset();
        TNAppController::resetStatusItemGate();
        TNGenieTargets::reset();
    }
    ~StatusItemGate() override
    {
        TNGenieTargets::reset();
        TNAppController::resetStatusItemGate();
        for (const auto& window : platform::appkit::applicationWindows())
            window->close();
        Application::shared().setDelegate(nullptr);
        Application::shared().reset();
        world.runUntilIdle();
    }

    void queue(const std::string& name)
    {
        TNAppController::performWhenStatusItemVisible([this, name] { ran.push_back(name); });
    }

    platform::testing::World world;
    platform::defaults::testing::ScratchDirectory settings;
    std::vector<std::string> ran;
};

TEST_F(StatusItemGate, HeldWorkRunsInOrderOnceTheItemsWindowShowsOrAfterTwoSecondsAndNeverTwice)
{
    struct Case {
        const char* what;
        bool becomesVisible;
        platform::dispatch::Duration opensAfter;
    };
    const Case cases[] = {{"its window shows", true, 300ms}, {"never visible", false, 2s}};
    for (const Case& c : cases) {
        TNAppController::resetStatusItemGate();
        ran.clear();
        auto item = StatusBar::systemStatusBar().statusItemWithLength(30);
        item->button()->window()->setOcclusionState(0);
        queue("first");
        queue("second");
        TNAppController::awaitStatusItemVisible(item);
        world.advance(c.opensAfter - 1ms);
        EXPECT_TRUE(ran.empty()) << c.what;
        if (c.becomesVisible)
            item->button()->window()->setOcclusionState(platform::appkit::kWindowOcclusionStateVisible);
        world.advance(1ms);
        EXPECT_EQ(ran, (std::vector<std::string> {"first", "second"})) << c.what;
        world.advance(5s);
        TNAppController::statusItemDidBecomeVisible();
        EXPECT_EQ(ran.size(), 2U) << c.what << ": once each";
        queue("later");
        EXPECT_EQ(ran.back(), "later") << c.what << ": at once from then on";
        StatusBar::systemStatusBar().removeStatusItem(item);
    }
}

TEST_F(StatusItemGate, AnItemWithoutAWindowOpensTheGateAtOnce)
{
    queue("held");
    TNAppController::awaitStatusItemVisible(nullptr);
    EXPECT_EQ(ran, std::vector<std::string> {"held"});
    EXPECT_TRUE(TNAppController::statusItemVisible());
}

TEST_F(StatusItemGate, AFirstLaunchShowsThePopoverOnlyOnceTheMenuBarManagerNoLongerHidesTheItem)
{
    TNAppController::Launch launch;
    launch.launchCount = [] { return int64_t(1); };
    launch.versionLaunchedBefore = [] { return true; };
    launch.beginTour = [](std::function<void()> done) { done(); };
    launch.checkPermissions = [](std::function<void()> done) { done(); };
    // One screen, so that the item's window lies on one and only its cover hides it.
    auto scene = platform::system::WindowServerScene::read(
        R"({"screens": [{"frame": [0, 0, 1440, 900], "displayID": 1, "backingScaleFactor": 1}]})");
    ASSERT_TRUE(scene.ok());
    platform::appkit::Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));
    auto controller = std::make_shared<TNAppController>(std::move(launch));
    Application::shared().setDelegate(controller);
    EXPECT_EQ(controller->mainPopoverDontMake(), nullptr) << "nothing made before the start";
    controller->applicationWillFinishLaunching();
    controller->applicationDidFinishLaunching();
    world.runUntilIdle();
    ASSERT_NE(controller->statusItem(), nullptr);
    const auto& item = controller->statusItem();
    const auto& window = item->button()->window();

    // A menu-bar manager covers the item: its window is not visible, and no warp goes there.
    window->setOcclusionState(0);
    EXPECT_FALSE(TNGenieTargets::genieTarget(nullptr).has_value());
    world.advance(2s);
    EXPECT_TRUE(TNAppController::statusItemVisible());
    world.advance(1s);
    EXPECT_EQ(controller->mainPopoverShows(), 0) << "not while the item is hidden";
    window->setOcclusionState(platform::appkit::kWindowOcclusionStateVisible);
    world.advance(500ms);
    EXPECT_EQ(controller->mainPopoverShows(), 1);
    EXPECT_FALSE(Application::shared().isActive()) << "shown without activating";
    world.advance(2s);
    EXPECT_EQ(controller->mainPopoverShows(), 1);
    const std::optional<CGRect> frame = buttonFrameOnScreen(*item);
    ASSERT_TRUE(frame.has_value());
    const auto target = TNGenieTargets::genieTarget(nullptr);
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(target->frame, CGRectMake(CGRectGetMidX(*frame), CGRectGetMinY(*frame), 0, 0)) << "the middle of its bottom edge";
    EXPECT_EQ(target->view, TNMainStatusItemAutosaveName);
    item->setVisible(false);
    EXPECT_FALSE(TNGenieTargets::genieTarget(nullptr).has_value()) << "not while the item is hidden";
    item->setVisible(true);
    controller->unlockUserInterface();
    platform::appkit::Screen::setScene(nullptr);
}

TEST_F(StatusItemGate, ThePopoverHangsUnderAVisibleItemElseStaysFreeOnScreenAndAShownOneDoesNotMove)
{
    auto scene = platform::system::WindowServerScene::read(
        R"({"screens": [{"frame": [0, 0, 1440, 900], "displayID": 1, "backingScaleFactor": 1}]})");
    ASSERT_TRUE(scene.ok());
    platform::appkit::Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));
    auto controller = std::make_shared<TNAppController>(TNAppController::Launch {});
    Application::shared().setDelegate(controller);
    controller->createStatusItem();
    const auto& item = controller->statusItem();
    const auto& barWindow = item->button()->window();
    barWindow->setOcclusionState(platform::appkit::kWindowOcclusionStateVisible);
    const auto& popover = controller->mainPopover();
    EXPECT_EQ(controller->mainPopover(), popover) << "made once";

    // Hidden by a menu-bar manager: free, on screen, at its top-left corner brought onto the screen.
    barWindow->setOcclusionState(0);
    popover->setFrame(CGRectMake(-500, 100, 360, 480));
    controller->showMainPopoverWithActivate(false);
    EXPECT_EQ(popover->shownAttached(), false);
    EXPECT_FALSE(popover->hasTarget());
    EXPECT_EQ(popover->orientation(), 1);
    EXPECT_EQ(popover->frame(), ensureFrameOnscreen(CGRectMake(-500, 100, 360, 480)));
    EXPECT_FALSE(Application::shared().isActive());

    // Already shown: it stays where it is, and with activation it becomes key.
    const CGRect placed = popover->frame();
    barWindow->setOcclusionState(platform::appkit::kWindowOcclusionStateVisible);
    controller->showMainPopoverWithActivate(true);
    EXPECT_EQ(popover->frame(), placed);
    EXPECT_EQ(popover->shownAttached(), true);
    EXPECT_TRUE(popover->isKeyWindow());
    EXPECT_TRUE(Application::shared().isActive());

    // Not shown, under a visible item: attached to the button's bottom edge.
    popover->setShown(false);
    popover->orderOut();
    controller->showMainPopoverWithActivate(false);
    const std::optional<CGRect> button = buttonFrameOnScreen(*item);
    ASSERT_TRUE(button.has_value());
    EXPECT_EQ(popover->shownAttached(), true);
    EXPECT_TRUE(popover->hasTarget());
    EXPECT_EQ(popover->targetScreenRect(), CGRectMake(button->origin.x, button->origin.y, button->size.width, 0));
    EXPECT_EQ(controller->mainPopoverShows(), 3);
    world.runUntilIdle();
    platform::appkit::Screen::setScene(nullptr);
}

} // namespace
