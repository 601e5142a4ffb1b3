// TNQXMainPopoverWindowTests: the main popover's placement under the status item, its install and persisted state,
// what keeps it open, showing for a sheet, the inactive overlay, imposed widths and height snapping during a glide,
// motion suppression, vertical resizing and the main model's keys.
#include "TNQXMainPopoverWindow.h"

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include <limits>

#include "platform/AppKit/Application.h"
#include "platform/AppKit/ColorCatalog.h"
#include "platform/AppKit/OpenPanel.h"
#include "platform/AppKit/SavePanel.h"
#include "platform/AppKit/Screen.h"
#include "platform/AppKit/SystemColors.h"
#include "platform/AppKit/Workspace.h"
#include "platform/Defaults/StandardDefaults.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Array.h"
#include "platform/Foundation/Check.h"
#include "platform/QuartzCore/Layer.h"
#include "platform/System/WindowServerScene.h"

#include "AppActivity.h"
#include "QXClasses.h"
#include "QXDrawView.h"
#include "QXElement.h"
#include "QXFlexLayout.h"
#include "QXMarkupEnvironmentValues.h"
#include "QXMarkupEnvironmentWindows.h"
#include "QXMarkupPainter.h"
#include "QXModelBase.h"
#include "QXMotion.h"
#include "QXView.h"
#include "TNQXMainPopoverController.h"

using namespace std::chrono_literals;
using platform::appkit::Application;
using platform::appkit::Event;
using platform::appkit::EventType;
using platform::appkit::Screen;
using platform::appkit::View;
using platform::appkit::Window;
using platform::foundation::Value;

namespace {

// The window's resize calls as a controller hears them, answered with what `answer` takes of each change.
struct ResizeCall {
    // Begin and End carry no change, so their calls keep the default delta of 0 and apply of
    // false; an expected `{Kind::Begin}` therefore equals the recorded one.
    enum class Kind { Begin, Resize, End };
    Kind kind;
    CGFloat delta = 0;
    bool apply = false;
    // Memberwise equality lets a test compare a whole call list at once, so an extra, missing or
    // reordered call fails as surely as a wrong delta.
    friend bool operator==(const ResizeCall&, const ResizeCall&) = default;
};
// Puts itself in place of the popover's three resize callbacks and logs each call in order. The
// callbacks hold `this` and a reference to the popover, so the recorder must stay at its address,
// uncopied, for as long as resizes can be reported.
struct ResizeRecorder {
    explicit ResizeRecorder(TNQXMainPopoverWindow& popover)
    {
        popover.setBeginResizeCallback([this, &popover] {
            calls.push_back({ResizeCall::Kind::Begin});
            // Suppression is switched on here, by the listener, so a test can tell from the
            // popover's flag that the begin call has really arrived; the end callback switches it
            // off again.
            popover.setQxMotionSuppressed(true);
        });
        popover.setResizeCallback([this](CGFloat delta, bool apply) {
            calls.push_back({ResizeCall::Kind::Resize, delta, apply});
            // The return value is the part of the change that is accepted: with an answer capped
            // at 30, a delta of 80 is logged as 80 but returned as 30.
            return answer(delta);
        });
        popover.setEndResizeCallback([this, &popover] {
            calls.push_back({ResizeCall::Kind::End});
            popover.setQxMotionSuppressed(false);
        });
    }
    std::vector<ResizeCall> calls;
    // By default the whole change is accepted. A test that wants the content to refuse part of it
    // assigns its own function before the first resize.
    std::function<CGFloat(CGFloat)> answer = [](CGFloat delta) { return delta; };
};

// The object the install test looks up on the payload under QXEnvironmentTypeIdentifier; it adds
// nothing to the base but a class name.
class MainModel : public QXModelBase {
public:
    std::string className() const override { return "TNQXMainModel"; }
};

// The popover's content: a fixed body of 300 × 400.
MarkupDictionary content()
{
    // The flex sizes repeat the 300 × 400 that make() hands the controller, so content and initial
    // size agree and no resize is provoked by a mismatch.
    return MarkupDictionary {
        {"nsClass", Value(QXClass("QXDrawView"))},
        {"qxFlex", Value(MarkupDictionary {{"sizex", markupCGFloat(300)}, {"sizey", markupCGFloat(400)}})},
        {"qxBackPainter", Value(QXMarkupPainter::plain().fillColor(QXMarkupColor::hex(0x2E6FD8)).cornerRadius(8).info())},
    };
}

// Derives the body from the frame the window has at this moment, so call it again after a move.
// The placement tests compare this rectangle rather than the window's frame.
CGRect bodyOf(const TNQXMainPopoverWindow& popover)
{
    return popover.bodyForFrame(popover.frame());
}

// Replaces the process-wide state the popover reads (screens, defaults, shared popover state,
// hooks, activity) before each test and puts it back afterwards. A test that touches further
// globals has to restore them itself.
class MainPopover : public ::testing::Test {
protected:
    // The order matters: the scene and the defaults hook must be in place before the state is
    // reloaded and before a test makes its first popover, since install restores state and places
    // the window on a screen.
    MainPopover()
    {
        // A 25-point menu bar on the primary screen, and a second screen to its right with one of its own.
        auto scene = platform::system::WindowServerScene::read(R"({"screens": [
            {"frame": [0, 0, 1440, 900], "visibleFrame": [0, 0, 1440, 875], "displayID": 1},
            {"frame": [1440, 0, 1280, 800], "visibleFrame": [1440, 0, 1280, 775], "displayID": 2}]})");
        platform::check(scene.ok(), "scene");
        Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));
        defaults = platform::defaults::UserDefaults::suite("test.main-popover", scratch.path());
        // The hook returns the suite in the scratch directory, so whatever a test writes to the
        // standard defaults lands there and not in the user's own.
        platform::defaults::standardUserDefaultsHook().install("test", [this](const auto&) { return defaults; });
        // The state object is shared by all tests in the process. Reloading after the hook is
        // installed makes it read the empty suite instead of keeping what an earlier test left.
        TNQXMainPopoverState::shared().reload();
        TNQXMainPopoverWindow::applicationHooks() = {};
        AppActivity::shared()->appActive.set(true);
        // The pointerless chrome's material lives above this layer: a plain draw view stands for it.
        if (!QXIsInfoClassRegistered("TNQXMaterialContainerView"))
            QXRegisterInfoClass("TNQXMaterialContainerView", [] { return std::make_shared<QXDrawView>(); });
    }
    ~MainPopover() override
    {
        // Windows leave the screen first, and the queue is drained after that, so work set off by
        // ordering out still runs against this test's defaults and screens.
        for (const auto& window : platform::appkit::applicationWindows())
            window->orderOut();
        world.runUntilIdle();
        TNQXMainPopoverWindow::applicationHooks() = {};
        // Clears the Reduce Motion setting that the animation test may have left on, which would
        // otherwise turn off scale-outs in later tests.
        platform::appkit::Workspace::shared().postAccessibilityDisplayOptions(false, false);
        platform::defaults::standardUserDefaultsHook().restore("test");
        // The reload has to follow the restore; the other way round the shared state would be
        // filled once more from the scratch suite.
        TNQXMainPopoverState::shared().reload();
        Screen::setScene(nullptr);
    }

    // The controller and its popover, installed.
    std::shared_ptr<TNQXMainPopoverController> make()
    {
        // Each call builds a new controller and popover around the same model, so a test looping
        // over rows starts every row with a freshly installed window.
        auto controller = TNQXMainPopoverController::make(content(), model, CGSizeMake(300, 400));
        controller->install();
        // Backed by a layer, as on screen: the scale-out runs on it.
        controller->popover()->contentView()->adoptBackingLayer();
        return controller;
    }

    // A status button of 30 × 22 in a menu-bar window whose left edge is at `x` on the screen `top` is the menu bar's top of.
    std::shared_ptr<View> statusButton(CGFloat x, CGFloat top = 900)
    {
        // The window is 24 high and the button starts 1 above its bottom, so for a top of 900 the
        // button's lower edge is at 877. That is above the visible area's top of 875, which lets
        // the placement test tell the menu bar's edge from the button's.
        auto bar = Window::create(CGRectMake(x, top - 24, 30, 24), platform::appkit::kWindowStyleMaskBorderless);
        auto button = std::make_shared<View>(CGRectMake(0, 1, 30, 22));
        bar->contentView()->addSubview(button);
        bar->orderFront();
        // The caller gets only the button, so the fixture keeps the bar window alive until the
        // test ends.
        bars.push_back(bar);
        return button;
    }
    // The button's lower edge, as the status item hands it: its bounds in its window, of no height.
    static CGRect lowerEdge(const View& button)
    {
        // Converting to a null view gives window coordinates, as in AppKit. For the button above,
        // the result is (0, 1, 30, 0), whatever the window's place on screen.
        const CGRect inWindow = button.convertRectToView(button.bounds(), nullptr);
        return CGRectMake(inWindow.origin.x, inWindow.origin.y, inWindow.size.width, 0);
    }

    // Declared first and so destroyed last: the scheduler outlives the defaults, the model and the
    // bar windows that follow it.
    platform::testing::World world;
    platform::defaults::testing::ScratchDirectory scratch;
    std::shared_ptr<platform::defaults::UserDefaults> defaults;
    std::shared_ptr<MainModel> model = std::make_shared<MainModel>();
    std::vector<std::shared_ptr<Window>> bars;
};

// Placement.

TEST_F(MainPopover, HangsOnePointBelowTheMenuBarOfTheTargetsScreenCentredUnderTheButton)
{
    // bodyTop is the visible area's top less one point: 875 − 1 = 874 on the first screen and 775
    // − 1 = 774 on the second. buttonX is the bar window's left edge, so the expected centre is
    // buttonX + 15.
    struct Row {
        const char* what;
        CGFloat buttonX;
        CGFloat screenTop;
        CGFloat bodyTop;
    };
    // The two end rows show that centring wins over fitting the screen: for a button at 12 the
    // centre is 27, which puts the left edge of a 300-point body at −123. At 1398 the centre is
    // 1413 and the same body reaches 1563, beyond the first screen's 1440.
    const Row rows[] = {
        {"near the left end", 12, 900, 874},
        {"near the right end", 1398, 900, 874},
        {"in the middle", 700, 900, 874},
        {"on the second screen", 2200, 800, 774},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto controller = make();
        const auto& popover = controller->popover();
        auto button = statusButton(row.buttonX, row.screenTop);
        popover->attachToRect(button, lowerEdge(*button));
        ASSERT_TRUE(popover->isShown());
        EXPECT_EQ(popover->state(), QXPopover::kStateAttached);
        EXPECT_EQ(popover->orientation(), QXPopover::kOrientationBelow);
        // The limit is checked on its own before the placed body, so a failure shows whether the
        // limit or the placement that uses it went wrong.
        EXPECT_EQ(popover->tnAttachedBodyMaxY(), row.bodyTop);
        const CGRect body = bodyOf(*popover);
        EXPECT_EQ(CGRectGetMaxY(body), row.bodyTop) << "the body's top a point below the menu bar, though the button lies higher";
        EXPECT_NEAR(CGRectGetMidX(body), row.buttonX + 15, 0.5) << "centred under the button";
        popover->hideIfAllowed(false);
    }
}

TEST_F(MainPopover, WithoutAnyScreenTheBodyHasNoUpperLimit)
{
    auto controller = make();
    // The scene is removed after install, so the answer has to come from the screens as they are
    // at the call.
    Screen::setScene(nullptr);
    EXPECT_EQ(controller->popover()->tnAttachedBodyMaxY(), std::numeric_limits<double>::max());
}

TEST_F(MainPopover, WithoutAButtonItFloatsWhereItsFrameIsOnScreenInStateOne)
{
    auto controller = make();
    const auto& popover = controller->popover();
    // The qualified call goes straight to the base class's setFrame and bypasses the popover's
    // override, so the frame is set as given. It spans −500 to −180, wholly to the left of the
    // first screen.
    popover->Window::setFrame(CGRectMake(-500, 300, 320, 420));
    // A null target asks for no attachment: the popover is shown all the same, but torn off and
    // pulled back to where a screen is.
    popover->attachToRect(nullptr, CGRectZero);
    EXPECT_FALSE(popover->hasTarget());
    EXPECT_EQ(popover->state(), QXPopover::kStateTornOff);
    EXPECT_TRUE(popover->isShown());
    EXPECT_GE(CGRectGetMinX(popover->frame()), 0) << "moved onto a screen";
}

// Install and state.

TEST_F(MainPopover, InstallFilesTheEnvironmentOnThePayloadAndSetsTheCollectionBehaviour)
{
    auto controller = make();
    const auto& popover = controller->popover();
    ASSERT_TRUE(popover->installed());
    EXPECT_EQ(popover->controller(), controller);
    EXPECT_TRUE(popover->acceptsMouseMovedEvents());
    EXPECT_TRUE(popover->pinOnTearOff());
    const auto& payload = popover->payloadView();
    ASSERT_NE(payload, nullptr);
    const auto environment = QXAttachedEnvironment(*payload);
    ASSERT_NE(environment, nullptr);
    ASSERT_EQ(environment->count(QXEnvironmentTypeIdentifier(*model)), 1u);
    // The very same object is expected, not an equal one, so views under the payload share the
    // controller's model.
    EXPECT_EQ(environment->at(QXEnvironmentTypeIdentifier(*model)), model);
    // Lookup goes by exact type: the popover is found under the three classes it is filed for,
    // while the next check finds nothing under QXPopover although the window is one.
    for (std::type_index type : {std::type_index(typeid(TNQXMainPopoverWindow)), std::type_index(typeid(Window)), std::type_index(typeid(QXWindow))})
        EXPECT_EQ(QXInheritedEnvironmentWindow(*payload, type), popover) << type.name();
    EXPECT_EQ(QXInheritedEnvironmentWindow(*payload, typeid(QXPopover)), nullptr) << "only the classes it files";
    // Comparing the whole mask, not single bits, also catches a behaviour that was added by
    // accident.
    EXPECT_EQ(popover->collectionBehavior(), 0x41102u | platform::appkit::kWindowCollectionBehaviorStationary)
        << "all applications, no tiling, full-screen auxiliary, the active space; stationary while not pinned";
    const auto overlay = popover->inactiveOverlay();
    ASSERT_NE(overlay, nullptr);
    // The overlay must be a sibling: as a child of the payload it would be part of the content it
    // has to cover.
    EXPECT_EQ(overlay->superview(), payload->superview()) << "beside the payload";
    EXPECT_EQ(overlay->cornerRadius(), popover->cornerRadius());
}

TEST_F(MainPopover, APinnedStateComesBackWithItsSavedFrameOnce)
{
    // The record has to be stored and reloaded before make(), because install is what takes the
    // saved frame and pinned state over.
    ASSERT_TRUE(defaults->setObject(TNQXMainPopoverState::kRecordKey,
        Value(TNQXMainPopoverState::record("u", true, false, CGRectMake(500, 300, 322, 402)))));
    TNQXMainPopoverState::shared().reload();
    auto controller = make();
    const auto& popover = controller->popover();
    EXPECT_EQ(popover->state(), QXPopover::kStatePinned);
    EXPECT_TRUE(CGRectEqualToRect(popover->frame(), CGRectMake(500, 300, 322, 402)));
    // The frame is given out once. If it stayed available, a later restore would pull the popover
    // back to an old place.
    EXPECT_FALSE(TNQXMainPopoverState::shared().restoredWindowFrame()) << "consumed";
    EXPECT_FALSE(popover->collectionBehavior() & platform::appkit::kWindowCollectionBehaviorStationary) << "pinned: not stationary";
}

TEST_F(MainPopover, ASavedFrameOffEveryScreenComesBackOnOneBelowItsMenuBar)
{
    struct Row {
        const char* what;
        CGRect saved;
        CGRect placed;
    };
    // Worked out: the screens end at 1440 + 1280 = 2720, so a 322-point frame ends up at 2720 −
    // 322 = 2398 with its y kept. The second frame's top is 700 + 402 = 1102; it comes down to
    // 874, a point below the menu bar, giving y = 874 − 402 = 472. The third lies wholly on the
    // second screen and stays.
    const Row rows[] = {
        {"on a display since removed, to the right", CGRectMake(3000, 300, 322, 402), CGRectMake(2398, 300, 322, 402)},
        {"above the menu bar of the primary screen", CGRectMake(200, 700, 322, 402), CGRectMake(200, 472, 322, 402)},
        {"where it was, on the second screen", CGRectMake(1600, 100, 322, 402), CGRectMake(1600, 100, 322, 402)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Every row writes its record anew, since the previous row's install has used up the
        // frame.
        ASSERT_TRUE(defaults->setObject(TNQXMainPopoverState::kRecordKey, Value(TNQXMainPopoverState::record("u", true, true, row.saved))));
        TNQXMainPopoverState::shared().reload();
        auto controller = make();
        const CGRect placed = controller->popover()->frame();
        EXPECT_TRUE(CGRectEqualToRect(placed, row.placed)) << placed.origin.x << ", " << placed.origin.y;
        controller->popover()->orderOut();
    }
}

TEST_F(MainPopover, TheStateFollowsShowsHidesAndStateChanges)
{
    auto controller = make();
    const auto& popover = controller->popover();
    TNQXMainPopoverState& state = TNQXMainPopoverState::shared();
    int levellings = 0;
    // The hook counts calls, and the counts below are running totals; another show, hide or state
    // change inserted in between shifts all the later ones.
    TNQXMainPopoverWindow::applicationHooks().updateWindowLevels = [&] { ++levellings; };
    auto button = statusButton(700);

    popover->attachToRect(button, lowerEdge(*button));
    EXPECT_TRUE(state.isShown());
    EXPECT_FALSE(state.isPinned());
    EXPECT_EQ(levellings, 1) << "the controller levels the windows when the popover comes on screen";

    // Switched on first so that the false expected after the state change proves the change turned
    // it off, and not that it was off from the start.
    popover->setHidesOnDeactivate(true);
    popover->setState(QXPopover::kStatePinned);
    EXPECT_TRUE(state.isPinned());
    EXPECT_FALSE(defaults->objectForKey(TNQXMainPopoverState::kRecordKey)) << "kept in memory: quitting saves it";
    EXPECT_FALSE(popover->hidesOnDeactivate()) << "off after every change";
    EXPECT_FALSE(popover->collectionBehavior() & platform::appkit::kWindowCollectionBehaviorStationary);
    EXPECT_EQ(levellings, 2) << "and after the state change";

    popover->hideIfAllowed(false);
    EXPECT_FALSE(popover->isShown());
    EXPECT_FALSE(state.isShown());
    EXPECT_EQ(popover->state(), QXPopover::kStateTornOff) << "a pinned popover that hides falls back to torn off";
    EXPECT_FALSE(state.isPinned());
    EXPECT_TRUE(popover->collectionBehavior() & platform::appkit::kWindowCollectionBehaviorStationary);
    EXPECT_EQ(levellings, 4) << "the state's change and the popover leaving the screen";

    // The same attach call is used as at the start: after the fall back to torn off, the popover
    // takes its place under the button again, centred at 700 + 15 = 715.
    popover->attachToRect(button, lowerEdge(*button));
    EXPECT_EQ(popover->state(), QXPopover::kStateAttached) << "shown again, attached under the status item";
    EXPECT_NEAR(CGRectGetMidX(bodyOf(*popover)), 715, 0.5);

    // Goes round hideIfAllowed, so the shared state can only have learned of this hide from the
    // change of the shown flag itself.
    popover->setShown(false);
    EXPECT_FALSE(state.isShown()) << "the hidden handler";
}

// What keeps it open.

TEST_F(MainPopover, CanHideAnswersNoWhileSomethingNeedsThePopover)
{
    // arrange sets up one obstacle and returns the closure that removes it. The closure captures
    // the panels, children or sessions it needs, which also keeps them alive until the undo.
    struct Row {
        const char* what;
        std::function<std::function<void()>(TNQXMainPopoverWindow&)> arrange;   // answers how to undo it
        bool canHide;
    };
    const Row rows[] = {
        {"nothing", [](TNQXMainPopoverWindow&) { return [] { }; }, true},
        {"a shortcut recording", [](TNQXMainPopoverWindow& p) {
             p.setAssociatedFlag(true);
             return [&p] { p.setAssociatedFlag(false); };
         }, false},
        {"a modal window", [](TNQXMainPopoverWindow&) {
             auto panel = Window::create(CGRectMake(100, 100, 200, 100));
             auto session = Application::shared().beginModalSessionForWindow(panel);
             return [session] { Application::shared().endModalSession(session); };
         }, false},
        {"a save panel sheet", [](TNQXMainPopoverWindow& p) {
             auto panel = Window::create<platform::appkit::SavePanel>();
             panel->beginSheetModalForWindow(std::static_pointer_cast<Window>(p.shared_from_this()), nullptr);
             // Answering with nothing chosen ends the sheet, as a cancelled save would.
             return [panel] { panel->answer(std::nullopt); };
         }, false},
        {"an open panel sheet", [this](TNQXMainPopoverWindow& p) {
             auto panel = platform::appkit::OpenPanel::create();
             panel->beginSheetModalForWindow(std::static_pointer_cast<Window>(p.shared_from_this()), nullptr);
             // Nothing answers this panel by hand; draining the queue is enough for the popover to
             // be free to hide, which the last check of the loop confirms.
             return [this] { world.runUntilIdle(); };
         }, false},
        {"an ordinary alert sheet", [](TNQXMainPopoverWindow& p) {
             // A plain sheet on the popover itself does not hold it open, unlike a save or open
             // panel. The next row attaches the same kind of sheet to a child window, and there it
             // does.
             auto sheet = Window::create(CGRectMake(0, 0, 200, 100));
             auto parent = std::static_pointer_cast<Window>(p.shared_from_this());
             parent->beginSheet(sheet);
             return [parent, sheet] { parent->endSheet(sheet); };
         }, true},
        {"a child with a sheet", [](TNQXMainPopoverWindow& p) {
             auto child = Window::create(CGRectMake(0, 0, 200, 100));
             auto sheet = Window::create(CGRectMake(0, 0, 100, 50));
             p.addChildWindow(child, platform::appkit::WindowOrderingMode::Above);
             child->orderFront();
             child->beginSheet(sheet);
             // The sheet ends before the child is detached and ordered out, taking the arrangement
             // apart in the reverse order of its making.
             return [&p, child, sheet] {
                 child->endSheet(sheet);
                 p.removeChildWindow(child);
                 child->orderOut();
             };
         }, false},
        {"a child recording a shortcut", [](TNQXMainPopoverWindow& p) {
             auto child = Window::create(CGRectMake(0, 0, 200, 100));
             p.addChildWindow(child, platform::appkit::WindowOrderingMode::Above);
             child->orderFront();
             // The flag sits on the child alone, so the popover's answer must take its child
             // windows into account. Detaching the child is enough to undo it; the flag need not
             // be cleared.
             child->setAssociatedFlag(true);
             return [&p, child] {
                 p.removeChildWindow(child);
                 child->orderOut();
             };
         }, false},
    };
    auto controller = make();
    const auto& popover = controller->popover();
    auto button = statusButton(700);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Needed in every row, because the one before ended with the popover hidden.
        popover->attachToRect(button, lowerEdge(*button));
        auto undo = row.arrange(*popover);
        EXPECT_EQ(popover->canHide(), row.canHide);
        popover->hideIfAllowed(false);
        EXPECT_EQ(popover->isShown(), !row.canHide) << "hideIfAllowed hides exactly when it may";
        // After the undo the same call must hide the popover, which shows that the row's obstacle,
        // and nothing left from an earlier row, had kept it open.
        undo();
        world.runUntilIdle();
        popover->hideIfAllowed(false);
        EXPECT_FALSE(popover->isShown());
    }
}

TEST_F(MainPopover, AHideAnimatesOnlyWhenAskedAndTheAnimationGateAllows)
{
    struct Row {
        const char* what;
        bool animated;
        bool reduceMotion;
        bool scalesOut;
    };
    // A scale-out needs both conditions, so each of the last two rows takes away one of them.
    const Row rows[] = {
        {"animated", true, false, true},
        {"not asked", false, false, false},
        {"Reduce Motion", true, true, false},
    };
    auto controller = make();
    const auto& popover = controller->popover();
    auto button = statusButton(700);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        platform::appkit::Workspace::shared().postAccessibilityDisplayOptions(false, row.reduceMotion);
        popover->attachToRect(button, lowerEdge(*button));
        popover->hideIfAllowed(row.animated);
        // Shown and visible part ways here: the popover counts as hidden from the moment it is
        // told to hide, while its window stays on screen until the scale-out ends.
        EXPECT_FALSE(popover->isShown());
        EXPECT_EQ(popover->isScalingOut(), row.scalesOut);
        EXPECT_EQ(popover->isVisible(), row.scalesOut) << "ordered out at once unless it scales out";
        // One second is enough for the scale-out to finish, so the next row attaches a popover
        // that is really off screen.
        world.advance(1s);
        EXPECT_FALSE(popover->isVisible());
    }
}

// Showing for a sheet.

TEST_F(MainPopover, ASheetShowsItThroughTheStatusItemThenThroughTheApplicationController)
{
    struct Row {
        const char* what;
        bool pinned;
        bool statusItemShows;
        int statusItemAsks;
        int controllerAsks;
    };
    // The columns give how often each route is asked. In the second row both are: the status
    // item's attempt leaves the popover hidden, so the controller is asked after it.
    const Row rows[] = {
        {"the status item shows it", false, true, 1, 0},
        {"the status item cannot", false, false, 1, 1},
        {"pinned: straight to the controller", true, true, 0, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto controller = make();
        const auto& popover = controller->popover();
        auto button = statusButton(700);
        // The pin is set on the shared state and not through the popover's setState; that state
        // alone decides here which route the sheet takes.
        if (row.pinned)
            TNQXMainPopoverState::shared().setPinned(true);
        int statusItemAsks = 0;
        std::vector<bool> controllerAsks;
        // The callback returns nothing, so whether the status item succeeded shows only in the
        // popover being on screen afterwards. In the row where it cannot, the callback counts and
        // does nothing more.
        popover->setPresentsFromStatusItem([&] {
            ++statusItemAsks;
            if (row.statusItemShows)
                popover->attachToRect(button, lowerEdge(*button));
        });
        TNQXMainPopoverWindow::applicationHooks().showMainPopoverWithActivate = [&](bool activate) {
            controllerAsks.push_back(activate);
            popover->attachToRect(button, lowerEdge(*button));
        };
        auto sheet = Window::create(CGRectMake(0, 0, 200, 100));
        popover->beginSheet(sheet);
        EXPECT_TRUE(popover->isShown());
        EXPECT_EQ(statusItemAsks, row.statusItemAsks);
        // One comparison covers both the number of calls and their argument: the expected list
        // holds controllerAsks entries, each true.
        EXPECT_EQ(controllerAsks, std::vector<bool>(row.controllerAsks, true)) << "asked with activation";
        popover->endSheet(sheet);
        // The pinned flag and the state go back before the hide, since both outlive the sheet and
        // the shared flag would choose the wrong route in the next row.
        TNQXMainPopoverState::shared().setPinned(false);
        popover->setState(QXPopover::kStateAttached);
        popover->hideIfAllowed(false);
        world.runUntilIdle();
    }
}

// The overlay.

TEST_F(MainPopover, TheOverlayShowsAFifthOfASecondAfterDeactivationAndHidesAtOnceOnActivation)
{
    auto controller = make();
    const auto& popover = controller->popover();
    auto button = statusButton(700);
    popover->attachToRect(button, lowerEdge(*button));
    // The application's own activity and the published flag agree, whichever the activity's own looks read.
    auto setActive = [](bool active) {
        if (active)
            Application::shared().activateIgnoringOtherApps(true);
        else
            Application::shared().deactivate();
        AppActivity::shared()->appActive.set(active);
    };
    // Activation comes first so that the deactivation below is a real change and starts the delay.
    setActive(true);
    const auto overlay = popover->inactiveOverlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->isHidden()) << "shown while active: no overlay";

    setActive(false);
    // 199 ms and then 1 ms pin down the boundary: still hidden just before 200 ms, shown exactly
    // at it.
    world.advance(199ms);
    EXPECT_TRUE(overlay->isHidden());
    world.advance(1ms);
    EXPECT_FALSE(overlay->isHidden()) << "0.2 s after the application went inactive";
    EXPECT_TRUE(CGRectEqualToRect(overlay->frame(), popover->payloadView()->frame())) << "over the payload";

    setActive(true);
    EXPECT_TRUE(overlay->isHidden()) << "at once on activation";

    setActive(false);
    // Returning after 100 ms must cancel the pending show. The full second that follows would
    // uncover a timer that was left running.
    world.advance(100ms);
    setActive(true);
    world.advance(1s);
    EXPECT_TRUE(overlay->isHidden()) << "a quicker return never shows it";

    setActive(false);
    // 100 ms before the hide and 100 ms after it add up to the 200 ms delay, so the overlay falls
    // due while the window is still scaling out.
    world.advance(100ms);
    popover->hideIfAllowed(true);
    world.advance(100ms);
    ASSERT_TRUE(popover->isScalingOut());
    EXPECT_TRUE(overlay->isHidden()) << "not while the popover scales out";

    // The scale-out is over by now and the application still inactive, so the next attach shows
    // the overlay with no time advanced and no delay to wait for.
    world.advance(1s);
    popover->attachToRect(button, lowerEdge(*button));
    EXPECT_FALSE(overlay->isHidden()) << "a show while inactive sets it at once";
}

TEST_F(MainPopover, TheOverlayWashesInTheWindowBackgroundAtAFifthAndLetsClicksThrough)
{
    auto overlay = std::make_shared<TNQXInactiveOverlayView>();
    EXPECT_EQ(overlay->hitTest(CGPointMake(1, 1)), nullptr);
    EXPECT_FALSE(overlay->isAccessibilityElement());
    EXPECT_TRUE(overlay->wantsUpdateLayer());
    ASSERT_NE(overlay->layer(), nullptr);
    EXPECT_EQ(overlay->layer()->cornerCurve(), platform::graphics::CornerStyle::Continuous);

    // The application colours are global, so they are kept here and put back at the end for the
    // tests that follow.
    const auto saved = platform::appkit::ColorCatalog::applicationColors();
    // An empty catalogue forces the fall back to the system's window background, the case checked
    // first.
    platform::appkit::ColorCatalog::setApplicationColors({});
    overlay->updateLayer();
    platform::graphics::Color system = platform::appkit::SystemColors::windowBackgroundColor().resolved();
    system.alpha = 0.2;
    EXPECT_EQ(overlay->layer()->backgroundColor(), system) << "the system's without a catalogue colour";

    const platform::graphics::Color own {0.3, 0.4, 0.5, 1};
    // The catalogue colour is opaque, so the 0.2 expected below shows that its alpha is replaced
    // while red, green and blue pass through unchanged.
    platform::appkit::ColorCatalog::setApplicationColors({{"windowBackground", platform::appkit::DynamicColor(own)}});
    overlay->updateLayer();
    EXPECT_EQ(overlay->layer()->backgroundColor(), (platform::graphics::Color {0.3, 0.4, 0.5, 0.2}));
    platform::appkit::ColorCatalog::setApplicationColors(saved);
}

// Uses no fixture, since it needs neither screens nor defaults; GoogleTest does not allow TEST and
// TEST_F in one suite, hence the separate suite name.
TEST(MainPopoverOverlay, CannotBeMadeFromAnArchive)
{
    // The statement runs in a child process, and the pattern is matched against its error output.
    // The parentheses are escaped for the regular expression, and the backslashes again for C++.
    EXPECT_DEATH(TNQXInactiveOverlayView::initWithCoder(), "init\\(coder:\\) has not been implemented");
}

// Imposed width and height snapping.

TEST_F(MainPopover, AWidthChangeDuringAVerticalGlideAppliesXAndWidthAtOnceWhileYAndHeightGlideOn)
{
    for (bool noPause : {false, true}) {
        SCOPED_TRACE(noPause ? "no pause" : "pause");
        ASSERT_TRUE(defaults->setObject(TNQXMainPopoverWindow::kNoImposedWidthPauseKey, Value(noPause)));
        auto controller = make();
        const auto& popover = controller->popover();
        popover->Window::setFrame(CGRectMake(400, 300, 320, 400));
        popover->orderFront();
        // The glide is purely vertical: y goes from 300 to 200 and the height from 400 to 500, so
        // the top stays at 700 while x and width are at rest.
        const CGRect glideTarget = CGRectMake(400, 200, 320, 500);
        popover->setFrameTarget(glideTarget, true);
        ASSERT_TRUE(popover->motionIfExists() && popover->motionIfExists()->moving());
        const CGRect before = popover->frame();

        // Passes the present y and height back unchanged, so only x and width differ. 320 at 400
        // and 400 at 360 share the centre 560: the window widens evenly to both sides.
        popover->setFrame(CGRectMake(360, before.origin.y, 400, before.size.height));
        QXMotion& motion = *popover->motionIfExists();
        EXPECT_FALSE(popover->isPlacingImposedWidth());
        EXPECT_EQ(popover->frame().origin.x, 360);
        EXPECT_EQ(popover->frame().size.width, 400);
        // With the key set, the frame is applied as it was passed, so y stays at its value in
        // mid-glide; the checks on the merged target below apply only to the other mode.
        if (noPause) {
            EXPECT_EQ(popover->frame().origin.y, before.origin.y) << "the plain frame";
            continue;
        }
        // The new target joins the imposed x and width with the y and height the glide was already
        // heading for. Taking all four from the passed frame would have frozen the glide half way.
        const CGRect target = motion.targetFrame();
        EXPECT_TRUE(CGRectEqualToRect(target, CGRectMake(360, 200, 400, 500))) << "y and height keep their target";
        EXPECT_EQ(motion.valueForChannel(QXMotion::kX), 360) << "x ends where it is";
        EXPECT_EQ(motion.valueForChannel(QXMotion::kWidth), 400);
        EXPECT_TRUE(motion.moving()) << "y and height glide on";
        world.advance(2s);
        EXPECT_TRUE(CGRectEqualToRect(popover->frame(), CGRectMake(360, 200, 400, 500)));
    }
}

TEST_F(MainPopover, DuringAGlideAHeightUnderAPointOffTheTargetSnapsToIt)
{
    const CGRect target = CGRectMake(400, 200, 320, 500);   // top 700, bottom 200
    struct Row {
        const char* what;
        CGRect requested;
        CGRect applied;
    };
    // Worked out: in the first row the requested top is 199.6 + 500.4 = 700, so it is held and y
    // becomes 700 − 500 = 200. In the second the top is 701.4, too far, but the bottom is 0.8 off,
    // so y stays 200.8. In the third neither edge is near and y comes from the target. In the last
    // the height already matches, so even a distant y is left alone.
    const Row rows[] = {
        {"0.4 off, the top held", CGRectMake(400, 199.6, 320, 500.4), CGRectMake(400, 200, 320, 500)},
        {"0.6 off, the top far and the bottom held", CGRectMake(400, 200.8, 320, 500.6), CGRectMake(400, 200.8, 320, 500)},
        {"0.4 off, neither edge near", CGRectMake(400, 250, 320, 499.6), CGRectMake(400, 200, 320, 500)},
        {"1.5 off, as asked", CGRectMake(400, 198.5, 320, 501.5), CGRectMake(400, 198.5, 320, 501.5)},
        {"exactly the target", CGRectMake(400, 250, 320, 500), CGRectMake(400, 250, 320, 500)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto controller = make();
        const auto& popover = controller->popover();
        popover->Window::setFrame(CGRectMake(400, 300, 320, 400));
        popover->orderFront();
        popover->setFrameTarget(target, true);
        ASSERT_TRUE(popover->motionIfExists()->moving());
        popover->applyFrame(row.requested, false);
        EXPECT_TRUE(CGRectEqualToRect(popover->frame(), row.applied))
            << popover->frame().origin.y << " " << popover->frame().size.height;
        // Stops the glide before the next row builds its own popover, so no two of them are in
        // motion together.
        popover->motionIfExists()->cancel();
    }
}

// Motion suppression.

TEST_F(MainPopover, MotionSuppressionStopsEveryViewsMotionAndGivesTheRootItsFlagBack)
{
    auto controller = make();
    const auto& popover = controller->popover();
    const auto& content = popover->contentView();
    QXElement* root = vlHelperMaybe(*content);
    ASSERT_NE(root, nullptr);
    QXElement* body = vlHelperMaybe(*popover->payloadView());
    ASSERT_NE(body, nullptr);
    // The motion needs a starting frame; with it seeded, a different target sets the body moving,
    // and there is something for the suppression to stop.
    body->motion().seedFrame(popover->payloadView()->frame());
    body->motion().setTargetFrame(CGRectMake(0, 0, 50, 50), QXMotion::kFrameChannels);
    ASSERT_TRUE(body->motion().moving());
    // Set beforehand so that its being off after suppression means something: a layout that was to
    // animate would otherwise start new motion.
    popover->payloadView()->vlFlexLayout()->setAnimateNextLayout(true);

    // Both starting values matter: with false alone, simply clearing the root's flag at the end
    // would pass too.
    for (bool rootDisabled : {false, true}) {
        SCOPED_TRACE(rootDisabled);
        root->setAnimDisabled(rootDisabled);
        popover->setQxMotionSuppressed(true);
        EXPECT_EQ(popover->savedRootAnimationDisabled(), rootDisabled);
        EXPECT_TRUE(root->animDisabled());
        EXPECT_FALSE(body->motion().moving()) << "every view's motion stopped";
        EXPECT_FALSE(popover->payloadView()->vlFlexLayout()->animatesNextLayout());
        // The root's flag is true by now. A repeat that saved it again would overwrite a saved
        // false with true, and the root would stay disabled after the end.
        popover->setQxMotionSuppressed(true);
        EXPECT_EQ(popover->savedRootAnimationDisabled(), rootDisabled) << "a repeat changes nothing";
        popover->setQxMotionSuppressed(false);
        EXPECT_EQ(root->animDisabled(), rootDisabled) << "the root's own flag back";
        // The saved value is cleared even when it was true, so it cannot leak into the next
        // suppression.
        EXPECT_FALSE(popover->savedRootAnimationDisabled());
    }
}

TEST_F(MainPopover, WithoutAContentViewMotionSuppressionOnlyRecordsTheValue)
{
    // Made without controller or install; with the content view gone there is no root whose flag
    // could be saved, so the saved value stays false.
    auto bare = QXPopover::make<TNQXMainPopoverWindow>();
    bare->setContentView(nullptr);
    bare->setQxMotionSuppressed(true);
    EXPECT_TRUE(bare->qxMotionSuppressed());
    EXPECT_FALSE(bare->savedRootAnimationDisabled());
}

// Resizing.

TEST_F(MainPopover, AUserDragOfTheEdgeAsksTheControllerWithApplyAtEveryStep)
{
    auto controller = make();
    const auto& popover = controller->popover();
    popover->Window::setFrame(CGRectMake(400, 300, 320, 400));
    ResizeRecorder recorder(*popover);
    // Accepts at most 30 points, standing for sections that can grow no further.
    recorder.answer = [](CGFloat delta) { return std::min<CGFloat>(delta, 30); };
    popover->windowWillStartLiveResize();
    EXPECT_TRUE(popover->qxMotionSuppressed()) << "the controller stills the views from the begin";
    EXPECT_TRUE(CGSizeEqualToSize(popover->windowWillResize(CGSizeMake(500, 420)), CGSizeMake(320, 420))) << "the width never changes";
    // Both proposals are measured from the present height of 400, as the frame has not changed in
    // between: 480 − 400 = 80 is asked, 30 is taken, and the answer is 430.
    EXPECT_TRUE(CGSizeEqualToSize(popover->windowWillResize(CGSizeMake(320, 480)), CGSizeMake(320, 430))) << "what the sections take";
    // The window hears its own resize.
    popover->Window::setFrame(CGRectMake(400, 270, 320, 430));
    popover->windowDidEndLiveResize();
    EXPECT_FALSE(popover->qxMotionSuppressed());
    const std::vector<ResizeCall> expected = {
        {ResizeCall::Kind::Begin},
        {ResizeCall::Kind::Resize, 20, true},
        {ResizeCall::Kind::Resize, 80, true},
        {ResizeCall::Kind::Resize, 30, true},
        {ResizeCall::Kind::End},
    };
    EXPECT_EQ(recorder.calls, expected);
}

TEST_F(MainPopover, ATilingResizeAsksOnceWithoutApplyThenAppliesOnTheNextTurnAndEnds)
{
    auto controller = make();
    const auto& popover = controller->popover();
    popover->Window::setFrame(CGRectMake(400, 300, 320, 400));
    ResizeRecorder recorder(*popover);
    // No live resize has begun, so this counts as tiling. The change is 600 − 400 = 200, all of it
    // accepted, and the proposed width of 700 is turned back to 320.
    EXPECT_TRUE(CGSizeEqualToSize(popover->windowWillResize(CGSizeMake(700, 600)), CGSizeMake(320, 600)));
    EXPECT_EQ(popover->tileResizeHeight(), 600);
    const std::vector<ResizeCall> asked = {{ResizeCall::Kind::Begin}, {ResizeCall::Kind::Resize, 200, false}};
    EXPECT_EQ(recorder.calls, asked);
    // The applying call and the end wait for this turn of the queue; until then the proposed
    // height is held in tileResizeHeight.
    world.runUntilIdle();
    const std::vector<ResizeCall> finished = {{ResizeCall::Kind::Begin}, {ResizeCall::Kind::Resize, 200, false},
        {ResizeCall::Kind::Resize, 200, true}, {ResizeCall::Kind::End}};
    EXPECT_EQ(recorder.calls, finished);
    EXPECT_FALSE(popover->tileResizeHeight());

    // A live resize beginning before the turn takes the pending tile over and ends it.
    recorder.calls.clear();
    (void)popover->windowWillResize(CGSizeMake(320, 450));
    popover->windowWillStartLiveResize();
    popover->windowDidEndLiveResize();
    world.runUntilIdle();
    // The pending tile is applied and ended exactly once: there is no second Begin for the live
    // resize, and the turn that was queued for the tile finds nothing left to do.
    const std::vector<ResizeCall> takenOver = {{ResizeCall::Kind::Begin}, {ResizeCall::Kind::Resize, 50, false},
        {ResizeCall::Kind::Resize, 50, true}, {ResizeCall::Kind::End}};
    EXPECT_EQ(recorder.calls, takenOver);
}

TEST_F(MainPopover, ResizesOnlyInHeightAndOnlyWhileResizable)
{
    auto controller = make();
    const auto& popover = controller->popover();
    // Only the resizable bit is switched on and then off, with the rest of the style kept, so the
    // axes can be seen to follow that bit alone.
    popover->setStyleMask(popover->styleMask() | platform::appkit::kWindowStyleMaskResizable);
    EXPECT_EQ(popover->contentResizeAxes(), QXMarkupAxis::y);
    popover->setStyleMask(popover->styleMask() & ~platform::appkit::kWindowStyleMaskResizable);
    EXPECT_TRUE(popover->contentResizeAxes().isEmpty());
}

// Keys and the settled size.

TEST_F(MainPopover, KeyDownsGoToTheMainModelFirstButNotWhileASheetIsAttached)
{
    auto controller = make();
    const auto& popover = controller->popover();
    popover->Window::setFrame(CGRectMake(400, 300, 320, 400));
    popover->orderFront();
    std::vector<uint16_t> offered;
    bool takes = true;
    // The hook is offered the key before the window handles it; true means taken and ends the
    // event's way. `takes` is captured by reference, so the test can switch the answer between
    // keys.
    TNQXMainPopoverWindow::applicationHooks().mainModelHandleKeyDown = [&](const Event& event, Window& window) {
        EXPECT_EQ(&window, popover.get());
        offered.push_back(event.keyCode);
        return takes;
    };
    int passedOn = 0;
    // Stands for the next stop after the model and shows whether an event went on; returning true
    // ends it there.
    popover->setAppKeyDownHandler([&](const Event&, Window&) {
        ++passedOn;
        return true;
    });
    // The key codes serve merely as labels that tell the three events apart in the list of offered
    // ones.
    auto key = [&](uint16_t code) {
        return Event::keyEvent(EventType::KeyDown, CGPointZero, 0, 0, popover->windowNumber(), "a", "a", false, code);
    };
    popover->sendEvent(key(1));
    EXPECT_EQ(offered, std::vector<uint16_t>{1});
    EXPECT_EQ(passedOn, 0) << "taken: it goes no further";
    takes = false;
    popover->sendEvent(key(2));
    EXPECT_EQ(offered, (std::vector<uint16_t>{1, 2}));
    EXPECT_EQ(passedOn, 1) << "not taken: the window's own handling";
    auto sheet = Window::create(CGRectMake(0, 0, 100, 50));
    popover->beginSheet(sheet);
    // The model would still decline this key, but it must not even be asked, so the list of
    // offered codes stays at two.
    popover->sendEvent(key(3));
    EXPECT_EQ(offered, (std::vector<uint16_t>{1, 2})) << "none while a sheet is attached";
    popover->endSheet(sheet);
}

TEST_F(MainPopover, ASettledContentSizeReachesTheControllerUnlessTheWindowFollowsItsContent)
{
    auto controller = make();
    const auto& popover = controller->popover();
    popover->contentSizeDidSettle();
    EXPECT_EQ(controller->contentSizeSettles(), 1);
    // From here on the window takes its size from its content; the count staying at 1 shows that
    // the second settle was not passed to the controller.
    popover->startContentFollow();
    popover->contentSizeDidSettle();
    EXPECT_EQ(controller->contentSizeSettles(), 1) << "held back while following";
}

} // namespace
