// QXMarkupPopoverControllerTests: a model's popover built from markup, presented at its anchor view or detached,
// keeping the model's presented and pinned values in step, refusing the closing click, saving body positions,
// looking at a pinned popover and choosing its side; pictures of it attached and pinned.
#include "QXMarkupPopoverController.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <tuple>

#include <unistd.h>

#include "platform/AppKit/Application.h"
#include "platform/AppKit/ClipView.h"
#include "platform/AppKit/Screen.h"
#include "platform/AppKit/WindowDrawing.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Check.h"
#include "platform/Foundation/SystemLog.h"
#include "platform/System/WindowServerScene.h"

#include "QXClasses.h"
#include "QXElement.h"
#include "QXMarkupColor.h"
#include "QXMarkupPainter.h"
#include "QXMarkupPalette.h"
#include "QXMarkupPopoverAnchorView.h"
#include "QXModelBase.h"
#include "QXScope.h"
#include "QXSelection.h"
#include "QXWindow.h"
#include "TNQXMarkupPopoverWindow.h"
#include "TNSetChildren.h"

using platform::appkit::Application;
using platform::appkit::Event;
using platform::appkit::EventType;
using platform::appkit::Screen;
using platform::appkit::View;
using platform::observation::AnyValue;

namespace {

// The fixture's screen repeats 1200 and 800 in its JSON text. The height also turns upward screen
// points into picture rows, so the two must agree.
constexpr CGFloat kScreenWidth = 1200, kScreenHeight = 800;

// A model with the two values, telling its controller of each change as an owner does.
class Owner : public QXModelBase {
public:
    // Both setters refuse a value that is not a bool and leave the model untouched. They store the
    // value before telling the controller, so a controller that reads it back during the call sees
    // the new one.
    Owner()
    {
        registerKey("presented", [this] { return AnyValue(presented); }, [this](const AnyValue& value) {
            const bool* flag = value.get<bool>();
            if (!flag)
                return false;
            presented = *flag;
            // Counts every accepted write, also one that repeats the present value or comes from
            // the controller itself. It is raised before the controller is told, so a write made
            // in answer counts as a second.
            ++presentedWrites;
            // Empty until makeController has run and again once the fixture lets go of it; writes
            // then just store.
            if (controller)
                controller->presentedDidChange();
            return true;
        });
        registerKey("pinned", [this] { return AnyValue(pinned); }, [this](const AnyValue& value) {
            const bool* flag = value.get<bool>();
            if (!flag)
                return false;
            pinned = *flag;
            if (controller)
                controller->pinnedDidChange();
            return true;
        });
        // Given a getter alone. Anchors find their controller through this key, so once
        // makeController replaces the controller, an anchor's next update meets the new one.
        registerKey("popoverController", [this] { return AnyValue(controller); });
    }
    // Goes through the key so that the controller is told. Tests that assign `presented` directly
    // do so to reset the value without that.
    void setPresented(bool value) { setValueForKey(AnyValue(value), "presented"); }
    void setPinned(bool value) { setValueForKey(AnyValue(value), "pinned"); }

    bool presented = false;
    bool pinned = false;
    int presentedWrites = 0;
    std::shared_ptr<QXMarkupPopoverController> controller;
};

// A window whose events run the test's block while they are the current event.
class EventWindow : public QXWindow {
public:
    using QXWindow::QXWindow;
    // The block runs before the window's own handling, while the application is still sending the
    // event. That is how a test acts "during a click" and not after it.
    void sendEvent(const Event& event) override
    {
        if (onEvent)
            onEvent(event);
        QXWindow::sendEvent(event);
    }
    std::function<void(const Event&)> onEvent;
};

// The fixed size gives the tests numbers to count on, and the solid fill gives the picture test
// something to find.
QXMarkupNode box(double width, double height, uint32_t hex)
{
    return QXMarkupNode::view()
        .size(width, height)
        .attribute("qxBackPainter", QXMarkupPainter::plain().fillColor(QXMarkupColor::hex(hex)).cornerRadius(8).info());
}

class PopoverController : public ::testing::Test {
protected:
    // The screen comes first, then the classes, then the window. The visible frame is 25 points
    // shorter than the screen, so a popover centred in the one can be told from a popover centred
    // in the other.
    PopoverController()
    {
        auto scene = platform::system::WindowServerScene::read(
            R"({"screens": [{"frame": [0, 0, 1200, 800], "visibleFrame": [0, 0, 1200, 775], "displayID": 1}]})");
        platform::check(scene.ok(), "scene");
        Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));
        registerNamedColourPalette();
        QXMarkupPopoverAnchorView::registerInfoClass();
        // At (100, 100) and without a border, so a point in the window is 100 less than on screen
        // each way: an anchor at (100, 200) is at (200, 300) on screen.
        host = platform::appkit::Window::create<EventWindow>(CGRectMake(100, 100, 900, 560), platform::appkit::kWindowStyleMaskBorderless);
        host->makeKeyAndOrderFront();
        owner = std::make_shared<Owner>();
    }
    // The controller is invalidated and dropped while its host window still exists; then the
    // window closes and the world runs what that left queued. Only the owner's present controller
    // is handled, so a test that replaces one has to invalidate the earlier one itself.
    ~PopoverController() override
    {
        if (owner->controller)
            owner->controller->invalidate();
        owner->controller.reset();
        host->close();
        world.runUntilIdle();
        Screen::setScene(nullptr);
    }

    // Puts the new controller in the owner, in place of the one before, without invalidating that
    // one. Call it before addAnchor, whose anchor looks the controller up through the owner.
    // Without content of its own a test gets one box of 200 by 120, the size the side-choosing
    // cases reckon with.
    std::shared_ptr<QXMarkupPopoverController> makeController(int orientation, bool pinnable = true,
        QXMarkupPopoverController::Content content = nullptr)
    {
        if (!content)
            content = [] { return std::vector<QXMarkupNode> {box(200, 120, 0x2E6FD8)}; };
        owner->controller = QXMarkupPopoverController::make(owner, "presented",
            pinnable ? std::optional<std::string>("pinned") : std::nullopt, orientation, QXPopoverStyle::solidWindow(), content);
        return owner->controller;
    }

    // An anchor in the host window at `frame` (window coordinates), bound to the owner.
    std::shared_ptr<QXMarkupPopoverAnchorView> addAnchor(CGRect frame)
    {
        auto anchor = std::make_shared<QXMarkupPopoverAnchorView>(frame);
        auto info = QXInfo::infoWithDictionary(platform::foundation::Value(platform::foundation::Dictionary {
            {"qxPopoverControllerKey", platform::foundation::Value("popoverController")},
            {"qxBackPainter", platform::foundation::Value(QXMarkupPainter::plain().fillColor(QXMarkupColor::hex(0xF28C26)).cornerRadius(6).info())}}));
        (void)anchor->vlSetInfo(info);
        // The model is set before the view enters the window, because entering is when the anchor
        // looks for its controller, and it does so through the model.
        anchor->vlHelper().setModel(owner);
        host->contentView()->addSubview(anchor);
        // Counts as the anchor's first update, the one that takes the present selection as its
        // starting point and does not look at a pinned popover.
        anchor->vlUpdateCustom();
        return anchor;
    }

    // Sent through the application, so the event is the current one while the window handles it.
    // The point (40, 40) is away from the anchors of the tests that click; their onEvent block
    // plays the part of the button.
    void mouse(EventType type)
    {
        Application::shared().sendEvent(
            Event::mouseEvent(type, CGPointMake(40, 40), 0, ++stamp, host->windowNumber(), 1, 1));
    }

    // Declared first and so destroyed last, after the window and the owner.
    platform::testing::World world;
    double stamp = 0;   // each event its own time
    std::shared_ptr<EventWindow> host;
    std::shared_ptr<Owner> owner;
};

TEST_F(PopoverController, PresentsOnceBuiltAtTheFirstUsableAnchorAndHidesWhenTheValueTurnsOff)
{
    auto controller = makeController(QXPopover::kOrientationBelow);
    auto hidden = addAnchor(CGRectMake(20, 20, 40, 20));
    // It was visible when added, so it has to withdraw by itself. As the first one added, it would
    // otherwise be a candidate for the target ahead of the second.
    hidden->setHidden(true);
    auto anchor = addAnchor(CGRectMake(400, 300, 60, 24));
    ASSERT_EQ(controller->anchors().size(), 1u) << "a hidden anchor does not register";
    EXPECT_TRUE(anchor->isRegistered());

    owner->setPresented(true);
    ASSERT_TRUE(controller->isShown());
    // Kept to compare with the popover of the second presentation, which has to be this same
    // object.
    const auto built = controller->popover();
    EXPECT_EQ(controller->targetAnchor(), anchor);
    EXPECT_EQ(built->targetView(), anchor);
    EXPECT_EQ(built->styleParent(), host);
    EXPECT_EQ(host->popovers().size(), 1u);
    EXPECT_EQ(built->state(), QXPopover::kStateAttached);
    EXPECT_TRUE(built->canTearOff() && built->pinOnTearOff()) << "a pinned key lets it tear off and pin";
    EXPECT_FALSE(built->keepsAttachedOrientation());
    EXPECT_FALSE(TNInstallSetChildrenExchange()) << "the children's exchange is made by the first build";

    owner->setPresented(false);
    // Hiding is given its turn of the run loop before the popover is asked for again.
    world.runUntilIdle();
    EXPECT_FALSE(controller->isShown());
    EXPECT_FALSE(owner->presented);
    owner->setPresented(true);
    EXPECT_EQ(controller->popover(), built) << "built once";
    EXPECT_TRUE(controller->isShown());
}

TEST_F(PopoverController, ContentOfSeveralNodesStacksAndAFailureLogsAndResetsTheValue)
{
    auto controller = makeController(QXPopover::kOrientationBelow, true,
        [] { return std::vector<QXMarkupNode> {box(100, 30, 0xFF0000), box(100, 40, 0x00FF00)}; });
    addAnchor(CGRectMake(400, 300, 60, 24));
    owner->setPresented(true);
    ASSERT_TRUE(controller->isShown());
    // Has the content measured now, so the height can be read on the next line.
    controller->popover()->updateContentSize(false);
    // One above the other the boxes need 30 + 40 = 70; side by side they would need just 40. At
    // least, not exactly, leaves room for spacing.
    EXPECT_GE(controller->popover()->contentBodySize().height, 70) << "the two nodes one above the other";

    owner->controller->invalidate();
    std::vector<std::string> logged;
    // The capture writes to a local vector, so it is taken away again before that goes out of
    // scope.
    platform::foundation::setSystemLogCapture([&](const std::string& line) { logged.push_back(line); });
    // No class of this name is registered, so building the content fails, and it does so on the
    // first presentation, not here.
    auto broken = makeController(QXPopover::kOrientationBelow, true, [] {
        return std::vector<QXMarkupNode> {QXMarkupNode::view().attribute("nsClass", platform::foundation::Value("NoSuchViewClass"))};
    });
    // Assigned directly: the new controller is not told, and the write below is the first it hears
    // of.
    owner->presented = false;
    owner->setPresented(true);
    platform::foundation::setSystemLogCapture(nullptr);
    EXPECT_FALSE(broken->popover());
    EXPECT_FALSE(owner->presented) << "the value goes back to false";
    EXPECT_NE(std::find(logged.begin(), logged.end(), QXMarkupPopoverController::kBuildFailureMessage), logged.end());
}

TEST_F(PopoverController, WithoutAnAnchorItShowsPinnedInTheMiddleOfTheMainScreen)
{
    auto controller = makeController(QXPopover::kOrientationBelow);
    // No anchor was added, so there is nothing to attach to, and the controller pins the model as
    // well as the popover.
    owner->setPresented(true);
    ASSERT_TRUE(controller->isShown());
    EXPECT_TRUE(owner->pinned);
    EXPECT_EQ(controller->popover()->state(), QXPopover::kStatePinned);
    const CGRect frame = controller->popover()->frame();
    EXPECT_NEAR(CGRectGetMidX(frame), 600, 1);
    // Half of the visible 775, which is 387.5, and not half of the full 800. The tolerance of 1
    // allows for rounding to whole points.
    EXPECT_NEAR(CGRectGetMidY(frame), 775 / 2.0, 1);

    // Torn off and still well on screen, it stays where it was.
    owner->setPresented(false);
    world.runUntilIdle();
    // Moved while hidden, by 300 to the left and 100 up. Had the next presentation centred it
    // again, x would be 300 too large below.
    controller->popover()->setFrame(CGRectOffset(frame, -300, 100), false);
    owner->setPresented(true);
    EXPECT_NEAR(controller->popover()->frame().origin.x, frame.origin.x - 300, 1);
}

TEST_F(PopoverController, TheSideIsChosenByTheRoomBesideAndBelowTheAnchor)
{
    struct Case {
        const char* name;
        int preferred;
        CGRect anchor;   // window coordinates; the window's origin is (100, 100)
        int expected;
    };
    // On screen each anchor is 100 further right and up. The one at 850 ends at 990 and leaves 210
    // points to the screen's edge, for content that is already 200 wide before its margins. The
    // one at y = 2 has 102 points beneath it, too few for content 120 high, and ample room above.
    const Case cases[] = {
        {"room on the right", QXPopover::kOrientationRight, CGRectMake(100, 300, 40, 20), QXPopover::kOrientationRight},
        {"at the right edge", QXPopover::kOrientationRight, CGRectMake(850, 300, 40, 20), QXPopover::kOrientationLeft},
        {"below with room", QXPopover::kOrientationBelow, CGRectMake(400, 400, 40, 20), QXPopover::kOrientationBelow},
        {"at the bottom, above fits", QXPopover::kOrientationBelow, CGRectMake(400, 2, 40, 20), QXPopover::kOrientationAbove},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        auto controller = makeController(each.preferred);
        auto anchor = addAnchor(each.anchor);
        owner->setPresented(true);
        ASSERT_TRUE(controller->isShown());
        EXPECT_EQ(controller->popover()->orientation(), each.expected);
        // Clears up for the next case: the controller lets go, the anchor leaves the window so
        // that it cannot join the next controller, and the value is reset directly so that the
        // next write is again a change from false.
        controller->invalidate();
        anchor->removeFromSuperview();
        owner->presented = false;
    }
}

TEST_F(PopoverController, TheClosingClickDoesNotReopenThePopoverBeforeMouseUp)
{
    auto controller = makeController(QXPopover::kOrientationBelow);
    addAnchor(CGRectMake(400, 300, 60, 24));
    owner->setPresented(true);
    ASSERT_TRUE(controller->isShown());
    // The click on the anchor's button: the window hides its attached popovers, then the button asks to present.
    host->onEvent = [&](const Event& event) {
        // The mouse up further down passes through the same window and must not ask to present.
        if (event.type != EventType::LeftMouseDown)
            return;
        // Hiding comes first and the request second, within one event. The other way round the
        // request would find the popover still open, and nothing would be refused.
        host->hideAttachedPopovers();
        owner->setPresented(true);
    };
    mouse(EventType::LeftMouseDown);
    world.runUntilIdle();
    // The refused request also leaves the value false, so the model does not claim a popover that
    // is not there.
    EXPECT_FALSE(controller->isShown());
    EXPECT_FALSE(owner->presented);
    EXPECT_FALSE(controller->suppressesPresentFromParentClick()) << "over on the next turn of the run loop";
    // Two separate guards: one lasts for the turn of the run loop in which the parent was clicked,
    // the other until the button is released. A press held longer than one turn needs the second.
    EXPECT_TRUE(controller->suppressesPresentUntilMouseUp());
    host->onEvent = nullptr;
    // Now outside an event, so the refusal below rests on the button's state alone.
    owner->setPresented(true);
    EXPECT_FALSE(owner->presented) << "the button is still down";

    mouse(EventType::LeftMouseUp);
    world.runUntilIdle();
    EXPECT_FALSE(controller->suppressesPresentUntilMouseUp());
    owner->setPresented(true);
    EXPECT_TRUE(controller->isShown()) << "a later click opens it";
}

TEST_F(PopoverController, PinnedValueAndStateFollowEachOtherWithoutEchoes)
{
    auto controller = makeController(QXPopover::kOrientationBelow);
    addAnchor(CGRectMake(400, 300, 60, 24));
    owner->setPresented(true);
    // Taken after presenting. The equal count further down shows that none of the three pin
    // changes wrote `presented` again.
    const int writes = owner->presentedWrites;
    controller->popover()->setState(QXPopover::kStatePinned);
    EXPECT_TRUE(owner->pinned) << "a tear-off pins the model";
    controller->popover()->setState(QXPopover::kStateAttached);
    EXPECT_FALSE(owner->pinned);
    // The opposite direction: the model changes first and the popover has to follow.
    owner->setPinned(true);
    EXPECT_EQ(controller->popover()->state(), QXPopover::kStatePinned) << "the model pins the popover";
    EXPECT_EQ(owner->presentedWrites, writes);

    // Body positions: kept for the shown pinned popover and answered back.
    controller->restoreBodyPosition("{300, 600}");
    EXPECT_FALSE(controller->pendingBodyPosition()) << "applied at once while shown torn off";
    const CGRect body = controller->popover()->bodyForFrame(controller->popover()->frame());
    EXPECT_EQ(body.origin.x, 300);
    // The saved pair is the body's left edge and its top, not its origin: for "{300, 600}" the
    // body's x is 300 and its upper edge 600, whatever its height.
    EXPECT_EQ(CGRectGetMaxY(body), 600);
    EXPECT_EQ(controller->savedBodyPosition(), std::optional<std::string>("{300, 600}"));
}

TEST_F(PopoverController, APinnedPopoverIsLookedAtOnceForAPointerSelectionOnly)
{
    auto controller = makeController(QXPopover::kOrientationBelow);
    owner->setPresented(true);   // no anchor: pinned
    ASSERT_EQ(controller->popover()->state(), QXPopover::kStatePinned);
    // Compared as a difference, so looks made while presenting do not matter.
    const int before = controller->popover()->lookAtMeCount();
    controller->lookAtIfPinned();
    controller->lookAtIfPinned();
    // The looks are put off to the run loop, which is where the two asks become one.
    world.runUntilIdle();
    EXPECT_EQ(controller->popover()->lookAtMeCount(), before + 1) << "several asks in one turn: one look";

    EXPECT_TRUE(QXMarkupPopoverController::selectionLooksAtPinnedPopover()) << "no event";
    // Starts empty, so if a block did not run, the first comparison would fail instead of passing
    // by chance.
    std::optional<bool> looks;
    host->onEvent = [&](const Event&) { looks = QXMarkupPopoverController::selectionLooksAtPinnedPopover(); };
    mouse(EventType::LeftMouseDown);
    EXPECT_EQ(looks, true) << "a pointer selection";
    host->onEvent = [&](const Event&) {
        // The question is asked inside the quiet call, as its effect lasts no longer than that.
        QXMarkupPopoverController::selectQuietly([&] { looks = QXMarkupPopoverController::selectionLooksAtPinnedPopover(); });
    };
    mouse(EventType::LeftMouseUp);
    EXPECT_EQ(looks, false) << "inside selectQuietly";
    host->onEvent = [&](const Event&) {
        looks = QXMarkupPopoverController::selectionLooksAtPinnedPopover();
        EXPECT_TRUE(QXMarkupPopoverController::selectionFollowsKeyboard());
    };
    // Addressed to the host's window number, so it reaches the same block as the clicks do.
    Application::shared().sendEvent(Event::keyEvent(EventType::KeyDown, {}, 0, ++stamp, host->windowNumber(), "j", "j", false, 38));
    EXPECT_EQ(looks, false) << "from a key";
}

TEST_F(PopoverController, AnAttachedPopoverGoesWithItsAnchorAPinnedOneStaysAndATornOffOneTakesANewAnchor)
{
    auto controller = makeController(QXPopover::kOrientationBelow);
    auto anchor = addAnchor(CGRectMake(400, 300, 60, 24));
    owner->setPresented(true);
    // Hiding the anchor view is enough; it need not leave the window to stop being usable.
    anchor->setHidden(true);
    world.runUntilIdle();
    EXPECT_FALSE(controller->isShown()) << "attached: hidden with its anchor";
    EXPECT_FALSE(owner->presented);

    anchor->setHidden(false);
    // Presented at the anchor first and pinned second, so the popover begins attached and is torn
    // off with the anchor still usable.
    owner->setPresented(true);
    owner->setPinned(true);
    ASSERT_EQ(controller->popover()->state(), QXPopover::kStatePinned);
    anchor->setHidden(true);
    EXPECT_TRUE(controller->isShown()) << "pinned: kept";
    EXPECT_FALSE(controller->genieTarget()) << "no usable anchor and no fallback";
    // Answers just while no anchor is usable: after the second anchor is added, the target below
    // is that anchor and not (1, 2, 3, 4).
    controller->setGenieFallbackTarget([] { return std::optional<TNGenieTarget>(TNGenieTarget {CGRectMake(1, 2, 3, 4), {}}); });
    EXPECT_EQ(controller->genieTarget()->frame, CGRectMake(1, 2, 3, 4));

    auto second = addAnchor(CGRectMake(100, 200, 50, 20));
    EXPECT_EQ(controller->targetAnchor(), second) << "a new anchor re-targets the torn-off popover";
    const auto target = controller->genieTarget();
    ASSERT_TRUE(target);
    // Window (100, 200) plus the window's origin (100, 100) gives (200, 300); the size is
    // unchanged since the whole anchor is visible.
    EXPECT_EQ(target->frame, CGRectMake(200, 300, 50, 20)) << "the anchor's visible part on screen";
    EXPECT_EQ(target->view.lock(), second);
}

TEST_F(PopoverController, AnAnchorRegistersWhileInAWindowAndVisibleWithTheControllerItsModelNames)
{
    auto controller = makeController(QXPopover::kOrientationBelow);
    auto anchor = std::make_shared<QXMarkupPopoverAnchorView>(CGRectMake(10, 10, 40, 20));
    (void)anchor->vlSetInfo(QXInfo::infoWithDictionary(platform::foundation::Value(platform::foundation::Dictionary {
        {"qxPopoverControllerKey", platform::foundation::Value("popoverController")}})));
    anchor->vlHelper().setModel(owner);
    EXPECT_EQ(anchor->controllerKey(), std::optional<std::string>("popoverController"));
    // Asked for by hand before there is a window, to show that the model and the key alone are not
    // enough.
    anchor->syncAnchorRegistration();
    EXPECT_FALSE(anchor->isRegistered()) << "no window: no controller looked up";

    // Entering the window registers the anchor at once; no update is called here.
    host->contentView()->addSubview(anchor);
    EXPECT_TRUE(anchor->isRegistered());
    EXPECT_EQ(controller->anchors(), std::vector<std::shared_ptr<View>> {anchor});
    anchor->setHidden(true);
    EXPECT_TRUE(controller->anchors().empty());
    anchor->setHidden(false);
    EXPECT_EQ(controller->anchors().size(), 1u);
    // A repeated sync must not add a second entry, as later updates may call for it again.
    anchor->syncAnchorRegistration();
    EXPECT_EQ(controller->anchors().size(), 1u) << "the same anchor registers once";

    // The model names another controller: the anchor moves to it at its next update.
    auto replaced = controller;
    // Takes the place of the first controller in the owner. The anchor is not told, so it stays
    // with the old one until the update on the next line.
    auto next = makeController(QXPopover::kOrientationBelow);
    anchor->vlUpdateCustom();
    EXPECT_TRUE(replaced->anchors().empty());
    EXPECT_EQ(next->anchors(), std::vector<std::shared_ptr<View>> {anchor});
    anchor->removeFromSuperview();
    EXPECT_TRUE(next->anchors().empty()) << "out of its window";
    EXPECT_FALSE(anchor->isRegistered());
    // No longer the owner's, so the fixture's destructor does not reach it.
    replaced->invalidate();
}

TEST_F(PopoverController, APointerSelectionOfTheAnchorsModelLooksAtThePinnedPopoverAKeySelectionNever)
{
    auto controller = makeController(QXPopover::kOrientationBelow);
    // Held in a local to the end of the test, so the scope lives as long as the owner's selection
    // is used.
    auto scope = QXScope::registerScopeForRoot(*owner);
    // Selected before the anchor exists: its first update then finds a selected model without
    // having seen it become selected, which must not count as a new selection.
    owner->selection()->selectAsAnchor(owner->uid());
    auto anchor = addAnchor(CGRectMake(400, 300, 60, 24));   // its first update sees the model selected
    owner->setPinned(true);
    owner->setPresented(true);
    ASSERT_EQ(controller->popover()->state(), QXPopover::kStatePinned);
    auto looks = [&] { return controller->popover()->lookAtMeCount(); };
    // Changing the selection alone tells the anchor nothing in this test, so the update is run by
    // hand, and inside the event when the block calls it.
    auto select = [&](bool selected) {
        if (selected)
            owner->selection()->selectAsAnchor(owner->uid());
        else
            owner->selection()->clear();
        anchor->vlUpdateCustom();
    };
    // A look would be put off to the run loop, so it is drained before the count is trusted to be
    // 0.
    world.runUntilIdle();
    EXPECT_EQ(looks(), 0) << "the first update never looks";

    struct Case {
        const char* name;
        std::function<void()> event;
        int looksAdded;
    };
    // The same selection made in two kinds of event: the click adds one look and the key none.
    const Case cases[] = {
        {"a click", [&] { mouse(EventType::LeftMouseDown); }, 1},
        {"a key", [&] {
             Application::shared().sendEvent(
                 Event::keyEvent(EventType::KeyDown, {}, 0, ++stamp, host->windowNumber(), "j", "j", false, 38));
         }, 0},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // Cleared first, so that the selection made during the event is a change the anchor can
        // notice.
        select(false);
        const int start = looks();
        host->onEvent = [&](const Event&) { select(true); };
        each.event();
        host->onEvent = nullptr;
        world.runUntilIdle();
        EXPECT_EQ(looks(), start + each.looksAdded);
    }
    select(false);
    const int start = looks();
    // A click again, so the quiet call is the one difference from the first case.
    host->onEvent = [&](const Event&) { QXMarkupPopoverController::selectQuietly([&] { select(true); }); };
    mouse(EventType::LeftMouseDown);
    host->onEvent = nullptr;
    world.runUntilIdle();
    EXPECT_EQ(looks(), start) << "a quiet selection";
    (void)scope;
}

TEST_F(PopoverController, AnAttachedPopoverFollowsItsAnchorWhenTheClipViewAboveItScrolls)
{
    auto controller = makeController(QXPopover::kOrientationBelow);
    auto clip = platform::appkit::ClipView::create(CGRectMake(300, 100, 300, 300));
    // Three times as high as the clip view, so there is something to scroll.
    auto document = std::make_shared<View>(CGRectMake(0, 0, 300, 900));
    clip->addSubview(document);
    host->contentView()->addSubview(clip);
    auto anchor = std::make_shared<QXMarkupPopoverAnchorView>(CGRectMake(100, 200, 60, 24));
    (void)anchor->vlSetInfo(QXInfo::infoWithDictionary(platform::foundation::Value(platform::foundation::Dictionary {
        {"qxPopoverControllerKey", platform::foundation::Value("popoverController")}})));
    anchor->vlHelper().setModel(owner);
    // The anchor sits two levels down. Scrolling leaves its own frame as it was and changes just
    // the clip view's bounds, which is what the controller has to notice.
    document->addSubview(anchor);
    ASSERT_TRUE(anchor->isRegistered());
    owner->setPresented(true);
    ASSERT_TRUE(controller->isShown());
    // The popover can follow only if the clip view tells of its bounds, so this is checked while
    // the popover is shown.
    EXPECT_TRUE(clip->postsBoundsChangedNotifications());
    const CGRect before = controller->popover()->frame();
    const CGRect targetBefore = controller->popover()->targetScreenRect();
    clip->setBoundsOrigin(CGPointMake(0, 40));
    world.runUntilIdle();
    EXPECT_EQ(controller->popover()->targetView(), anchor);
    const CGRect moved = controller->popover()->targetScreenRect();
    // Without this the next check would also pass if nothing had moved, with 0 equal to 0.
    ASSERT_NE(moved, targetBefore);
    // Compares the two movements, not positions, so it holds whichever way the scroll carries the
    // anchor on screen.
    EXPECT_EQ(controller->popover()->frame().origin.y - before.origin.y, moved.origin.y - targetBefore.origin.y)
        << "the popover went with its target";
    EXPECT_NE(controller->anchorReport().find("*inWindow="), std::string::npos) << controller->anchorReport();
}

TEST_F(PopoverController, ThePopoverIsDrawnOpeningFromItsAnchorAndPinned)
{
    auto controller = makeController(QXPopover::kOrientationBelow);
    auto anchor = addAnchor(CGRectMake(420, 380, 60, 24));
    owner->setPresented(true);
    world.runUntilIdle();
    ASSERT_TRUE(controller->isShown());
    // Draws the whole screen, so the host and the popover are both in the picture wherever the
    // popover lies. The file is written to prove that it can be and then removed with its folder;
    // a copy stays just when the variable names a place for it.
    auto draw = [&](const std::string& file) {
        auto bitmap = platform::graphics::Bitmap::create(int(kScreenWidth), int(kScreenHeight));
        platform::check(bitmap.ok(), "bitmap");
        platform::graphics::CairoDrawingContext context(*bitmap);
        platform::appkit::drawWindows(context, CGRectMake(0, 0, kScreenWidth, kScreenHeight));
        // A folder of this process's own: runs side by side share the temporary folder.
        const auto folder = std::filesystem::path(::testing::TempDir()) / ("popover-controller-pictures-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        EXPECT_TRUE(bitmap->writePNG(folder / file));
        if (const char* keep = std::getenv("TONARA_PICTURE_DIR")) {
            EXPECT_TRUE(bitmap->writePNG(std::filesystem::path(keep) / file));
        }
        std::filesystem::remove_all(folder);
        return std::move(bitmap).value();
    };
    // The window lays its chrome out when a frame is applied to it; the seeded first frame is not one.
    controller->popover()->applyFrame(controller->popover()->frame(), true);
    // Read after the frame was applied, so it belongs to the layout that is drawn.
    const CGRect attached = controller->popover()->frame();
    const auto picture = draw("popover-controller-attached.png");
    // The anchor is a direct child of the content view of a window without a border, so its frame
    // can be taken as window coordinates: (420, 380) becomes (520, 480). The body must then end at
    // 480 or lower, with its middle at 550.
    const CGRect anchorOnScreen = host->convertRectToScreen(anchor->frame());
    const CGRect body = controller->popover()->bodyForFrame(attached);
    EXPECT_LE(CGRectGetMaxY(body), CGRectGetMinY(anchorOnScreen)) << "below the anchor";
    EXPECT_NEAR(CGRectGetMidX(body), CGRectGetMidX(anchorOnScreen), 1) << "centred on it";
    auto pixel = [](const platform::graphics::Bitmap& bitmap, CGPoint point) {
        return bitmap.pixel(int(point.x), int(kScreenHeight - point.y));
    };
    const CGPoint middle = CGPointMake(CGRectGetMidX(body), CGRectGetMidY(body));
    // Thirty points left of the anchor and level with it, at (490, 492). The attached body ends at
    // 480 or lower, so this shows the host's background.
    const auto backdrop = pixel(picture, CGPointMake(CGRectGetMinX(anchorOnScreen) - 30, CGRectGetMidY(anchorOnScreen)));
    const auto filled = pixel(picture, middle);
    // Compares red, green and blue and leaves alpha out.
    EXPECT_NE(std::tie(filled.red, filled.green, filled.blue), std::tie(backdrop.red, backdrop.green, backdrop.blue))
        << "the body's fill under the anchor";

    owner->setPinned(true);
    // Puts the body's left edge at 700, to the right of its former middle at x = 550, so that the
    // old place is uncovered and can be probed.
    controller->restoreBodyPosition("{700, 700}");
    world.runUntilIdle();
    const CGRect pinnedBody = controller->popover()->bodyForFrame(controller->popover()->frame());
    EXPECT_EQ(pinnedBody.origin.x, 700);
    const auto pinned = draw("popover-controller-pinned.png");
    const auto moved = pixel(pinned, CGPointMake(CGRectGetMidX(pinnedBody), CGRectGetMidY(pinnedBody)));
    // Still the middle of the attached body, taken before the move.
    const auto left = pixel(pinned, middle);
    EXPECT_EQ(std::tie(moved.red, moved.green, moved.blue), std::tie(filled.red, filled.green, filled.blue))
        << "the pinned popover where it was put";
    EXPECT_EQ(std::tie(left.red, left.green, left.blue), std::tie(backdrop.red, backdrop.green, backdrop.blue))
        << "nothing left under the anchor";
    (void)anchor;
}

} // namespace
