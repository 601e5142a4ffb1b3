// The application controller's status-item gate, the main popover shown by itself once the status item shows, and
// where an effect's popover animates to.
#include "TNAppController.h"
#include "TNApplicationMarkup.h"
#include "TNQXMainPopoverState.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

#include "TNQXMainModel.h"
#include "FocusedNotification.h"
#include "MWUpdaterStatus.h"
#include "TNQXSectionTexts.h"
#include "TNQXSettingsModel.h"
#include "TNQXMainPopoverWindow.h"
#include "TNQXPresetManagerModel.h"
#include "MWScreenGeometry.h"
#include "QXModelBase.h"
#include "TNStatusItemGeometry.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/SavePanel.h"
#include "platform/AppKit/Screen.h"
#include "platform/AppKit/StatusItem.h"
#include "platform/AppKit/Window.h"
#include "platform/AppKit/WindowDrawing.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Foundation/Check.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/System/WindowServerScene.h"

using namespace std::chrono_literals;
using platform::appkit::Application;
using platform::appkit::StatusBar;

namespace {

// One screen of 1440 × 900, so that the status item's window lies on one and only a cover hides it.
void oneScreen()
{
    auto scene = platform::system::WindowServerScene::read(
        R"({"screens": [{"frame": [0, 0, 1440, 900], "displayID": 1, "backingScaleFactor": 1}]})");
    platform::check(scene.ok(), "the one screen's scene");
    // The scene applies to the whole process. Tests that call this therefore set it back to null
    // at their end.
    platform::appkit::Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));
}

class StatusItemGate : public ::testing::Test {
protected:
    StatusItemGate()
    {
        // The main item's content is markup, as at the application's start.
        TNInstallApplicationMarkup();
        // The main popover's persisted state, read from this test's own settings.
        TNQXMainPopoverState::shared().reload();
        // The popover shows the shared main model: one of the test's own, not one over the user's settings.
        TNQXMainModel::setSharedForTesting(TNQXMainModel::make(nullptr));
        // The application, the gate and the warp targets are all shared state. They are cleared
        // before each test as well as after, so a test does not depend on what ran before it.
        Application::shared().reset();
        TNAppController::resetStatusItemGate();
        TNGenieTargets::reset();
    }
    // The shared model, the targets and the gate go back first, then the windows close while the
    // delegate is still set, and the loop is drained last with the fixture's members still alive.
    ~StatusItemGate() override
    {
        TNQXMainModel::resetSharedForTesting();
        TNGenieTargets::reset();
        TNAppController::resetStatusItemGate();
        for (const auto& window : platform::appkit::applicationWindows())
            window->close();
        Application::shared().setDelegate(nullptr);
        Application::shared().reset();
        world.runUntilIdle();
    }

    // Names are recorded in the order the work runs. The closure refers to the fixture, so held
    // work must not run after the fixture is gone.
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
    // For the first case the gate is still shut at 299 ms; the window then shows and both pieces
    // have run by 300 ms. For the second nothing happens at 1999 ms and the deadline opens the
    // gate at 2000 ms.
    const Case cases[] = {{"its window shows", true, 300ms}, {"never visible", false, 2s}};
    for (const Case& c : cases) {
        TNAppController::resetStatusItemGate();
        ran.clear();
        auto item = StatusBar::systemStatusBar().statusItemWithLength(30);
        // The window is marked hidden before the waiting starts. If it were visible, the gate
        // could open at once and the check before the opening time would fail.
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
        // Five seconds take the first case past the two-second deadline as well, and the next call
        // reports the item visible by hand. Neither may run the two pieces again.
        world.advance(5s);
        TNAppController::statusItemDidBecomeVisible();
        EXPECT_EQ(ran.size(), 2U) << c.what << ": once each";
        // Time is not advanced after this call, so the work has to run inside it.
        queue("later");
        EXPECT_EQ(ran.back(), "later") << c.what << ": at once from then on";
        // The item is taken out so that the next case starts with one item of its own in the bar.
        StatusBar::systemStatusBar().removeStatusItem(item);
    }
}

TEST_F(StatusItemGate, AnItemWithoutAWindowOpensTheGateAtOnce)
{
    queue("held");
    // Null stands for an item that cannot be waited for. The held work runs inside this call,
    // without any time passing.
    TNAppController::awaitStatusItemVisible(nullptr);
    EXPECT_EQ(ran, std::vector<std::string> {"held"});
    EXPECT_TRUE(TNAppController::statusItemVisible());
}

TEST_F(StatusItemGate, AFirstLaunchShowsThePopoverOnlyOnceTheMenuBarManagerNoLongerHidesTheItem)
{
    TNAppController::Launch launch;
    // Launch count 1 with a known version is the one combination that shows the popover by itself;
    // with a new version the release notes would take its place.
    launch.launchCount = [] { return int64_t(1); };
    launch.versionLaunchedBefore = [] { return true; };
    launch.beginTour = [](std::function<void()> done) { done(); };
    launch.checkPermissions = [](std::function<void()> done) { done(); };
    oneScreen();
    auto controller = std::make_shared<TNAppController>(std::move(launch));
    Application::shared().setDelegate(controller);
    // This accessor asks for the popover without creating it, so the check does not disturb what
    // it checks.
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
    // Two waits are kept apart here. After two seconds the gate opens though the window is still
    // hidden, but the popover also waits for the window itself and has not been shown a second
    // later.
    world.advance(2s);
    EXPECT_TRUE(TNAppController::statusItemVisible());
    world.advance(1s);
    EXPECT_EQ(controller->mainPopoverShows(), 0) << "not while the item is hidden";
    window->setOcclusionState(platform::appkit::kWindowOcclusionStateVisible);
    // Half a second is allowed for the controller to notice the window and show the popover.
    world.advance(500ms);
    EXPECT_EQ(controller->mainPopoverShows(), 1);
    EXPECT_FALSE(Application::shared().isActive()) << "shown without activating";
    // Further time with the item visible must not bring a second show.
    world.advance(2s);
    EXPECT_EQ(controller->mainPopoverShows(), 1);
    const std::optional<CGRect> frame = buttonFrameOnScreen(*item);
    ASSERT_TRUE(frame.has_value());
    const auto target = TNGenieTargets::genieTarget(nullptr);
    ASSERT_TRUE(target.has_value());
    // The target is a rectangle of no size: a button at x 100 with a width of 30 gives x 115, at
    // the button's lowest y.
    EXPECT_EQ(target->frame, CGRectMake(CGRectGetMidX(*frame), CGRectGetMinY(*frame), 0, 0)) << "the middle of its bottom edge";
    EXPECT_EQ(target->view.lock(), item->button()) << "the status button receives it";
    // A covered item and an invisible one both lose the target. Here the window's occlusion is
    // left alone and just the item's own flag changes.
    item->setVisible(false);
    EXPECT_FALSE(TNGenieTargets::genieTarget(nullptr).has_value()) << "not while the item is hidden";
    item->setVisible(true);
    controller->unlockUserInterface();
    platform::appkit::Screen::setScene(nullptr);
}

TEST_F(StatusItemGate, ThePopoverHangsUnderAVisibleItemElseStaysFreeOnScreenAndAShownOneDoesNotMove)
{
    oneScreen();
    auto controller = std::make_shared<TNAppController>(TNAppController::Launch {});
    Application::shared().setDelegate(controller);
    // The item is made directly, without a launch, so no launch step shows the popover in between
    // and the count of shows at the end comes from this test's calls.
    controller->createStatusItem();
    const auto& item = controller->statusItem();
    const auto& barWindow = item->button()->window();
    barWindow->setOcclusionState(platform::appkit::kWindowOcclusionStateVisible);
    const auto& popover = controller->mainPopover();
    EXPECT_EQ(controller->mainPopover(), popover) << "made once";

    // Hidden by a menu-bar manager: free, on screen, at its top-left corner brought onto the screen.
    barWindow->setOcclusionState(0);
    // From x -500 with a width of 360 the frame ends at -140, wholly off the left edge of the
    // screen. The expected place is computed with the same helper from the same frame.
    popover->setFrame(CGRectMake(-500, 100, 360, 480));
    controller->showMainPopoverWithActivate(false);
    EXPECT_EQ(popover->state(), QXPopover::kStateTornOff) << "shown free";
    EXPECT_FALSE(popover->hasTarget());
    EXPECT_EQ(popover->orientation(), 1);
    EXPECT_EQ(popover->frame(), ensureFrameOnscreen(CGRectMake(-500, 100, 360, 480)));
    EXPECT_FALSE(Application::shared().isActive());

    // Already shown: it stays where it is, and with activation it becomes key.
    const CGRect placed = popover->frame();
    // The item can be seen again, so a new show would attach the popover. What keeps it free and
    // in place is that it is already shown.
    barWindow->setOcclusionState(platform::appkit::kWindowOcclusionStateVisible);
    controller->showMainPopoverWithActivate(true);
    EXPECT_EQ(popover->frame(), placed);
    EXPECT_EQ(popover->state(), QXPopover::kStateTornOff) << "nor is it attached now";
    EXPECT_TRUE(popover->isKeyWindow());
    EXPECT_TRUE(Application::shared().isActive());

    // Not shown, under a visible item: attached to the button's bottom edge.
    popover->setShown(false);
    popover->orderOut();
    controller->showMainPopoverWithActivate(false);
    const std::optional<CGRect> button = buttonFrameOnScreen(*item);
    ASSERT_TRUE(button.has_value());
    EXPECT_EQ(popover->state(), QXPopover::kStateAttached);
    EXPECT_TRUE(popover->hasTarget());
    // The lower edge, standing as the point-high strip above it.
    EXPECT_EQ(popover->targetScreenRect(), CGRectMake(button->origin.x, button->origin.y, button->size.width, 1));
    // Each call is counted, including the one that left the popover where it was.
    EXPECT_EQ(controller->mainPopoverShows(), 3);
    world.runUntilIdle();
    platform::appkit::Screen::setScene(nullptr);
}


TEST_F(StatusItemGate, AWarpGoesToTheSourcesRowElseItsOwnItemElseTheMainItemWhileEachCanBeSeen)
{
    oneScreen();
    auto controller = std::make_shared<TNAppController>(TNAppController::Launch {});
    Application::shared().setDelegate(controller);
    const auto model = std::make_shared<QXModelBase>();
    // The source is told apart by its address alone, so the model is kept in a local for the whole
    // test.
    const QXModelBase* const source = model.get();
    EXPECT_FALSE(controller->genieTarget(source).has_value()) << "no item, no popover";

    controller->createStatusItem();
    const auto& main = controller->statusItem();
    main->button()->window()->setOcclusionState(platform::appkit::kWindowOcclusionStateVisible);
    auto own = StatusBar::systemStatusBar().statusItemWithLength(30);
    own->setAutosaveName("source-item");
    own->button()->window()->setOcclusionState(platform::appkit::kWindowOcclusionStateVisible);
    // The controller is told which item belongs to which source. Any other source gets null and so
    // falls through to the main item.
    controller->setSourceStatusItems([&](const QXModelBase* asked) { return asked == source ? own : nullptr; });
    const auto& popover = controller->mainPopover();
    const auto rowView = platform::appkit::View::create(CGRectMake(0, 0, 40, 20));
    // The target refers to its view weakly, so the local view has to stay alive for the row to be
    // matched.
    const TNGenieTarget row {CGRectMake(10, 20, 0, 0), rowView};
    popover->setRowGenieTargets([&](const QXModelBase* asked) -> std::optional<TNGenieTarget> {
        if (asked == source)
            return row;
        return std::nullopt;
    });
    // Builds the expected target the same way for both items: a point at the middle of the
    // button's lower edge. It needs an item that has a frame on screen.
    auto bottomMiddle = [](const platform::appkit::StatusItem& item) {
        const CGRect frame = buttonFrameOnScreen(item).value();
        return CGRectMake(CGRectGetMidX(frame), CGRectGetMinY(frame), 0, 0);
    };

    // From here the choices are taken away one at a time: first the row, by hiding the popover,
    // then the source's own item, by covering it, then the main item.
    popover->show(true);
    EXPECT_EQ(controller->genieTarget(source), row) << "its row in the shown popover";
    popover->setShown(false);
    popover->orderOut();
    EXPECT_EQ(controller->genieTarget(source), (TNGenieTarget {bottomMiddle(*own), own->button()})) << "its own item";
    own->button()->window()->setOcclusionState(0);
    EXPECT_EQ(controller->genieTarget(source), (TNGenieTarget {bottomMiddle(*main), main->button()}))
        << "its own item covered: the main item";
    // A null source has no row or item of its own, so it reaches the main item directly. The
    // shared entry point gives what the controller gives.
    EXPECT_EQ(TNGenieTargets::genieTarget(nullptr), (TNGenieTarget {bottomMiddle(*main), main->button()}))
        << "the effects reach the same answer";
    // An item that becomes invisible has left the bar, as one dragged out does; it does not come back by itself.
    main->setVisible(false);
    EXPECT_FALSE(controller->genieTarget(source).has_value()) << "nothing can be seen";
    EXPECT_EQ(controller->mainStatusItemButton(), nullptr);
    EXPECT_EQ(main->button()->window(), nullptr) << "taken out of the bar";
    // Setting the flag again does not put the item back into the bar, so the controller still has
    // no button to offer.
    main->setVisible(true);
    EXPECT_EQ(controller->mainStatusItemButton(), nullptr);
    StatusBar::systemStatusBar().removeStatusItem(own);
    platform::appkit::Screen::setScene(nullptr);
}

TEST_F(StatusItemGate, HidingThePopoverWaitsForAModalWindowOrASavePanelAndTheQuickConfigManagerOpensOnTheModel)
{
    auto controller = std::make_shared<TNAppController>(TNAppController::Launch {});
    Application::shared().setDelegate(controller);
    const auto& popover = controller->mainPopover();
    // Each case puts its obstacle in place when called and returns the closure that removes it, so
    // the loop can check the popover while the obstacle stands.
    struct Case {
        const char* what;
        std::function<std::function<void()>()> block;   // answers what unblocks
        bool hides;
    };
    const Case cases[] = {
        {"nothing in the way", [] { return [] { }; }, true},
        {"a modal window", [] {
             // The session is captured by value, so it lives on until the undo closure ends it.
             auto session = Application::shared().beginModalSessionForWindow(platform::appkit::Window::create(CGRectMake(0, 0, 10, 10)));
             return [session] { Application::shared().endModalSession(session); };
         }, false},
        {"a save panel on it", [&] {
             // The panel is a sheet on the popover. Answering it with nothing ends it without a
             // chosen file.
             auto panel = platform::appkit::Window::create<platform::appkit::SavePanel>();
             panel->beginSheetModalForWindow(popover, nullptr);
             return [panel] { panel->answer(std::nullopt); };
         }, false},
        {"an ordinary sheet on it", [&] {
             // The pair with the case above shows that it is the save panel that holds the popover
             // open, not the mere presence of a sheet.
             auto sheet = platform::appkit::Window::create(CGRectMake(0, 0, 10, 10));
             popover->beginSheet(sheet);
             return [&popover, sheet] { popover->endSheet(sheet); };
         }, true},
        {"a shortcut recording in it", [&] {
             // The flag stands for a recording in progress; no real recording is started.
             popover->setAssociatedFlag(true);
             return [&popover] { popover->setAssociatedFlag(false); };
         }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        controller->showMainPopoverWithActivate(false);
        const auto unblock = c.block();
        // Both results are read straight after this call, before the loop runs, so the popover has
        // to count as hidden at once even when animation was asked for.
        controller->hideMainPopoverWithAnimated(true);
        EXPECT_EQ(!popover->isShown(), c.hides);
        EXPECT_EQ(!popover->isVisible(), c.hides);
        // The obstacle is removed and the loop drained before the next row. A row that kept the
        // popover open leaves it shown, and the next row's show call then finds it so.
        unblock();
        world.runUntilIdle();
    }
    // The wish to animate is combined with what the environment allows, so the expectation is
    // computed and not fixed to true.
    EXPECT_EQ(popover->animatesHide(), TNQXMarkupPopoverWindow::animationAllowed()) << "asked to animate";
    // The main model over a source list of its own: the manager is presented over the Vedid Uvazods.
    TNQXMainModel::setSharedForTesting(TNQXMainModel::make(nullptr));
    controller->showQXQuickConfigManager();
    EXPECT_TRUE(TNQXMainModel::sharedForMarkup().quickConfigManagerPresented());
    ASSERT_TRUE(TNQXMainModel::sharedForMarkup().quickConfigManagerModel());
    EXPECT_EQ(TNQXMainModel::sharedForMarkup().quickConfigManagerModel()->title(), "Vedid Uvazods");
    TNQXMainModel::resetSharedForTesting();
}


TEST_F(StatusItemGate, TheMainPopoverReachesTheMainModelsKeysAndTheControllersShowForASheet)
{
    oneScreen();
    auto controller = std::make_shared<TNAppController>(TNAppController::Launch {});
    Application::shared().setDelegate(controller);
    controller->createStatusItem();
    controller->statusItem()->button()->window()->setOcclusionState(platform::appkit::kWindowOcclusionStateVisible);
    const auto& popover = controller->mainPopover();
    ASSERT_NE(controller->mainPopoverController(), nullptr);
    EXPECT_TRUE(popover->installed());

    // A sheet about to begin on the hidden popover: the status item presents it under itself, with activation, so
    // the controller's own show is not needed.
    auto sheet = platform::appkit::Window::create(CGRectMake(0, 0, 200, 100));
    // Nothing has shown the popover yet, so its being shown below is the work of this call alone.
    // The count of 0 tells this path from the controller's own show.
    popover->beginSheet(sheet);
    EXPECT_TRUE(popover->isShown());
    EXPECT_EQ(popover->state(), QXPopover::kStateAttached) << "under the visible item";
    EXPECT_EQ(controller->mainPopoverShows(), 0);
    EXPECT_TRUE(Application::shared().isActive());
    popover->endSheet(sheet);
    world.runUntilIdle();

    // The popover's key-downs reach the shared main model, which the popover is made over; a key that is none of
    // its commands goes on.
    const auto& offer = TNQXMainPopoverWindow::applicationHooks().mainModelHandleKeyDown;
    ASSERT_TRUE(offer);
    // A plain x press addressed to the popover's window. False below means the model did not take
    // the key, so it can go on.
    const auto key = platform::appkit::Event::keyEvent(platform::appkit::EventType::KeyDown, CGPointZero, 0, 0,
        popover->windowNumber(), "x", "x", false, 7);
    EXPECT_FALSE(offer(key, *popover));
    EXPECT_TRUE(TNQXMainModel::sharedForMarkupIfAvailable());
    // The shared model is exchanged while the popover and the hook stay as they are. The hook must
    // cope with the new one and still decline the key.
    TNQXMainModel::setSharedForTesting(TNQXMainModel::make(nullptr));
    EXPECT_FALSE(offer(key, *popover));
    TNQXMainModel::resetSharedForTesting();
    controller->hideMainPopoverWithAnimated(false);
    platform::appkit::Screen::setScene(nullptr);
}

TEST_F(StatusItemGate, TheExcludedNotesLinkOpensSettingsOnTheAudioTabAndTheCapsuleFollowsTheVersionCentre)
{
    oneScreen();
    auto controller = std::make_shared<TNAppController>(TNAppController::Launch {});
    Application::shared().setDelegate(controller);
    (void)controller->mainPopover();
    // This local hides the fixture's scratch directory of the same name for the rest of the test.
    const auto& settings = TNQXSettingsModel::shared();
    // Another tab is selected and the pending request cleared first, so that the Audio tab and the
    // request found below must come from the link.
    settings->selectTab(TNQXSettingsModel::kGeneralTab);
    FocusedNotification::shared()->setRequest(std::nullopt);

    TNQXSectionTexts::openExcludedApplicationsSettings();
    world.runUntilIdle();
    EXPECT_EQ(settings->selectedTab(), TNQXSettingsModel::kAudioTab);
    const auto& calls = controller->windowOpenerCalls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "showPrefs:"), calls.end()) << "the Settings window opens";
    const auto request = FocusedNotification::shared()->request();
    // Asserted before it is read, since the lines below look inside the optional.
    ASSERT_TRUE(request);
    EXPECT_EQ(request->id, "AppExclusions");
    // The request names the item to point out but no particular window.
    EXPECT_EQ(request->windowNumber, std::nullopt);

    auto model = TNQXMainModel::make(nullptr);
    // One model is asked twice, so it has to read the version centre at each call and not keep the
    // first answer. Ending on false also leaves the shared mark off.
    for (bool found : {true, false}) {
        MWVersionCenter::shared().setPastVersionCheckFoundNewVersion(found);
        EXPECT_EQ(model->updateAvailableVisible(), found);
    }
    // The link opened a real window, and it is closed while the screen's scene still applies.
    for (const auto& window : platform::appkit::applicationWindows())
        window->close();
    platform::appkit::Screen::setScene(nullptr);
}

TEST_F(StatusItemGate, APictureOfTheStartShowsThePopoverHangingUnderItsStatusItem)
{
    // The picture has the size of the one screen at scale 1, so a point on screen is one pixel and
    // no scaling is needed below.
    constexpr int kWidth = 1440, kHeight = 900;
    oneScreen();
    TNAppController::Launch launch;
    // Launch 4 of a known version brings no tour, no release notes and no popover by itself. The
    // popover in the picture comes from the explicit show call.
    launch.launchCount = [] { return int64_t(4); };
    launch.versionLaunchedBefore = [] { return true; };
    launch.beginTour = [](std::function<void()> done) { done(); };
    launch.checkPermissions = [](std::function<void()> done) { done(); };
    auto controller = std::make_shared<TNAppController>(std::move(launch));
    Application::shared().setDelegate(controller);
    controller->applicationWillFinishLaunching();
    controller->applicationDidFinishLaunching();
    world.runUntilIdle();
    const auto& item = controller->statusItem();
    ASSERT_NE(item, nullptr);
    item->button()->window()->setOcclusionState(platform::appkit::kWindowOcclusionStateVisible);
    controller->showMainPopoverWithActivate(false);
    const auto& popover = controller->mainPopover();
    const CGRect button = buttonFrameOnScreen(*item).value();
    // The frame may take in more than the body, so the position is checked on the body. Screen
    // coordinates grow upwards: with the menu bar's bottom at 870 the body's top is expected at
    // 869.
    const CGRect body = popover->bodyForFrame(popover->frame());
    EXPECT_DOUBLE_EQ(CGRectGetMaxY(body), platform::appkit::Screen::mainScreen()->menuBarBottomY() - 1)
        << "its body's top a point below the menu bar";
    EXPECT_NEAR(CGRectGetMidX(body), CGRectGetMidX(button), 0.5) << "centred under the button";

    auto bitmap = platform::graphics::Bitmap::create(kWidth, kHeight);
    ASSERT_TRUE(bitmap.ok());
    const platform::graphics::Color desktop {0.1, 0.1, 0.15, 1};
    {
        // The inner block ends the drawing context before the bitmap is read or written.
        platform::graphics::CairoDrawingContext context(*bitmap);
        // The desktop is filled first because the windows are drawn over it.
        context.setFillColor(desktop);
        context.beginPath();
        context.addRect(CGRectMake(0, 0, kWidth, kHeight));
        context.fillPath();
        platform::appkit::drawWindows(context, CGRectMake(0, 0, kWidth, kHeight));
    }
    // Top-left coordinates in the picture, y downwards.
    auto pixelAt = [&](CGPoint screen) { return bitmap->pixel(int(screen.x), int(kHeight - screen.y)); };
    // A point near the lower-left corner, far from the menu bar and the popover, gives the plain
    // desktop.
    const auto background = pixelAt(CGPointMake(10, 10));
    const auto inPopover = pixelAt(CGPointMake(CGRectGetMidX(popover->frame()), CGRectGetMidY(popover->frame())));
    // The three colours are compared together, so one differing channel is enough. Alpha is left
    // out.
    EXPECT_NE(std::tie(background.red, background.green, background.blue), std::tie(inPopover.red, inPopover.green, inPopover.blue))
        << "the popover is drawn over the desktop";
    // A folder of this process's own: runs beside each other share the temporary folder.
    const auto folder = std::filesystem::path(::testing::TempDir()) / ("application-start-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(bitmap->writePNG(folder / "application-start.png"));
    // The picture is written a second time just when the variable is set, because the temporary
    // folder is deleted below.
    if (const char* keep = std::getenv("TONARA_PICTURE_DIR")) {
        EXPECT_TRUE(bitmap->writePNG(std::filesystem::path(keep) / "application-start.png"));
    }
    // Removed with its contents; the process number in its name keeps this from touching another
    // run's folder.
    std::filesystem::remove_all(folder);
    controller->unlockUserInterface();
    platform::appkit::Screen::setScene(nullptr);
}

} // namespace
