// QXMarkupPopoverWindowTests: pointer room, the attach edge, top-middle placement, margins from markup, pinning drags,
// Option-key detach, hiding with its veto, state changes and the content mask.
#include "QXMarkupPopoverWindow.h"

#include <gtest/gtest.h>

#include "platform/AppKit/Application.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/Screen.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Check.h"
#include "platform/QuartzCore/ShapeLayer.h"
#include "platform/QuartzCore/Transaction.h"
#include "platform/System/WindowServerScene.h"

#include "QXInfo.h"
#include "QXView.h"
#include "TNPopoverShapeMasking.h"

using platform::appkit::Pointer;
using platform::appkit::Screen;
using platform::appkit::Window;
using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// The hooks in reach, and the main popover's two answers settable.
class Probe : public QXMarkupPopoverWindow {
public:
    using QXMarkupPopoverWindow::QXMarkupPopoverWindow;
    using QXMarkupPopoverWindow::attachedPlacementForFrame;
    using QXMarkupPopoverWindow::expandMarginsForMotion;
    using QXMarkupPopoverWindow::parkedMargins;
    using QXMarkupPopoverWindow::stateForTornDistance;
    using QXMarkupPopoverWindow::targetScreen;
    using QXMarkupPopoverWindow::updateShapeWithFrame;
    // Both answers are plain fields, so a test can change them between calls on the same popover.
    // The defaults, no top-middle rule and a limit at the largest double, leave a popover from
    // make() with its ordinary placement.
    bool tnAttachesTopMiddleOnly() const override { return topMiddle; }
    double tnAttachedBodyMaxY() const override { return bodyMaxY; }
    bool topMiddle = false;
    double bodyMaxY = std::numeric_limits<double>::max();
};

// A shape host: its layer is a shape layer, as the chrome's hosts are.
class ShapeHost : public QXView {
public:
    // The layer is set at construction, so the view has a shape layer to receive a path as soon as
    // markup builds it.
    ShapeHost() { setLayer(platform::quartz::ShapeLayer::create()); }
};

// A content view that takes the outline as a mask, counting the hand-offs.
class MaskingChrome : public QXView, public TNPopoverShapeMasking {
public:
    // The path is not kept. Tests compare the count and the layer, so a repeated hand-off shows up
    // as one more in masks even when the outline is the same.
    void tnApplyPopoverShapeMask(const platform::graphics::Path&, const std::shared_ptr<platform::quartz::Layer>& layer) override
    {
        ++masks;
        maskLayer = layer;
    }
    int masks = 0;
    std::shared_ptr<platform::quartz::Layer> maskLayer;
};

// The scene and the modifier flags are set through static calls and so outlive a fixture. The
// constructor puts both in a known state and the destructor resets them, which keeps one test's
// keys or screens from reaching the next.
class Popovers : public ::testing::Test {
protected:
    Popovers()
    {
        // The second screen starts at x 1440, exactly where the first ends, so a target around
        // that line touches both.
        auto scene = platform::system::WindowServerScene::read(R"({"screens": [
            {"frame": [0, 0, 1440, 900], "displayID": 1}, {"frame": [1440, 0, 1920, 1080], "displayID": 2}]})");
        platform::check(scene.ok(), "scene");
        Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));
        // Markup names view classes by string, so both must be registered before a test passes
        // maskedMarkup() to make().
        QXRegisterInfoClass("TestShapeHost", [] { return std::make_shared<ShapeHost>(); });
        QXRegisterInfoClass("TestMaskingChrome", [] { return std::make_shared<MaskingChrome>(); });
        Pointer::setModifierFlags(0);
    }
    // The order matters: windows go off screen first, then the work this queued runs, and the
    // scene is dropped last, so nothing still pending runs without screens.
    ~Popovers() override
    {
        for (const auto& window : platform::appkit::applicationWindows())
            window->orderOut();
        Pointer::setModifierFlags(0);
        world.runUntilIdle();
        Screen::setScene(nullptr);
    }

    // A popover of 200×100 with a 6-point pointer, attached below a 20×20 target at (400, 600).
    std::shared_ptr<Probe> make(Dictionary markup = {})
    {
        // The bounds given here set the size; applyFrame() below decides the position.
        auto popover = QXPopover::make<Probe>(CGRectMake(0, 0, 200, 100));
        popover->setPointerLength(6);
        popover->setTargetScreenRect(CGRectMake(400, 600, 20, 20));
        popover->setOrientation(QXPopover::kOrientationBelow);
        // The frame fits the target: its middle is x 310 + 100 = 410, the target's middle, and its
        // top is y 500 + 100 = 600, the target's bottom edge. Tests rely on these numbers.
        popover->applyFrame(CGRectMake(310, 500, 200, 100), false);
        // Markup goes in after the pointer length, target and frame, because margins read from it
        // are widened by pointer room, which depends on all three.
        auto taken = popover->vlSetInfo(QXInfo::infoWithDictionary(Value(std::move(markup))));
        // EXPECT and not ASSERT, since a gtest ASSERT returns without a value and cannot be used
        // in a function that returns one.
        EXPECT_TRUE(taken) << (taken ? "" : taken.error().message);
        // Leaves the shape in step with the frame, the starting point the mask and lag tests count
        // from.
        popover->tnFollowFrameWithShape();
        return popover;
    }

    // Chrome markup whose background host has a shape layer, inside a content view that takes the mask.
    static Dictionary maskedMarkup()
    {
        // The two hosts are told apart by qxViewName; tests reach them as backgroundHostView() and
        // foregroundHostView(). The masking chrome is their parent, so it is the content view that
        // receives the outline.
        return Dictionary {
            {"qxContentView", Dictionary {{"qxClass", "TestMaskingChrome"}, {"qxChildren", Array {
                Value(Dictionary {{"qxClass", "TestShapeHost"}, {"qxViewName", "popoverBackground"}}),
                Value(Dictionary {{"qxClass", "TestShapeHost"}, {"qxViewName", "popoverForeground"}}),
            }}}},
            {"qxChildViews", Array {}},
            {"qxCornerRadius", 10},
        };
    }

    // As a member it is built before the constructor's body and destroyed after the destructor's,
    // so both can queue and run work in it.
    platform::testing::World world;
};

// Insets are written top, left, bottom, right. An edge gets the pointer's 6 points when the attach
// point lies strictly beyond it, and two edges can get them at once.
TEST_F(Popovers, PointerRoomIsAddedOnlyBeyondTheBodysEdges)
{
    // The body is (310, 500)-(510, 600); the attach point is the middle of the target's bottom strip.
    struct Row {
        const char* name;
        CGRect target;
        QXEdgeInsets room;
    };
    // The attach point sits half a point above the target's bottom. A target at y 620 gives (410,
    // 620.5), above the body's top of 600; one at y 599.5 gives exactly 600, which is not beyond
    // it. A target at (200, 400) gives (210, 400.5), left of 310 and below 500, so left and bottom
    // both get room.
    const Row rows[] = {
        {"above the body", CGRectMake(400, 620, 20, 20), {6, 0, 0, 0}},
        {"exactly on the top edge: none", CGRectMake(400, 599.5, 20, 20), {0, 0, 0, 0}},
        {"left of and below the body", CGRectMake(200, 400, 20, 20), {0, 6, 6, 0}},
        {"right of the body", CGRectMake(600, 550, 20, 20), {0, 0, 0, 6}},
        {"inside the body", CGRectMake(400, 550, 20, 20), {0, 0, 0, 0}},
        {"an empty target", CGRectMake(400, 620, 0, 20), {0, 0, 0, 0}},
    };
    auto popover = make();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        popover->setTargetScreenRect(row.target);
        EXPECT_EQ(popover->marginsWithPointerRoom({}), row.room);
        // Room is a minimum for an edge and is not added to it: 8 against 6 stays 8 and does not
        // become 14.
        EXPECT_EQ(popover->marginsWithPointerRoom({8, 8, 8, 8}), (QXEdgeInsets {8, 8, 8, 8})) << "larger margins stay";
    }
    popover->setTargetScreenRect(CGRectMake(400, 620, 20, 20));
    popover->setPointerLength(0);
    EXPECT_EQ(popover->marginsWithPointerRoom({}), QXEdgeInsets {}) << "no pointer, no room";
    // The pointer is given back first, so that the torn-off state alone can account for the empty
    // result that follows.
    popover->setPointerLength(6);
    popover->setState(QXPopover::kStateTornOff);
    EXPECT_EQ(popover->marginsWithPointerRoom({}), QXEdgeInsets {}) << "torn off, no room";
}

// The strip lies inside the target along one side, y growing upwards, and spans the target's full
// length in the other direction.
TEST_F(Popovers, TheAttachEdgeIsAOnePointStripOnTheSideTheOrientationNames)
{
    const CGRect target = CGRectMake(400, 600, 20, 30);
    struct Row {
        const char* name;
        int orientation;
        CGRect strip;
    };
    // The far sides are found by going to the end and one point back: right is x 400 + 20 - 1 =
    // 419, above is y 600 + 30 - 1 = 629. The target is not square, so swapping width and height
    // would show.
    const Row rows[] = {
        {"left of the target", QXPopover::kOrientationLeft, CGRectMake(400, 600, 1, 30)},
        {"right of it", QXPopover::kOrientationRight, CGRectMake(419, 600, 1, 30)},
        {"above it", QXPopover::kOrientationAbove, CGRectMake(400, 629, 20, 1)},
        {"below it", QXPopover::kOrientationBelow, CGRectMake(400, 600, 20, 1)},
        {"none: as below", QXPopover::kOrientationNone, CGRectMake(400, 600, 20, 1)},
    };
    auto popover = make();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        popover->setOrientation(row.orientation);
        EXPECT_EQ(popover->attachEdgeTargetRect(target), row.strip);
    }
    // A target without size comes back unchanged; no one-point strip is made from it.
    EXPECT_TRUE(CGRectEqualToRect(popover->attachEdgeTargetRect(CGRectMake(5, 5, 0, 0)), CGRectMake(5, 5, 0, 0)));

    // While a pinning drag runs, the orientation it began with decides.
    popover->setOrientation(QXPopover::kOrientationAbove);
    popover->setPinOnTearOff(true);
    popover->setCanTearOff(true);
    // Starting to track the drag records the current orientation, Above. The change to Left
    // afterwards would otherwise give the strip (400, 600, 1, 30).
    popover->tnTrackOwnDrag();
    popover->setOrientation(QXPopover::kOrientationLeft);
    EXPECT_EQ(popover->attachEdgeTargetRect(target), CGRectMake(400, 629, 20, 1));
}

// Top and bottom margins differ so that using the wrong one shows in the result: the body's top is
// 100 - 6 = 94 above the frame's origin, not 96.
TEST_F(Popovers, TopMiddlePlacementCentresTheBodyAndHoldsItsTopAtTheLimit)
{
    struct Row {
        const char* name;
        CGRect target;
        double bodyMaxY;
        // Expected x is the target's middle less half the width, rounded: 410 - 100.5 = 309.5
        // becomes 310, and -111 - 100.5 = -211.5 becomes -212. With a finite limit, y is the lower
        // of limit and target edge less 94: 580.4 - 94 = 486.4 becomes 486, and for a limit of 700
        // the edge wins, 600 - 94 = 506.
        CGPoint origin;
    };
    // A frame of 201×100 with margins 6, 0, 4, 0: a body 201 wide, its top 6 below the frame's. The toolkit
    // places the frame's top on the target's bottom edge; a finite limit puts the body's top there instead.
    const Row rows[] = {
        {"centred, a half rounded up", CGRectMake(400, 600, 20, 20), std::numeric_limits<double>::max(), {310, 500}},
        {"centred, a negative half rounded away from zero", CGRectMake(-121, 600, 20, 20), std::numeric_limits<double>::max(), {-212, 500}},
        {"a limit below the target lowers the top", CGRectMake(400, 600, 20, 20), 580.4, {310, 486}},
        {"a limit above the target: the body's top on the target's edge", CGRectMake(400, 600, 20, 20), 700, {310, 506}},
        {"an empty target: neither centred nor limited", CGRectMake(400, 600, 0, 0), 500, {50, 60}},
    };
    auto popover = make();
    popover->topMiddle = true;
    popover->setMargins({6, 0, 4, 0});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        popover->bodyMaxY = row.bodyMaxY;
        // The call asks for Right, yet the rows expect a place below the target: the top-middle
        // rule overrides the orientation passed in. The frame's own origin (50, 60) survives only
        // in the row with the empty target.
        const CGRect placed = popover->attachedPlacementForFrame(CGRectMake(50, 60, 201, 100), QXPopover::kOrientationRight, row.target);
        EXPECT_EQ(placed.origin, row.origin);
        EXPECT_EQ(placed.size, CGSizeMake(201, 100));
    }
}

// Both calls pass None with a current orientation of Above, so the keep flag is the one thing that
// differs between them.
TEST_F(Popovers, AnUnspecifiedOrientationKeepsTheCurrentOneOnlyWhenAsked)
{
    auto popover = make();
    const CGRect target = CGRectMake(400, 600, 20, 20);
    const CGRect frame = CGRectMake(0, 0, 200, 100);
    popover->setOrientation(QXPopover::kOrientationAbove);
    // Below puts the frame's top on the target's bottom edge, 600 - 100 = 500. Above puts the
    // frame's bottom on the target's top edge, 600 + 20 = 620.
    EXPECT_EQ(popover->attachedPlacementForFrame(frame, QXPopover::kOrientationNone, target).origin.y, 500) << "none: below";
    popover->setKeepsAttachedOrientation(true);
    EXPECT_EQ(popover->attachedPlacementForFrame(frame, QXPopover::kOrientationNone, target).origin.y, 620) << "kept: above";
}

TEST_F(Popovers, MarkupMarginsAreAppliedWithPointerRoomAndTheShapeRedone)
{
    Dictionary markup = maskedMarkup();
    // Each entry takes another path: 3 is less than the pointer's 6 and is raised, 4.5 faces no
    // pointer and stays fractional, left has the wrong type, and right is absent and also ends as
    // 0.
    markup.set("qxPopoverMargins", Dictionary {{"top", 3}, {"bottom", 4.5}, {"left", "wide"}});
    auto popover = make(markup);
    // The target lies above the body: the top takes the pointer's room, the wrong-typed left counts as 0.
    EXPECT_EQ(popover->margins(), (QXEdgeInsets {6, 0, 4.5, 0}));
    auto background = std::dynamic_pointer_cast<platform::quartz::ShapeLayer>(popover->backgroundHostView()->layer());
    // Stops the test here if the host has some other layer, as the next line dereferences the
    // cast's result.
    ASSERT_TRUE(background);
    EXPECT_TRUE(background->path() && !background->path()->isEmpty());

    // markupMargins() fills its argument and answers whether there were any. Four different values
    // show that a false answer leaves every edge as it was.
    QXEdgeInsets untouched {1, 2, 3, 4};
    auto plain = make(Dictionary {{"qxPopoverMargins", Array {Value(1)}}});
    EXPECT_FALSE(plain->markupMargins(untouched)) << "margins that are no dictionary are none";
    EXPECT_EQ(untouched, (QXEdgeInsets {1, 2, 3, 4}));
}

// One popover goes through the cases in turn, so each step depends on the margins, hold and
// pointer left by the one before.
TEST_F(Popovers, ParkedAndMotionMarginsFollowTheHoldAndTheMarkup)
{
    auto withMarkup = make(Dictionary {{"qxPopoverMargins", Dictionary {{"top", 2}, {"left", 1}, {"bottom", 2}, {"right", 1}}}});
    withMarkup->setTargetScreenRect(CGRectMake(400, 550, 20, 20));   // Inside the body: no pointer room.
    withMarkup->setMargins({9, 9, 9, 9});
    // The current margins of 9 are passed over in favour of the markup's; they return as the
    // answer once the hold is set.
    EXPECT_EQ(withMarkup->parkedMargins(), (QXEdgeInsets {2, 1, 2, 1}));
    withMarkup->setTnHoldsMargins(true);
    EXPECT_EQ(withMarkup->parkedMargins(), (QXEdgeInsets {9, 9, 9, 9})) << "held: the current ones";
    const CGRect before = withMarkup->frame();
    withMarkup->expandMarginsForMotion();
    EXPECT_EQ(withMarkup->margins(), (QXEdgeInsets {9, 9, 9, 9})) << "held: no expansion";
    EXPECT_EQ(withMarkup->frame(), before);

    withMarkup->setTnHoldsMargins(false);
    // With the hold gone and a pointer of 6, each edge grows by kMotionMargin from the current 9,
    // not from the markup's 2 and 1.
    withMarkup->expandMarginsForMotion();
    EXPECT_EQ(withMarkup->margins(), (QXEdgeInsets {9 + QXPopover::kMotionMargin, 9 + QXPopover::kMotionMargin,
                                          9 + QXPopover::kMotionMargin, 9 + QXPopover::kMotionMargin}))
        << "with a pointer the toolkit expands";
    withMarkup->setMargins({9, 9, 9, 9});
    withMarkup->setPointerLength(0);
    // Taken before the margins shrink. Left and right go from 9 to 1, top and bottom from 9 to 2,
    // so the frame has to lose 16 points in width and 14 in height around the body for it to stay
    // put.
    const CGRect body = withMarkup->bodyForFrame(withMarkup->frame());
    withMarkup->expandMarginsForMotion();
    EXPECT_EQ(withMarkup->margins(), (QXEdgeInsets {2, 1, 2, 1})) << "without a pointer the markup's margins instead";
    EXPECT_EQ(withMarkup->bodyForFrame(withMarkup->frame()), body) << "the body stays where it is";

    auto plain = make();
    // The target from make() still lies above the body, yet no pointer room is added: without
    // markup the current margins are returned as they are.
    plain->setMargins({3, 3, 3, 3});
    EXPECT_EQ(plain->parkedMargins(), (QXEdgeInsets {3, 3, 3, 3})) << "no markup: the toolkit's";
}

// Screens are tried in list order, and the first one the target intersects is taken, whatever the
// size of the overlap.
TEST_F(Popovers, TheTargetScreenIsTheFirstThatTheTargetMeets)
{
    auto popover = make();
    const auto screens = Screen::screens();
    ASSERT_EQ(screens.size(), 2u);
    // The target runs from x 1430 to 1450, 10 points on each side of the border at 1440, so the
    // overlap cannot decide.
    popover->setTargetScreenRect(CGRectMake(1430, 500, 20, 20));
    EXPECT_EQ(popover->targetScreen(), screens[0]) << "across both: the first listed";
    popover->setTargetScreenRect(CGRectMake(2000, 500, 20, 20));
    EXPECT_EQ(popover->targetScreen(), screens[1]);
    popover->clearTarget();
    EXPECT_EQ(popover->targetScreen(), Screen::mainScreen()) << "no target, no parent: the main screen";
}

// The limit is the larger of the pointer length and 2 points, and the distance must exceed it.
TEST_F(Popovers, APinningDragPinsOnlyBeyondThePinDistance)
{
    struct Row {
        const char* name;
        CGFloat pointer;
        CGFloat moved;
        int state;
    };
    const Row rows[] = {
        {"pointer 6: 5.9 points stay attached", 6, 5.9, QXPopover::kStateAttached},
        {"pointer 6: 6 points is not beyond", 6, 6, QXPopover::kStateAttached},
        {"pointer 6: 6.5 points pin", 6, 6.5, QXPopover::kStatePinned},
        {"no pointer: 2 points is the least", 0, 2.5, QXPopover::kStatePinned},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new popover for each row, since a pinned state would carry over into the next.
        auto popover = make();
        popover->setPointerLength(row.pointer);
        popover->setPinOnTearOff(true);
        popover->setCanTearOff(true);
        // Begins tracking and remembers the orientation, Below from make(), that the end of the
        // drag puts back.
        popover->windowWillDrag(*popover);
        EXPECT_TRUE(popover->tracksOwnDrag());
        popover->setOrientation(QXPopover::kOrientationLeft);   // What the toolkit may flip to on the way.
        popover->applyFrame(CGRectMake(310 + row.moved, 500, 200, 100), false);
        // The flag says whether the drag has ended. The state already changes while it runs; the
        // call with true keeps that state and clears the tracking.
        popover->windowDragged(*popover, false);
        EXPECT_EQ(popover->state(), row.state);
        popover->windowDragged(*popover, true);
        EXPECT_EQ(popover->state(), row.state);
        EXPECT_FALSE(popover->tracksOwnDrag());
        EXPECT_FALSE(popover->dragPassedPinDistance());
        EXPECT_EQ(popover->orientation(), QXPopover::kOrientationBelow) << "the drag-start orientation restored";
    }

    // Without pinning, a torn-off state is the toolkit's, pinned when asked.
    auto popover = make();
    // Tearing off is allowed first and pinning added after the first answer, so the same distance
    // of 100 gives torn off and then pinned. At 1 point, within the pointer's 6, it stays
    // attached.
    popover->setCanTearOff(true);
    EXPECT_EQ(popover->stateForTornDistance(100), QXPopover::kStateTornOff);
    popover->setPinOnTearOff(true);
    EXPECT_EQ(popover->stateForTornDistance(100), QXPopover::kStatePinned);
    EXPECT_EQ(popover->stateForTornDistance(1), QXPopover::kStateAttached);
}

// Adds a parent window with the popover shown as its child, which is what holding Option takes
// apart and releasing it restores.
class OptionKey : public Popovers {
protected:
    OptionKey()
    {
        parent = Window::create(CGRectMake(200, 300, 600, 400));
        parent->orderFront();
        popover = make();
        popover->setPinOnTearOff(true);
        popover->setCanTearOff(true);
        parent->addChildWindow(popover, platform::appkit::WindowOrderingMode::Above);
        popover->setShown(true);
        Pointer::moveTo(CGPointMake(400, 550));   // Over the body.
    }
    // Sets the global key state and then passes a matching flags-changed event to the local
    // monitors. The state comes first, so code that reads the keys while handling the event sees
    // the same answer as the event carries.
    void flags(bool option)
    {
        Pointer::setModifierFlags(option ? platform::appkit::kEventModifierFlagOption : 0);
        const auto event = platform::appkit::Event::keyEvent(platform::appkit::EventType::FlagsChanged, CGPointZero,
            option ? platform::appkit::kEventModifierFlagOption : 0, 0, popover->windowNumber(), "", "", false, 58);
        (void)platform::appkit::Event::passLocalMonitors(event);
    }
    std::shared_ptr<Window> parent;
    std::shared_ptr<Probe> popover;
};

// While detached, the popover remembers its parent in optionParent(), and rejoining empties it
// again.
TEST_F(OptionKey, HoldingOptionOverTheBodyDetachesAndReleasingRejoins)
{
    flags(true);
    EXPECT_FALSE(popover->parentWindow());
    EXPECT_EQ(popover->optionParent(), parent);
    flags(false);
    EXPECT_EQ(popover->parentWindow(), parent);
    EXPECT_FALSE(popover->optionParent());

    // This point is outside the popover's body, and the key press alone is then not enough to
    // detach.
    Pointer::moveTo(CGPointMake(100, 100));
    flags(true);
    EXPECT_EQ(popover->parentWindow(), parent) << "the pointer outside the body: it stays";
    flags(false);
}

TEST_F(OptionKey, ReleasedDuringADragItRejoinsAtTheDragsEndOnlyIfOptionIsUpThen)
{
    // Detaches before the drag starts, so the rest of the test is about when it may rejoin.
    flags(true);
    popover->windowWillDrag(*popover);
    flags(false);
    EXPECT_FALSE(popover->parentWindow()) << "not during the drag";
    // The release during the drag is not saved up as a promise to rejoin: pressing again before
    // the end leaves the popover detached, ready for a second drag.
    flags(true);
    popover->windowDragged(*popover, true);
    EXPECT_FALSE(popover->parentWindow()) << "Option held again at the end";
    popover->windowWillDrag(*popover);
    Pointer::setModifierFlags(0);   // Up without the window hearing it: the drag's end reads the keys itself.
    popover->windowDragged(*popover, true);
    EXPECT_EQ(popover->parentWindow(), parent);
}

// The will-hide callback vetoes by returning true. A refused hide leaves both the shown state and
// the window as they were, and the hidden callback is not run.
TEST_F(Popovers, AVetoedHideStaysShownAndAllowHideSkipsTheVeto)
{
    auto popover = make();
    int asked = 0, hidden = 0;
    popover->setOnWillHide([&] {
        ++asked;
        return true;
    });
    popover->setOnHidden([&] { ++hidden; });
    popover->setShown(true);
    popover->setShown(false);
    EXPECT_TRUE(popover->isShown());
    EXPECT_TRUE(popover->isVisible());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(hidden, 0);
    popover->setAllowHide(true);
    popover->setShown(false);
    EXPECT_FALSE(popover->isShown());
    EXPECT_FALSE(popover->isVisible());
    EXPECT_EQ(asked, 1) << "not asked";
    EXPECT_EQ(hidden, 1);
    popover->setShown(false);
    EXPECT_EQ(hidden, 1) << "hiding a hidden popover is no hide";
}

TEST_F(Popovers, StateChangesAreToldOnlyWhenTheStateChanges)
{
    auto popover = make();
    // Declared before the callback that captures it by reference. The popover starts attached, so
    // the first call reports nothing, and the second of the two pinned calls is dropped as well.
    std::vector<int> told;
    popover->setOnStateChanged([&](int state) { told.push_back(state); });
    popover->setState(QXPopover::kStateAttached);
    popover->setState(QXPopover::kStatePinned);
    popover->setState(QXPopover::kStatePinned);
    popover->setState(QXPopover::kStateAttached);
    EXPECT_EQ(told, (std::vector<int> {QXPopover::kStatePinned, QXPopover::kStateAttached}));
}

TEST_F(Popovers, ShowingSeedsTheFrameOnTheTarget)
{
    auto popover = make();
    // Moves the frame away from the target, so that finding it at (310, 500) afterwards shows that
    // setShown() placed it.
    popover->applyFrame(CGRectMake(0, 0, 200, 100), false);
    popover->setOrientation(QXPopover::kOrientationNone);
    popover->setShown(true);
    EXPECT_EQ(popover->frame(), CGRectMake(310, 500, 200, 100)) << "below the target";
    popover->applyFrame(CGRectMake(0, 0, 200, 100), false);
    popover->setShown(true);
    EXPECT_EQ(popover->frame().origin, CGPointMake(0, 0)) << "one shown already does not move";
}

TEST_F(Popovers, TheMaskIsHandedOverOnlyWhenThePathOrSizeChanges)
{
    auto popover = make(maskedMarkup());
    auto* chrome = dynamic_cast<MaskingChrome*>(popover->contentView().get());
    ASSERT_TRUE(chrome);
    // Taken as a baseline, since the number of hand-offs during make() is not fixed here; what
    // follows is measured against it.
    const int first = chrome->masks;
    EXPECT_GE(first, 1);
    EXPECT_EQ(chrome->maskLayer, popover->backgroundHostView()->layer());
    popover->updateShapeWithFrame(popover->frame(), popover->targetScreenRect());
    EXPECT_EQ(chrome->masks, first) << "the same path and size";
    // The target's middle moves from 410 to 360 and is still over the body's top edge, so the
    // frame keeps its size and the outline alone changes.
    popover->setTargetScreenRect(CGRectMake(350, 600, 20, 20));
    popover->updateShapeWithFrame(popover->frame(), popover->targetScreenRect());
    EXPECT_EQ(chrome->masks, first + 1) << "the pointer moved";
}

TEST_F(Popovers, LaggingLayerGeometryIsFlushedOnceBeforeMasking)
{
    auto popover = make(maskedMarkup());
    auto* chrome = dynamic_cast<MaskingChrome*>(popover->contentView().get());
    ASSERT_TRUE(chrome);
    const auto& background = popover->backgroundHostView();
    int commits = 0;
    // A layer of the old size: the geometry lags.
    background->layer()->setFrame(CGRectMake(0, 0, 10, 10));
    // The handler runs when the current transaction commits. The run loop is not turned before the
    // count is read, so a count of 1 means the update flushed by itself.
    ASSERT_TRUE(platform::quartz::Transaction::addCommitHandler([&] { ++commits; }, platform::quartz::TransactionPhase::PostCommit));
    popover->setTargetScreenRect(CGRectMake(360, 600, 20, 20));
    popover->updateShapeWithFrame(popover->frame(), popover->targetScreenRect());
    EXPECT_EQ(commits, 1);

    background->layer()->setFrame(background->frame());
    // The foreground is brought in step together with the background, leaving no lag in either
    // host to cause a flush.
    popover->foregroundHostView()->layer()->setFrame(popover->foregroundHostView()->frame());
    ASSERT_TRUE(platform::quartz::Transaction::addCommitHandler([&] { ++commits; }, platform::quartz::TransactionPhase::PostCommit));
    popover->setTargetScreenRect(CGRectMake(370, 600, 20, 20));
    popover->updateShapeWithFrame(popover->frame(), popover->targetScreenRect());
    EXPECT_EQ(commits, 1) << "in step: no flush";
    // The second handler is still waiting and holds a reference to the local commits, so it is run
    // here, before that variable goes out of scope.
    platform::quartz::Transaction::flush();
}

// Walks from a view up to the root and compares each layer found with its view; views without a
// layer, as the leaf is throughout, are skipped.
TEST(TNPopoverLayerGeometryLags, ComparesLayersWithTheirViewsUpToTheRoot)
{
    platform::testing::World world;
    auto root = std::make_shared<platform::appkit::View>(CGRectMake(0, 0, 100, 100));
    auto middle = std::make_shared<platform::appkit::View>(CGRectMake(10, 10, 50, 50));
    auto leaf = std::make_shared<platform::appkit::View>(CGRectMake(5, 5, 20, 20));
    root->addSubview(middle);
    middle->addSubview(leaf);
    EXPECT_FALSE(TNPopoverLayerGeometryLags(nullptr, *root));
    EXPECT_FALSE(TNPopoverLayerGeometryLags(leaf.get(), *root)) << "no layers";
    auto layer = platform::quartz::Layer::create();
    layer->setFrame(CGRectMake(10, 10, 50, 50));
    middle->setLayer(layer);
    EXPECT_FALSE(TNPopoverLayerGeometryLags(leaf.get(), *root));
    // The layer is 2 points to the right of its view, and the middle view is found although the
    // walk starts at the leaf.
    layer->setFrame(CGRectMake(12, 10, 50, 50));
    EXPECT_TRUE(TNPopoverLayerGeometryLags(leaf.get(), *root)) << "a frame off below the root";
    auto rootLayer = platform::quartz::Layer::create();
    rootLayer->setFrame(CGRectMake(40, 40, 100, 100));
    root->setLayer(rootLayer);
    // Puts the middle layer back in step, so that the root's layer is the one difference left.
    layer->setFrame(CGRectMake(10, 10, 50, 50));
    EXPECT_FALSE(TNPopoverLayerGeometryLags(leaf.get(), *root)) << "the root's frame is not compared";
    rootLayer->setFrame(CGRectMake(0, 0, 90, 100));
    EXPECT_TRUE(TNPopoverLayerGeometryLags(leaf.get(), *root)) << "but its size is";
}

} // namespace
