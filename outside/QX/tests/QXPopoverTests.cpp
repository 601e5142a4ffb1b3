// QXPopoverTests: popovers and windows made from markup: the layered content, the three states, closing, drags of
// the popover by a press, and windows loaded from named infos.
#include "QXPopover.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/Dispatch/testing/World.h"

#include "QXInfo.h"
#include "QXView.h"
#include "QXWindowController.h"

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// A failed load is recorded here with the loader's message, and null is returned. The check is
// non-fatal, so each caller asserts on the result before it uses the popover.
std::shared_ptr<QXPopover> popoverFrom(const Dictionary& markup)
{
    auto made = vlObjectFromInfo<QXPopover>(QXInfo::infoWithDictionary(markup), "QXPopover");
    EXPECT_TRUE(made) << (made ? "" : made.error().message);
    return made ? *made : nullptr;
}

// This markup names no hosts, yet the popover still puts its own background and foreground hosts
// around the payload. The subviews run from back to front, so their order in the array is the
// layering under test.
TEST(QXPopover, ThePayloadsNamedViewsSitBetweenTheBackgroundAndTheForeground)
{
    platform::testing::World world;
    auto popover = popoverFrom(Dictionary {{"qxContentView", Dictionary {{"qxChildren", Array {
        Value(Dictionary {{"qxViewName", "header"}, {"qxConstraints", Dictionary {{"top", 0}, {"left", 0}, {"right", 0}, {"height", 30}}}}),
        Value(Dictionary {{"qxViewName", "settingsContainer"}, {"qxChildren", Array {Value(Dictionary {{"qxViewName", "deep"}})}}}),
    }}}}});
    ASSERT_TRUE(popover);
    const auto& layers = popover->qxContentView()->subviews();
    ASSERT_EQ(layers.size(), 3u);
    EXPECT_EQ(layers[0], popover->backgroundHostView());
    EXPECT_EQ(layers[1], popover->payloadView());
    EXPECT_EQ(layers[2], popover->foregroundHostView());
    auto header = vlSubviewWithName(*popover->qxContentView(), "header");
    ASSERT_TRUE(header);
    EXPECT_EQ(header->frame().size.height, 30);
    // The header gives no width. Pinned to 0 on the left and on the right, it takes the payload's
    // width, while its height of 30 comes straight from the constraints.
    EXPECT_EQ(header->frame().size.width, popover->payloadView()->bounds().size.width);
    EXPECT_TRUE(vlSubviewWithName(*popover->qxContentView(), "deep")) << "children of children are made too";

    // A bad child names its key, and no popover is made.
    auto bad = vlObjectFromInfo<QXPopover>(QXInfo::infoWithDictionary(Dictionary {{"qxContentView",
        Dictionary {{"qxChildren", Array {Value(Dictionary {{"qxClass", "NoSuchView"}})}}}}}), "QXPopover");
    ASSERT_FALSE(bad);
    EXPECT_NE(bad.error().message.find("NoSuchView"), std::string::npos);
}

// Permission is asked for only by the toggle, and only on the way out of the attached state.
// Setting the state directly bypasses it: the third row is put into the torn-off state with
// tearing off forbidden, and the toggle still brings it back.
TEST(QXPopover, TearingOffNeedsThePermissionAndGoingBackAlwaysWorks)
{
    platform::testing::World world;
    struct Row {
        const char* name;
        bool canTearOff;
        int from;
        int to;
    };
    const Row rows[] = {
        {"attached, may tear off", true, QXPopover::kStateAttached, QXPopover::kStateTornOff},
        {"attached, may not", false, QXPopover::kStateAttached, QXPopover::kStateAttached},
        {"torn off goes back", false, QXPopover::kStateTornOff, QXPopover::kStateAttached},
        {"pinned goes back", true, QXPopover::kStatePinned, QXPopover::kStateAttached},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto popover = popoverFrom(Dictionary {});
        ASSERT_TRUE(popover);
        popover->setCanTearOff(row.canTearOff);
        popover->setState(row.from);
        // Pinned counts as torn off too, so this holds for each state but attached. That is why
        // the toggle takes a pinned popover back to attached rather than on to torn off.
        EXPECT_EQ(popover->isTornOff(), row.from != QXPopover::kStateAttached);
        popover->toggleTornOff();
        EXPECT_EQ(popover->state(), row.to);
    }
}

// Being shown is the popover's own state and being visible is the window's, so both are checked
// before and after the close. The close count must rise by exactly one, which would catch a close
// that runs twice by way of the ordering out.
TEST(QXPopover, ClosingHidesAndOrdersOut)
{
    platform::testing::World world;
    auto popover = popoverFrom(Dictionary {});
    ASSERT_TRUE(popover);
    popover->show();
    EXPECT_TRUE(popover->isShown());
    EXPECT_TRUE(popover->isVisible());
    popover->performClose(nullptr);
    EXPECT_FALSE(popover->isShown());
    EXPECT_FALSE(popover->isVisible());
    EXPECT_EQ(popover->closeCount(), 1);
}

// When the content markup already has children named popoverBackground and popoverForeground,
// those become the hosts and the payload is inserted between them. The views under qxChildViews go
// into the payload, not beside the hosts, and qxPayloadClass picks the payload's class.
TEST(QXPopover, ChromeMarkupBecomesTheContentViewWithThePayloadBetweenItsHosts)
{
    platform::testing::World world;
    auto host = [](const char* name) { return Value(Dictionary {{"qxViewName", name}}); };
    auto popover = popoverFrom(Dictionary {
        {"qxContentView", Dictionary {{"qxViewName", "chrome"}, {"qxChildren", Array {host("popoverBackground"), host("popoverForeground")}}}},
        {"qxPayloadClass", "QXFlexHostView"},
        {"qxChildViews", Array {host("body")}},
        {"qxCornerRadius", 20}, {"qxPointerLength", 5.5}, {"qxPointerTipRadius", 4}, {"qxHasShadow", true},
    });
    ASSERT_TRUE(popover);
    // The chrome made from the markup is the window's content view itself, not a view nested in a
    // default one.
    EXPECT_EQ(popover->contentView(), popover->qxContentView());
    EXPECT_EQ(popover->qxContentView()->vlName(), "chrome");
    const auto& layers = popover->qxContentView()->subviews();
    ASSERT_EQ(layers.size(), 3u);
    EXPECT_EQ(layers[0], popover->backgroundHostView());
    EXPECT_EQ(layers[1], popover->payloadView());
    EXPECT_EQ(layers[2], popover->foregroundHostView());
    EXPECT_EQ(popover->payloadView()->className(), "QXFlexHostView");
    EXPECT_TRUE(vlSubviewWithName(*popover->payloadView(), "body"));
    EXPECT_EQ(popover->cornerRadius(), 20);
    EXPECT_EQ(popover->pointerLength(), 5.5);
    EXPECT_EQ(popover->pointerTipRadius(), 4);
    EXPECT_TRUE(popover->hasShadow());
}

// The saved position is the body's top left corner with the margins taken off, not the frame's
// origin. A popover whose height differs at the next load therefore keeps its top edge in place.
TEST(QXPopover, ThePlistCarriesStateAndBodyPositionAndSkipsWhatItCannotRead)
{
    platform::testing::World world;
    auto popover = popoverFrom(Dictionary {});
    ASSERT_TRUE(popover);
    // The first margin is the top one. The frame's top is 200 + 150 = 350, less 6 gives the saved
    // 344; the left margin is 0, so x stays 100.
    popover->setMargins({6, 0, 4, 0});
    popover->applyFrame(CGRectMake(100, 200, 300, 150), false);
    popover->setState(QXPopover::kStatePinned);
    const Dictionary saved = popover->vlSaveToPlist();
    EXPECT_EQ(saved.find("state")->doubleValue(), 2);
    EXPECT_EQ(*saved.find("bodyPosition"), Value(Array {Value(100.0), Value(344.0)}));

    struct Row {
        const char* name;
        Dictionary plist;
        int state;
        CGPoint origin;
    };
    // Reading turns the sum round: a saved top of 500 plus the margin of 6, less the height of
    // 150, gives an origin of 356. In the last row neither value can be used, so the state stays
    // pinned, as set before the load, and the frame stays put.
    const Row rows[] = {
        {"pinned, moved", Dictionary {{"state", 2}, {"bodyPosition", Array {Value(10), Value(500)}}}, 2, {10, 356}},
        {"attached: placed by its target, not the plist", Dictionary {{"state", 0}, {"bodyPosition", Array {Value(10), Value(500)}}}, 0, {100, 200}},
        {"a state out of range and a position of text", Dictionary {{"state", 7}, {"bodyPosition", "10,500"}}, 2, {100, 200}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // State and frame are put back for each row because the rows share one popover. The second
        // row leaves it attached, and the third expects to find it pinned.
        popover->setState(QXPopover::kStatePinned);
        popover->applyFrame(CGRectMake(100, 200, 300, 150), false);
        popover->vlUpdateFromPlist(row.plist);
        EXPECT_EQ(popover->state(), row.state);
        EXPECT_EQ(popover->frame().origin, row.origin);
    }
}

// The tear-off is decided when the drag ends, from how far the popover has come from its place at
// the target. The rows put the limit somewhere between 15 and 40 points, and without the
// permission a long drag leaves the state as it was.
TEST(QXPopover, DraggedFarEnoughFromItsTargetItTearsOffWhenPermitted)
{
    platform::testing::World world;
    auto popover = popoverFrom(Dictionary {});
    ASSERT_TRUE(popover);
    popover->setTargetScreenRect(CGRectMake(400, 600, 20, 20));
    popover->setOrientation(QXPopover::kOrientationBelow);
    // The target's middle is 400 + 10 = 410, so a body 200 wide starts at 310. The frame is only
    // computed by frameForContentSize; applyFrame is what moves the window.
    popover->applyFrame(popover->frameForContentSize(CGSizeMake(200, 100)), false);
    EXPECT_EQ(popover->frame(), CGRectMake(310, 500, 200, 100)) << "centred under the target, its top on the target's bottom";
    struct Row {
        const char* name;
        bool canTearOff;
        CGFloat moved;
        int state;
    };
    const Row rows[] = {
        {"a short drag", true, 15, QXPopover::kStateAttached},
        {"a long drag", true, 40, QXPopover::kStateTornOff},
        {"a long drag, not permitted", false, 40, QXPopover::kStateAttached},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The long drag leaves the popover torn off, so the next row must attach it again and put
        // it back at its place under the target before its own drag starts.
        popover->setState(QXPopover::kStateAttached);
        popover->setCanTearOff(row.canTearOff);
        popover->applyFrame(CGRectMake(310, 500, 200, 100), false);
        // The three calls play out a drag in order: the start is announced, the frame moves, and
        // the end is told. The move must lie between the two announcements to count as part of the
        // drag.
        popover->windowWillDrag(*popover);
        EXPECT_TRUE(popover->windowIsDragging());
        popover->applyFrame(CGRectMake(310 + row.moved, 500, 200, 100), false);
        popover->windowDragged(*popover, true);
        EXPECT_EQ(popover->state(), row.state);
        EXPECT_FALSE(popover->windowIsDragging());
    }
}

TEST(QXPopover, APressNoViewTookDragsAFreePopoverOrOneMovableByItsBackgroundThroughHostsThatTakeNoPresses)
{
    platform::testing::World world;
    auto popover = popoverFrom(Dictionary {{"qxContentView", Dictionary {{"qxChildren", Array {Value(Dictionary {{"qxViewName", "header"},
        {"qxConstraints", Dictionary {{"top", 0}, {"left", 0}, {"right", 0}, {"height", 30}}}})}}}}});
    ASSERT_TRUE(popover);
    const auto header = vlSubviewWithName(*popover->qxContentView(), "header");
    ASSERT_TRUE(header);
    // Converting to a null view gives window coordinates. The hit test gets the header's centre in
    // them and must answer with the header, although the foreground host lies above the payload.
    const CGRect rect = header->convertRectToView(header->bounds(), nullptr);
    EXPECT_EQ(platform::appkit::View::hitTestHook()(*popover->qxContentView(), CGPointMake(CGRectGetMidX(rect), CGRectGetMidY(rect))), header)
        << "the outline host over the payload lets the press through";

    struct Row {
        const char* name;
        int state;
        bool movableByBackground;
        bool movable;
        bool drags;
    };
    // A press drags when the popover is movable and is either free of its target or movable by its
    // background. Being movable is needed in each case: the last row is pinned and still does not
    // drag.
    const Row rows[] = {
        {"attached", QXPopover::kStateAttached, false, true, false},
        {"attached, movable by its background", QXPopover::kStateAttached, true, true, true},
        {"torn off", QXPopover::kStateTornOff, false, true, true},
        {"pinned", QXPopover::kStatePinned, false, true, true},
        {"pinned, not movable", QXPopover::kStatePinned, false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        popover->setState(row.state);
        popover->setMovableByWindowBackground(row.movableByBackground);
        popover->setMovable(row.movable);
        // The count of drags runs on over all the rows, as they share one popover, so each row
        // looks at the difference its own press makes.
        const int before = popover->windowDragsPerformed();
        // The press goes to the popover itself, as one would that no view had taken. The whole
        // drag runs inside this call, so its end can be checked as soon as the call returns.
        popover->mouseDown(platform::appkit::Event {platform::appkit::EventType::LeftMouseDown, CGPointMake(20, 20)});
        EXPECT_EQ(popover->windowDragsPerformed() - before, row.drags ? 1 : 0);
        EXPECT_FALSE(popover->windowIsDragging()) << "the drag's end was told";
    }
}

TEST(QXPopover, AnAttachedPopoverHangsUnderItsTargetAndALineIsATargetToo)
{
    platform::testing::World world;
    // An empty target means that setTargetScreenRect is not called at all, which is a different
    // case from a target of no size. Both leave the body where it is.
    struct Row {
        const char* name;
        std::optional<CGRect> target;
        int state;
        CGRect frame;
    };
    // The body starts at (50, 50)-(250, 150) and is resized to 200 × 100.
    const Row rows[] = {
        {"a rectangle", CGRectMake(400, 600, 20, 20), QXPopover::kStateAttached, CGRectMake(310, 500, 200, 100)},
        {"a menu-bar button's bottom edge, of no height", CGRectMake(1128, 876, 52, 0), QXPopover::kStateAttached,
            CGRectMake(1054, 776, 200, 100)},
        {"a line of no width", CGRectMake(400, 600, 0, 20), QXPopover::kStateAttached, CGRectMake(300, 500, 200, 100)},
        {"a point: nowhere to hang", CGRectMake(400, 600, 0, 0), QXPopover::kStateAttached, CGRectMake(50, 50, 200, 100)},
        {"no target", std::nullopt, QXPopover::kStateAttached, CGRectMake(50, 50, 200, 100)},
        {"torn off: stays where it is", CGRectMake(400, 600, 20, 20), QXPopover::kStateTornOff, CGRectMake(50, 50, 200, 100)},
    };
    // The body is centred on the target's middle with its top on the target's bottom edge. For the
    // menu-bar button that is 1128 + 26 - 100 = 1054 across and 876 - 100 = 776 up. One side of
    // the target may be zero, but not both.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new popover for each row keeps an earlier row's target from reaching the row that has
        // none.
        auto popover = popoverFrom(Dictionary {});
        ASSERT_TRUE(popover);
        popover->applyFrame(CGRectMake(50, 50, 200, 100), false);
        if (row.target)
            popover->setTargetScreenRect(*row.target);
        popover->setOrientation(QXPopover::kOrientationBelow);
        popover->setState(row.state);
        EXPECT_EQ(popover->frameForContentSize(CGSizeMake(200, 100)), row.frame);
    }
}

// Counts the calls of the set-up hook, so that a test can tell a window that was set up once from
// one that was never set up or set up twice.
class SetUpCounting : public QXWindowController {
public:
    void setupNewWindow() override { ++setUps; }
    int setUps = 0;
};

TEST(QXWindowController, AWindowIsMadeFromANamedInfoAndSetUpOnce)
{
    platform::testing::World world;
    // The info is registered under its name first, since loadWindowFromInfo looks it up by that
    // name alone.
    ASSERT_TRUE(QXInfo::mergeInfoDictionary(Value(Dictionary {{"TestPanelWindow", Dictionary {
        {"qxConstraints", Dictionary {{"width", 250}, {"height", 180}}},
        {"qxChildren", Array {Value(Dictionary {{"qxViewName", "list"}})}},
    }}})));
    SetUpCounting controller;
    EXPECT_FALSE(controller.window());
    // A failed load must change nothing: the error names the info that was asked for, there is
    // still no window, and the set-up hook has not run. The same controller can then load a good
    // info.
    auto missing = controller.loadWindowFromInfo("NoSuchWindowInfo");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().message.find("NoSuchWindowInfo"), std::string::npos);
    EXPECT_FALSE(controller.window());
    EXPECT_EQ(controller.setUps, 0);

    ASSERT_TRUE(controller.loadWindowFromInfo("TestPanelWindow"));
    ASSERT_TRUE(controller.window());
    EXPECT_EQ(controller.setUps, 1);
    // The info gives no frame, so the content view's size comes from the width and height
    // constraints.
    EXPECT_EQ(controller.window()->contentView()->frame().size.width, 250);
    EXPECT_EQ(controller.window()->contentView()->frame().size.height, 180);
    EXPECT_TRUE(vlSubviewWithName(*controller.contentView(), "list"));
    controller.showWindow(nullptr);
    EXPECT_TRUE(controller.window()->isVisible());
    EXPECT_TRUE(controller.window()->isKeyWindow());
    controller.window()->orderOut();
}

} // namespace
