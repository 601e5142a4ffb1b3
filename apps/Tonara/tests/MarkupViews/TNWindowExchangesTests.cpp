// TNWindowExchangesTests: windows dragged by marked views, activated by clicks, announcing drags' moves, closing at
// normal level, handing key focus back to the main popover, keeping accessibility inside a sheet, and the preview host.
#include "TNWindowExchanges.h"

#include <string>
#include <vector>

#include "platform/AppKit/Window.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/ObjectRuntime/ClassRegistry.h"
#include "platform/ObjectRuntime/MemberTable.h"
#include "platform/Observation/NotificationCenter.h"

#include "AppActivity.h"
#include "FocusedNotification.h"
#include "QXDrawView.h"
#include "QXInfo.h"
#include "TNApplicationWindowServices.h"

#include <gtest/gtest.h>

using platform::appkit::Event;
using platform::appkit::EventType;
using platform::appkit::Window;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// The point is in the window's own coordinates, from its bottom left, not the screen's.
Event mouse(EventType type, CGFloat x, CGFloat y, platform::appkit::EventModifierFlags modifiers = 0)
{
    Event event {type, CGPointMake(x, y)};
    event.modifierFlags = modifiers;
    return event;
}

// The info dictionary carries the marks, such as qxCanMoveWindow, that the exchanged window
// members act on.
std::shared_ptr<QXDrawView> markupView(CGRect frame, Dictionary info)
{
    auto view = std::make_shared<QXDrawView>();
    (void)view->vlSetInfo(QXInfo::infoWithDictionary(Value(std::move(info))));
    view->setFrame(frame);
    return view;
}

// A titled window of 300 by 200 at (100, 100) with the exchanges installed,
// a drag handle in its content's bottom left (0, 0, 100, 40) and a view that
// opts out of making the window key at (200, 100, 50, 50).
class ExchangedWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // False asks for the full set of exchanges, the event and ordering members included; true
        // leaves those out, as the preview host test shows.
        TNWindowExchanges::vlDoSwizzle(false);
        window = Window::create(CGRectMake(100, 100, 300, 200));
        window->contentView()->addSubview(markupView(CGRectMake(0, 0, 100, 40), Dictionary {{"qxCanMoveWindow", true}}));
        window->contentView()->addSubview(markupView(CGRectMake(200, 100, 50, 50), Dictionary {{"tnClickDoesNotMakeKey", true}}));
        window->orderFront();
    }
    void TearDown() override
    {
        // The hooks belong to the Window class, not to one window, so they would otherwise stay
        // installed for later tests.
        TNWindowExchanges::restoreForTesting();
        // The services are shared too, and a test may have stored closures there that keep its
        // windows alive.
        TNApplicationWindowServices::shared() = {};
        world.runUntilIdle();
    }

    void send(EventType type, CGFloat x, CGFloat y, platform::appkit::EventModifierFlags modifiers = 0)
    {
        window->sendEvent(mouse(type, x, y, modifiers));
    }

    // Declared before the window, so it is destroyed after it.
    platform::testing::World world;
    std::shared_ptr<Window> window;
};

} // namespace

TEST_F(ExchangedWindow, ADragHandleStartsTheWindowDragPastTheThresholdOncePerMouseDown)
{
    send(EventType::LeftMouseDown, 20, 20);
    // From 20 to 23 is exactly 3 points, and the distance has to exceed 3.
    send(EventType::LeftMouseDragged, 23, 20);
    EXPECT_EQ(window->windowDragsPerformed(), 0) << "3 points is not past the threshold";
    // Distance counts from the mouse-down: 23.5 − 20 = 3.5 passes, although this event moved just
    // 0.5 from the one before.
    send(EventType::LeftMouseDragged, 23.5, 20);
    EXPECT_EQ(window->windowDragsPerformed(), 1);
    send(EventType::LeftMouseDragged, 60, 20);
    send(EventType::LeftMouseUp, 60, 20);
    EXPECT_EQ(window->windowDragsPerformed(), 1) << "once per mouse-down";

    // A new mouse-down arms the drag again, so the running count goes from 1 to 2.
    send(EventType::LeftMouseDown, 20, 20);
    send(EventType::LeftMouseDragged, 40, 30);
    send(EventType::LeftMouseUp, 40, 30);
    EXPECT_EQ(window->windowDragsPerformed(), 2);

    // Off the handle the drag is the view's.
    send(EventType::LeftMouseDown, 150, 150);
    send(EventType::LeftMouseDragged, 190, 150);
    send(EventType::LeftMouseUp, 190, 150);
    EXPECT_EQ(window->windowDragsPerformed(), 2);
}

TEST_F(ExchangedWindow, ATitleBarClickIsLeftToThePlatformUnlessASheetHoldsTheWindow)
{
    // The title bar lies above the content's 200 points.
    send(EventType::LeftMouseDown, 20, 210);
    send(EventType::LeftMouseDragged, 60, 210);
    send(EventType::LeftMouseUp, 60, 210);
    EXPECT_EQ(window->windowDragsPerformed(), 0);

    // While a sheet is attached, the same three events on the title bar must start the drag
    // through the exchange, taking the count from 0 to 1.
    window->beginSheet(Window::create(CGRectMake(0, 0, 100, 80), platform::appkit::kWindowStyleMaskBorderless));
    send(EventType::LeftMouseDown, 20, 210);
    send(EventType::LeftMouseDragged, 60, 210);
    send(EventType::LeftMouseUp, 60, 210);
    EXPECT_EQ(window->windowDragsPerformed(), 1);
}

TEST_F(ExchangedWindow, AHandleDragPostsOneMoveOnMouseUpAndAResizeNone)
{
    int moves = 0;
    auto& center = platform::observation::NotificationCenter::defaultCenter();
    // Limited to this window's notifications, so moves of other windows are not counted.
    auto observer = center.addObserver(platform::appkit::kWindowDidMoveNotification, window.get(), nullptr, [&](const auto&) { ++moves; });
    struct Row {
        const char* name;
        CGPoint click;
        CGRect frameDuringDrag;   // what the window server makes of the drag
        int movesOnMouseUp;
    };
    // The first row keeps the size and shifts the origin by (50, 30). The second grows by 40 each
    // way from the bottom right corner: the top edge stays, as 60 + 240 = 100 + 200, so the origin
    // drops from 100 to 60. The origin changes in both, and the size is what tells a resize from a
    // move.
    const Row rows[] = {
        {"moved by the handle", CGPointMake(20, 20), CGRectMake(150, 130, 300, 200 + Window::kTitleBarHeight), 1},
        {"resized by its corner", CGPointMake(295, 5), CGRectMake(100, 60, 340, 240 + Window::kTitleBarHeight), 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from the same frame, set before the mouse-down, so the change during the
        // drag is the row's own.
        window->setFrame(CGRectMake(100, 100, 300, 200 + Window::kTitleBarHeight));
        send(EventType::LeftMouseDown, row.click.x, row.click.y);
        // Set between mouse-down and mouse-up, as the frame would change under a drag that the
        // window server carries out.
        window->setFrame(row.frameDuringDrag);
        send(EventType::LeftMouseDragged, row.click.x + 10, row.click.y);
        // Setting the frame can post moves of its own; clearing the count here leaves just those
        // posted by the mouse-up.
        moves = 0;
        send(EventType::LeftMouseUp, row.click.x + 10, row.click.y);
        EXPECT_EQ(moves, row.movesOnMouseUp);
    }
    // The observer's closure refers to the local count, so it must go before the test returns.
    center.removeObserver(observer);
}

TEST_F(ExchangedWindow, AClickActivatesUnlessCommandIsHeldOrTheViewOptsOut)
{
    struct Row {
        const char* name;
        CGPoint click;
        platform::appkit::EventModifierFlags modifiers;
        bool becomesKey;
    };
    // The point (150, 150) lies on neither marked view, while (220, 120) lies in the one spanning
    // 200 to 250 by 100 to 150.
    const Row rows[] = {
        {"a plain click", CGPointMake(150, 150), 0, true},
        {"a Command-click", CGPointMake(150, 150), platform::appkit::kEventModifierFlagCommand, false},
        {"a click on a view that opts out", CGPointMake(220, 120), 0, false},
    };
    auto other = Window::create(CGRectMake(500, 500, 100, 100));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Another window takes key status first, so a row cannot pass on what the previous click
        // left behind.
        other->makeKeyAndOrderFront();
        // Becoming key and marking the app active must go together, so the flag is also put back
        // before each click.
        AppActivity::shared()->appActive.set(false);
        send(EventType::LeftMouseDown, row.click.x, row.click.y, row.modifiers);
        send(EventType::LeftMouseUp, row.click.x, row.click.y, row.modifiers);
        EXPECT_EQ(window->isKeyWindow(), row.becomesKey);
        EXPECT_EQ(AppActivity::shared()->appActive.get(), row.becomesKey);
    }
}

TEST_F(ExchangedWindow, AMouseDownClearsThePendingFocusRequest)
{
    FocusedNotification::shared()->setRequest(FocusedNotification::FocusRequest {"volume", std::nullopt, 1});
    // The mouse-down alone clears the request: no mouse-up follows, and the point is on neither
    // marked view.
    send(EventType::LeftMouseDown, 150, 150);
    EXPECT_FALSE(FocusedNotification::shared()->request());
}

TEST_F(ExchangedWindow, ClosingTheKeyWindowMakesTheMainPopoverKeyOnceTheWelcomeHasStarted)
{
    auto popover = Window::create(CGRectMake(600, 600, 200, 300), platform::appkit::kWindowStyleMaskBorderless);
    // Both rounds run the same steps and differ in the welcome flag alone.
    for (bool started : {false, true}) {
        SCOPED_TRACE(started ? "after the welcome started" : "before the welcome");
        auto settings = Window::create(CGRectMake(100, 100, 300, 200));
        // The closures copy what they capture, so they stay valid after this round's variables are
        // gone; TearDown drops them.
        TNApplicationWindowServices::shared().mainPopoverWindow = [popover] { return popover; };
        TNApplicationWindowServices::shared().hasStartedWelcome = [started] { return started; };
        // Ordered front without becoming key, so key status below has to come from the settings
        // window closing.
        popover->orderFront();
        settings->makeKeyAndOrderFront();
        settings->close();
        // Queued work runs before the check, so a hand-over made after `close` returns is counted
        // as well.
        world.runUntilIdle();
        EXPECT_EQ(popover->isKeyWindow(), started);
        // Closed at the end of each round, so the next one begins without a key popover.
        popover->close();
        world.runUntilIdle();
    }
}

TEST_F(ExchangedWindow, AVisibleSheetIsTheOnlyAccessibilityChildAndAHitTestOutsideItAnswersTheWindow)
{
    auto sheet = Window::create(CGRectMake(0, 0, 100, 80), platform::appkit::kWindowStyleMaskBorderless);
    window->beginSheet(sheet);
    auto children = window->accessibilityChildren();
    ASSERT_TRUE(children);
    ASSERT_EQ(children->size(), 1u);
    EXPECT_EQ((*children)[0], sheet->accessibilityElement());

    // Read once the sheet is attached, since attaching it may move it from the frame it was
    // created with.
    const CGRect sheetFrame = sheet->frame();
    // Hit tests take screen points. (110, 110) is 10 points inside the window's bottom left corner
    // and off the sheet, so the window answers for itself and not for the content behind the
    // sheet.
    EXPECT_EQ(window->accessibilityHitTest(CGPointMake(110, 110)), window->accessibilityElement());
    EXPECT_EQ(window->accessibilityHitTest(CGPointMake(CGRectGetMidX(sheetFrame), CGRectGetMidY(sheetFrame))),
        sheet->accessibilityElement());

    // Ending the sheet must bring the content view back as the one child.
    window->endSheet(sheet);
    children = window->accessibilityChildren();
    ASSERT_TRUE(children);
    EXPECT_EQ(children->size(), 1u);
    EXPECT_EQ((*children)[0], window->contentView());
}

TEST_F(ExchangedWindow, AHitTestTheWindowAnswersItselfLooksForTheElementUnderThePoint)
{
    // With the window at (100, 100), the button covers 120 to 180 by 160 to 190 on the screen, so
    // (130, 170) is on it. (390, 290) is still inside the window but off the button.
    auto button = std::make_shared<platform::appkit::View>(CGRectMake(20, 60, 60, 30));
    button->setAccessibilityElement(true);
    button->setHidden(false);
    window->contentView()->addSubview(button);
    // The platform's own answer stands for an element it finds.
    EXPECT_EQ(window->accessibilityHitTest(CGPointMake(130, 170)), button);
    // A point on no element: the window.
    EXPECT_EQ(window->accessibilityHitTest(CGPointMake(390, 290)), window->accessibilityElement());
}

TEST_F(ExchangedWindow, ClosingAFloatingTitledWindowClosesItAtNormalLevelAndPutsItsLevelBack)
{
    struct Row {
        const char* name;
        platform::appkit::WindowLevel level;
        bool hides;
        platform::appkit::WindowAnimationBehavior animation;
        platform::appkit::WindowLevel levelWhileClosing;
        bool hidesWhileClosing;
    };
    // Level 0 is the normal level. Either floating or hiding on deactivation is enough for the
    // close to use plain settings; a window whose animation behaviour is none keeps its own
    // throughout.
    const Row rows[] = {
        {"floating", platform::appkit::kFloatingWindowLevel, false, platform::appkit::kWindowAnimationBehaviorDefault, 0, false},
        {"hiding on deactivation", 0, true, platform::appkit::kWindowAnimationBehaviorDefault, 0, false},
        {"floating without animation", platform::appkit::kFloatingWindowLevel, true, platform::appkit::kWindowAnimationBehaviorNone,
            platform::appkit::kFloatingWindowLevel, true},
    };
    auto& center = platform::observation::NotificationCenter::defaultCenter();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto floating = Window::create(CGRectMake(100, 100, 300, 200));
        floating->setLevel(row.level);
        floating->setHidesOnDeactivate(row.hides);
        floating->setAnimationBehavior(row.animation);
        floating->orderFrontRegardless();
        // Ordering front through the exchange sets a mark on the window, which closing must clear
        // again.
        EXPECT_TRUE(floating->isOrderedFrontMarked());
        // No row expects −1, so an observer that never ran fails the check instead of passing by
        // chance.
        platform::appkit::WindowLevel levelWhileClosing = -1;
        bool hidesWhileClosing = true;
        // The will-close notification arrives in the middle of `close`, the one moment when the
        // temporary level and hiding setting can be seen.
        auto observer = center.addObserver(platform::appkit::kWindowWillCloseNotification, floating.get(), nullptr, [&](const auto&) {
            levelWhileClosing = floating->level();
            hidesWhileClosing = floating->hidesOnDeactivate();
        });
        floating->close();
        center.removeObserver(observer);
        EXPECT_EQ(levelWhileClosing, row.levelWhileClosing);
        EXPECT_EQ(hidesWhileClosing, row.hidesWhileClosing);
        // Once `close` has returned, the window has its own level and hiding setting back, so
        // showing it again behaves as before.
        EXPECT_EQ(floating->level(), row.level);
        EXPECT_EQ(floating->hidesOnDeactivate(), row.hides);
        EXPECT_FALSE(floating->isOrderedFrontMarked());
    }
}

TEST_F(ExchangedWindow, ChildWindowChangesAreAnnouncedToObserversOfChildWindows)
{
    int changes = 0;
    auto observation = window->observe("childWindows", platform::observation::Observable::New, [&](const auto&) { ++changes; });
    auto child = Window::create(CGRectMake(0, 0, 50, 50));
    window->addChildWindow(child, platform::appkit::WindowOrderingMode::Above);
    // At least one announcement is required, not an exact number, since one change may be
    // announced more than once.
    EXPECT_GE(changes, 1);
    const int afterAdd = changes;
    window->removeChildWindow(child);
    // Compared with the count after adding, so the removal must announce itself.
    EXPECT_GT(changes, afterAdd);
}

TEST(WindowExchangesInAPreviewHost, TheOrderingAndEventMembersKeepThePlatformsBehaviour)
{
    platform::testing::World world;
    TNWindowExchanges::vlDoSwizzle(true);
    // The hooks are looked up by the name they were installed under, so this string must match the
    // installer's.
    const std::string key = "vlDoSwizzle";
    EXPECT_FALSE(Window::makeKeyAndOrderFrontHook().isInstalled(key));
    EXPECT_FALSE(Window::orderFrontRegardlessHook().isInstalled(key));
    EXPECT_FALSE(Window::sendEventHook().isInstalled(key));
    EXPECT_TRUE(Window::closeHook().isInstalled(key));
    EXPECT_TRUE(Window::addChildWindowHook().isInstalled(key));
    EXPECT_TRUE(Window::removeChildWindowHook().isInstalled(key));
    EXPECT_TRUE(Window::accessibilityChildrenHook().isInstalled(key));
    EXPECT_TRUE(Window::accessibilityHitTestHook().isInstalled(key));
    auto window = Window::create(CGRectMake(0, 0, 100, 100));
    // The exchanged ordering member is what sets the mark. In a preview host it is absent, so the
    // window comes forward unmarked.
    window->orderFrontRegardless();
    EXPECT_FALSE(window->isOrderedFrontMarked());
    // This test does not use the fixture, so it has to undo the installation itself.
    TNWindowExchanges::restoreForTesting();
}

TEST(WindowExchangesSheetHelper, TheSheetHelpersDimmingUpdateDoesNothingOnceInstalled)
{
    platform::testing::World world;
    using platform::runtime::MemberTable;
    // The class stays for the process, exchanged; a repeated run finds it so.
    static int updates = 0;
    auto helper = platform::runtime::ClassRegistry::declareClass("NSSheetMoveHelper", "NSObject");
    // The vl member exists once the exchange has been made. Defining the counting member again on
    // a repeated run would overwrite the exchanged one.
    if (!MemberTable::defines(*helper, "vlUpdateDimmingMaterial")) {
        MemberTable::define(*helper, "updateDimmingMaterial",
            platform::runtime::Implementation::make<void()>(std::function<void()>([] { ++updates; })));
    }
    // The count lasts for the process, so the check is against its value now and not against 0.
    const int before = updates;
    TNWindowExchanges::vlDoSwizzle(false);
    // Swapping two implementations a second time would undo the first swap, so a repeated install
    // has to leave the class as it is.
    TNWindowExchanges::vlDoSwizzle(false);
    MemberTable::function<void()>(*helper, "updateDimmingMaterial")();
    EXPECT_EQ(updates, before) << "a second install must not put the helper's own update back";
    TNWindowExchanges::restoreForTesting();
}
