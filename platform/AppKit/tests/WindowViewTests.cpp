// WindowViewTests: conversions between flipped, nested and scaled views, windows and the screen; the screen a
// window is on; the application's window list; screens made once per scene; superview moves, the pointer over
// tracking areas, views told when they are hidden or shown, and the menu item a view draws.
#include "platform/AppKit/MenuItemObject.h"
#include "platform/AppKit/Screen.h"
#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Observation/NotificationCenter.h"

#include <gtest/gtest.h>

using namespace platform::appkit;
using platform::system::WindowServerScene;

namespace {

void installScene(std::string_view text)
{
    auto scene = WindowServerScene::read(text);
    ASSERT_TRUE(scene.ok()) << scene.error().message;
    Screen::setScene(std::make_shared<WindowServerScene>(scene.value()));
}

class WindowViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        installScene(R"({"screens": [{"frame": [0, 0, 1440, 900], "displayID": 1},
                                      {"frame": [1440, 0, 1920, 1080], "displayID": 2}]})");
    }
    void TearDown() override { Screen::setScene(nullptr); }
};

TEST_F(WindowViewTest, ViewRectanglesConvertThroughFlippedNestedAndScaledViews)
{
    auto window = Window::create(CGRectMake(100, 200, 400, 300));
    auto flipped = View::create(CGRectMake(10, 20, 200, 100));
    flipped->setFlipped(true);
    auto inner = View::create(CGRectMake(5, 10, 50, 40));   // from the flipped view's top
    auto scaled = View::create(CGRectMake(300, 0, 100, 100));
    scaled->setBounds(CGRectMake(0, 0, 50, 50));
    window->contentView()->addSubview(flipped);
    flipped->addSubview(inner);
    window->contentView()->addSubview(scaled);

    struct Case {
        const char* name;
        const View* view;
        CGRect rect;
        CGRect inWindow;
    };
    const Case cases[] = {
        {"content view", window->contentView().get(), CGRectMake(1, 2, 3, 4), CGRectMake(1, 2, 3, 4)},
        {"flipped view, its top-left corner", flipped.get(), CGRectMake(0, 0, 10, 10), CGRectMake(10, 110, 10, 10)},
        {"unflipped in flipped, its bounds", inner.get(), CGRectMake(0, 0, 50, 40), CGRectMake(15, 70, 50, 40)},
        {"bounds half the frame", scaled.get(), CGRectMake(10, 10, 5, 5), CGRectMake(320, 20, 10, 10)},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        CGRect inWindow = row.view->convertRectToView(row.rect, nullptr);
        EXPECT_TRUE(CGRectEqualToRect(inWindow, row.inWindow))
            << inWindow.origin.x << "," << inWindow.origin.y << " " << inWindow.size.width << "x" << inWindow.size.height;
        EXPECT_TRUE(CGRectEqualToRect(row.view->convertRectFromView(inWindow, nullptr), row.rect));
    }
    EXPECT_TRUE(CGRectEqualToRect(inner->convertRectToView(inner->bounds(), scaled.get()), CGRectMake(-142.5, 35, 25, 20)));
    EXPECT_EQ(window->convertRectToScreen(CGRectMake(15, 70, 50, 40)), CGRectMake(115, 270, 50, 40));
    EXPECT_EQ(inner->window(), window);
}

TEST_F(WindowViewTest, ContentViewFollowsTheWindowFrameBelowATitleBar)
{
    struct Row {
        const char* what;
        WindowStyleMask style;
        CGFloat titleBar;
    };
    const Row rows[] = {
        {"borderless", kWindowStyleMaskBorderless, 0},
        {"titled", kWindowStyleMaskTitled | kWindowStyleMaskResizable, Window::kTitleBarHeight},
        {"titled, content under the bar", kWindowStyleMaskTitled | kWindowStyleMaskFullSizeContentView, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto window = Window::create(CGRectMake(0, 0, 100, 50), row.style);
        EXPECT_EQ(window->frame(), CGRectMake(0, 0, 100, 50 + row.titleBar));
        EXPECT_EQ(window->contentRectForFrameRect(window->frame()), CGRectMake(0, 0, 100, 50));
        window->setFrame(CGRectMake(10, 10, 352, 149), false);
        EXPECT_EQ(window->contentView()->frame(), CGRectMake(0, 0, 352, 149 - row.titleBar));
        EXPECT_FALSE(window->lastFrameChangeDisplayed());
        auto replacement = View::create();
        window->setContentView(replacement);
        EXPECT_EQ(replacement->frame(), CGRectMake(0, 0, 352, 149 - row.titleBar));
        EXPECT_EQ(replacement->window(), window);
        window->setContentSize(CGSizeMake(200, 100));
        EXPECT_EQ(window->frame(), CGRectMake(10, 159 - 100 - row.titleBar, 200, 100 + row.titleBar)) << "the top edge stays";
    }
}

TEST_F(WindowViewTest, WindowIsOnTheScreenHoldingMostOfIt)
{
    auto screens = Screen::screens();
    auto window = Window::create(CGRectMake(1300, 100, 400, 100));   // 140 on the first, 260 on the second
    EXPECT_EQ(window->screen(), screens[1]);
    window->setFrameOrigin(CGPointMake(1100, 100));
    EXPECT_EQ(window->screen(), screens[0]);
    window->setFrameOrigin(CGPointMake(-10000, 100));
    EXPECT_EQ(window->screen(), nullptr);
}

TEST_F(WindowViewTest, OcclusionFollowsOrderingUnlessSet)
{
    auto window = Window::create(CGRectMake(0, 0, 10, 10));
    EXPECT_EQ(window->occlusionState(), 0u);
    window->orderFrontRegardless();
    EXPECT_EQ(window->occlusionState(), kWindowOcclusionStateVisible);
    window->setOcclusionState(0);
    EXPECT_EQ(window->occlusionState(), 0u);
}

TEST_F(WindowViewTest, ApplicationWindowsListsLivingWindowsInOrder)
{
    auto first = Window::create(CGRectMake(0, 0, 10, 10));
    auto panel = Window::create<Panel>(CGRectMake(0, 0, 10, 10), kWindowStyleMaskNonactivatingPanel);
    {
        auto gone = Window::create(CGRectMake(0, 0, 10, 10));
    }
    auto windows = applicationWindows();
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[0], first);
    EXPECT_EQ(windows[1]->className(), "NSPanel");
    EXPECT_FALSE(panel->canBecomeMainWindow());
    EXPECT_TRUE(panel->hidesOnDeactivate());
}

TEST_F(WindowViewTest, ScreensAreTheSameObjectsUntilTheSceneChanges)
{
    platform::testing::World world;
    int changes = 0;
    auto observer = platform::observation::NotificationCenter::defaultCenter().addObserver(
        ApplicationDidChangeScreenParametersNotification, nullptr, nullptr, [&](const auto&) { ++changes; });
    auto before = Screen::screens();
    EXPECT_EQ(Screen::screens(), before);
    EXPECT_EQ(Screen::mainScreen(), before[0]);
    EXPECT_EQ(before[1]->deviceDescription().find(kScreenNumberKey)->integerValue(), 2);

    installScene(R"({"screens": [{"frame": [0, 0, 1440, 900]}], "mainScreen": null})");
    EXPECT_EQ(changes, 1);
    auto after = Screen::screens();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_NE(after[0], before[0]);
    EXPECT_FALSE(after[0]->deviceDescription().contains(kScreenNumberKey));
    EXPECT_EQ(Screen::mainScreen(), nullptr);
}

} // namespace

namespace {

// Records what it hears of its frame and its window.
class HearingView : public platform::appkit::View {
public:
    using View::View;
    void viewFrameDidChange(CGRect old) override { heard.push_back("frame from " + std::to_string(int(old.size.width))); }
    void viewWillMoveToWindow(const std::shared_ptr<platform::appkit::Window>& window) override
    {
        heard.push_back(window ? "will join" : "will leave");
    }
    void viewDidMoveToWindow() override { heard.push_back(window() ? "joined" : "left"); }
    std::vector<std::string> heard;
};

} // namespace

TEST(WindowView, EveryViewOfAMovedTreeHearsItsWindowChangeAndAFrameHearsEachSet)
{
    platform::testing::World world;
    auto window = platform::appkit::Window::create(CGRectMake(0, 0, 200, 100));
    auto outer = std::make_shared<HearingView>(CGRectMake(0, 0, 50, 50));
    auto inner = std::make_shared<HearingView>(CGRectMake(0, 0, 10, 10));
    outer->addSubview(inner);
    EXPECT_TRUE(inner->heard.empty()) << "no window before or after";

    window->contentView()->addSubview(outer);
    auto other = platform::appkit::View::create(CGRectMake(0, 0, 100, 100));
    window->contentView()->addSubview(other);
    other->addSubview(outer);
    EXPECT_EQ(inner->heard, (std::vector<std::string> {"will join", "joined"})) << "a move within the window is none";
    outer->removeFromSuperview();
    EXPECT_EQ(outer->heard, (std::vector<std::string> {"will join", "joined", "will leave", "left"}));

    auto content = std::make_shared<HearingView>(CGRectMake(0, 0, 10, 10));
    window->setContentView(content);
    EXPECT_EQ(content->heard, (std::vector<std::string> {"will join", "frame from 10", "joined"}));
    content->heard.clear();
    content->setFrameSize(content->frame().size);
    EXPECT_EQ(content->heard, std::vector<std::string> {"frame from 200"}) << "the same frame too";
    window->setContentView(platform::appkit::View::create());
    EXPECT_EQ(content->heard.back(), "left");
}

TEST(ViewFrameNotices, AFrameChangeIsPostedOnlyWhileAskedForAndOnlyWhenTheFrameMoves)
{
    auto view = View::create(CGRectMake(0, 0, 100, 100));
    int posted = 0;
    auto token = platform::observation::NotificationCenter::defaultCenter().addObserver(kViewFrameDidChangeNotification,
        view.get(), nullptr, [&](const platform::observation::Notification&) { ++posted; });
    struct Row {
        const char* name;
        bool posts;
        CGRect frame;
        int expected;
    };
    const Row rows[] = {
        {"not asked for", false, CGRectMake(0, 0, 120, 100), 0},
        {"asked for, a new size", true, CGRectMake(0, 0, 140, 100), 1},
        {"the same frame again", true, CGRectMake(0, 0, 140, 100), 1},
        {"a new origin", true, CGRectMake(5, 0, 140, 100), 2},
        {"switched off again", false, CGRectMake(5, 0, 160, 100), 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        view->setPostsFrameChangedNotifications(row.posts);
        view->setFrame(row.frame);
        EXPECT_EQ(posted, row.expected);
    }
}

TEST(ViewHiddenHook, EverySetHiddenReachesTheHookWhichReachesTheStoredFlagThroughPrevious)
{
    std::vector<std::pair<View*, bool>> seen;
    ASSERT_TRUE(View::setHiddenHook().install("follow", [&](const auto& previous, View& view, bool hidden) {
        previous(view, hidden);
        seen.push_back({&view, view.isHidden()});
    }));
    EXPECT_FALSE(View::setHiddenHook().install("follow", [](const auto&, View&, bool) { }))
        << "a second install under the same key changes nothing";
    auto parent = View::create();
    auto child = View::create();
    parent->addSubview(child);

    child->setHidden(true);
    parent->setHidden(true);
    child->setHidden(false);
    ASSERT_TRUE(View::setHiddenHook().restore("follow"));
    parent->setHidden(false);

    const std::vector<std::pair<View*, bool>> expected = {{child.get(), true}, {parent.get(), true}, {child.get(), false}};
    EXPECT_EQ(seen, expected) << "the flag is stored before the replacement goes on; none after the restore";
    EXPECT_FALSE(parent->isHidden()) << "restored: the original alone stores the flag";
    EXPECT_FALSE(child->isHiddenOrHasHiddenAncestor());
}

namespace {

// Writes down, in order, the views hidden or shown in fact.
class HidingListener : public View {
public:
    HidingListener(std::string name, std::vector<std::string>& heard) : View(CGRectZero), m_name(std::move(name)), m_heard(heard) { }
    void viewDidHide() override { m_heard.push_back(m_name + " hidden"); }
    void viewDidUnhide() override { m_heard.push_back(m_name + " shown"); }

private:
    std::string m_name;
    std::vector<std::string>& m_heard;
};

} // namespace

TEST(ViewHiding, ViewsHearWhenTheyOrAnAncestorAreHiddenOrShownInFact)
{
    std::vector<std::string> heard;
    auto outer = std::make_shared<HidingListener>("outer", heard);
    auto inner = std::make_shared<HidingListener>("inner", heard);
    auto apart = std::make_shared<HidingListener>("apart", heard);
    outer->addSubview(inner);
    outer->addSubview(apart);
    struct Step {
        const char* what;
        std::shared_ptr<HidingListener> view;
        bool hidden;
        std::vector<std::string> heard;
    };
    const Step steps[] = {
        {"shown already", outer, false, {}},
        {"one of its own", apart, true, {"apart hidden"}},
        {"the ancestor: the subtree hidden on its own hears nothing", outer, true, {"outer hidden", "inner hidden"}},
        {"hidden again", outer, true, {}},
        {"under a hidden ancestor, nothing shows", apart, false, {}},
        {"the ancestor shown, both subviews with it", outer, false, {"outer shown", "inner shown", "apart shown"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        heard.clear();
        step.view->setHidden(step.hidden);
        EXPECT_EQ(heard, step.heard);
    }
}

namespace {

// Hears the moves into and out of its superview, and the pointer's crossings and moves.
class PointerView : public View {
public:
    using View::View;
    void viewWillMoveToSuperview(View* superview) override
    {
        heard.push_back(superview ? "will move under " + std::to_string(int(superview->frame().size.width)) : "will leave");
    }
    void mouseEntered(const Event&) override { heard.push_back("entered"); }
    void mouseExited(const Event&) override { heard.push_back("exited"); }
    void mouseMoved(const Event&) override { heard.push_back("moved"); }
    std::vector<std::string> heard;
};

// Hears its buttons.
class ButtonView : public View {
public:
    using View::View;
    void mouseDown(const Event&) override { heard.push_back("down"); }
    void mouseDragged(const Event&) override { heard.push_back("dragged"); }
    void mouseUp(const Event&) override { heard.push_back("up"); }
    void rightMouseDown(const Event&) override { heard.push_back("right down"); }
    void rightMouseUp(const Event&) override { heard.push_back("right up"); }
    std::vector<std::string> heard;
};

Event pointerAt(EventType type, CGPoint location)
{
    return Event::mouseEvent(type, location, 0, 0, 0, 0, 0);
}

} // namespace

TEST(ViewSuperviewMove, OnlyTheMovedViewHearsItsNewSuperviewBeforeTheMoveAndNoneBeforeItsRemoval)
{
    auto first = View::create(CGRectMake(0, 0, 100, 100));
    auto second = View::create(CGRectMake(0, 0, 200, 100));
    auto moved = std::make_shared<PointerView>(CGRectMake(0, 0, 10, 10));
    auto below = std::make_shared<PointerView>(CGRectMake(0, 0, 5, 5));
    moved->addSubview(below);
    below->heard.clear();

    first->addSubview(moved);
    second->addSubview(moved);
    moved->removeFromSuperview();
    moved->removeFromSuperview();
    EXPECT_EQ(moved->heard, (std::vector<std::string> {"will move under 100", "will move under 200", "will leave"}))
        << "a view with no superview is not removed again";
    EXPECT_TRUE(below->heard.empty());
}

TEST(ViewSuperviewMove, AViewHeldOnlyByItsSuperviewLivesUntilItHasHeardItsRemoval)
{
    platform::testing::World world;
    auto window = Window::create(CGRectMake(0, 0, 200, 100));
    std::weak_ptr<PointerView> weak;
    {
        auto view = std::make_shared<PointerView>(CGRectMake(0, 0, 10, 10));
        window->contentView()->addSubview(view);
        weak = view;
    }
    weak.lock()->removeFromSuperview();
    EXPECT_TRUE(weak.expired()) << "let go once the window change was heard";
}

TEST(WindowPointerTracking, AreasHearThePointerComeAndGoAndMovesReachTheirOwnersOrTheViewUnderThePointer)
{
    platform::testing::World world;
    auto window = Window::create(CGRectMake(0, 0, 300, 100), kWindowStyleMaskBorderless);
    auto left = std::make_shared<PointerView>(CGRectMake(0, 0, 100, 100));
    auto right = std::make_shared<PointerView>(CGRectMake(200, 0, 100, 100));
    auto inKey = std::make_shared<PointerView>(CGRectMake(100, 0, 100, 100));
    for (const auto& view : {left, right, inKey})
        window->contentView()->addSubview(view);
    left->addTrackingArea({CGRectZero, kTrackingMouseEnteredAndExited | kTrackingActiveAlways | kTrackingInVisibleRect, left, {}});
    right->addTrackingArea({CGRectMake(0, 0, 50, 100), kTrackingMouseEnteredAndExited | kTrackingMouseMoved
        | kTrackingActiveAlways | kTrackingEnabledDuringMouseDrag, right, {}});
    inKey->addTrackingArea({CGRectMake(0, 0, 100, 100), kTrackingMouseEnteredAndExited | kTrackingActiveInKeyWindow, inKey, {}});

    struct Row {
        const char* name;
        EventType type;
        CGPoint location;
        std::vector<std::string> left, right, inKey;
    };
    const Row rows[] = {
        {"into the visible rectangle", EventType::MouseMoved, {10, 10}, {"entered"}, {}, {}},
        {"within it", EventType::MouseMoved, {20, 10}, {}, {}, {}},
        {"inactive outside the key window", EventType::MouseMoved, {150, 10}, {"exited"}, {}, {}},
        {"into an area tracking moves", EventType::MouseMoved, {210, 10}, {}, {"entered", "moved"}, {}},
        {"past its rectangle, still in the view", EventType::MouseMoved, {260, 10}, {}, {"exited"}, {}},
        {"dragged in: enabled during drags", EventType::LeftMouseDragged, {210, 10}, {}, {"entered"}, {}},
        {"dragged over an area that waits for the drag's end", EventType::LeftMouseDragged, {10, 10}, {}, {"exited"}, {}},
        {"moved after the drag", EventType::MouseMoved, {20, 10}, {"entered"}, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (const auto& view : {left, right, inKey})
            view->heard.clear();
        window->sendEvent(pointerAt(row.type, row.location));
        EXPECT_EQ(left->heard, row.left);
        EXPECT_EQ(right->heard, row.right);
        EXPECT_EQ(inKey->heard, row.inKey);
    }

    left->heard.clear();
    window->setAcceptsMouseMovedEvents(true);
    window->sendEvent(pointerAt(EventType::MouseMoved, {30, 10}));
    EXPECT_EQ(left->heard, std::vector<std::string> {"moved"}) << "accepted: the view under the pointer hears the move";
    left->heard.clear();
    left->removeTrackingArea(left->trackingAreas().front());
    window->sendEvent(pointerAt(EventType::MouseMoved, {250, 10}));
    EXPECT_EQ(left->heard, std::vector<std::string> {}) << "an area gone is forgotten, not exited";
    EXPECT_EQ(right->heard, std::vector<std::string> {"moved"}) << "and its owner hears it as the view under it, once";

    left->addTrackingArea({CGRectZero, kTrackingMouseEnteredAndExited | kTrackingActiveAlways | kTrackingInVisibleRect, left, {}});
    left->setHidden(true);
    window->sendEvent(pointerAt(EventType::MouseMoved, {10, 10}));
    EXPECT_EQ(left->heard, std::vector<std::string> {}) << "a hidden view's areas track nothing";
}

TEST(WindowMouseButtons, ADragAndItsUpGoWhereTheirButtonWentDownWhereverThePointerIs)
{
    platform::testing::World world;
    auto window = Window::create(CGRectMake(0, 0, 300, 100), kWindowStyleMaskBorderless);
    auto left = std::make_shared<ButtonView>(CGRectMake(0, 0, 100, 100));
    auto right = std::make_shared<ButtonView>(CGRectMake(200, 0, 100, 100));
    for (const auto& view : {left, right})
        window->contentView()->addSubview(view);
    struct Row {
        const char* name;
        EventType type;
        CGPoint location;
        std::vector<std::string> left, right;
    };
    const Row rows[] = {
        {"down on the left view", EventType::LeftMouseDown, {10, 10}, {"down"}, {}},
        {"dragged over the right view", EventType::LeftMouseDragged, {210, 10}, {"dragged"}, {}},
        {"the other button goes down where it is", EventType::RightMouseDown, {210, 10}, {}, {"right down"}},
        {"released over the right view", EventType::LeftMouseUp, {220, 10}, {"up"}, {}},
        {"the other button's up follows its own down", EventType::RightMouseUp, {10, 10}, {}, {"right up"}},
        {"after the up a drag goes to the view under the pointer", EventType::LeftMouseDragged, {210, 10}, {}, {"dragged"}},
        {"down again, between them on the content view", EventType::LeftMouseDown, {150, 10}, {}, {}},
        {"its drags go to the content view", EventType::LeftMouseDragged, {10, 10}, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (const auto& view : {left, right})
            view->heard.clear();
        window->sendEvent(pointerAt(row.type, row.location));
        EXPECT_EQ(left->heard, row.left);
        EXPECT_EQ(right->heard, row.right);
    }
}

TEST(ViewEnclosingMenuItem, TheViewAnItemWasGivenAndTheViewsBelowItAnswerTheItemUntilAnotherTakesIt)
{
    auto view = View::create();
    auto inner = View::create();
    view->addSubview(inner);
    auto first = MenuItemObject::create("First");
    auto second = MenuItemObject::create("Second");
    EXPECT_EQ(inner->enclosingMenuItem(), nullptr);

    first->setView(view);
    EXPECT_EQ(view->enclosingMenuItem(), first);
    EXPECT_EQ(inner->enclosingMenuItem(), first);
    second->setView(view);
    first->setView(nullptr);
    EXPECT_EQ(inner->enclosingMenuItem(), second) << "the item that let go had handed the view on";
    second->setView(View::create());
    EXPECT_EQ(inner->enclosingMenuItem(), nullptr);
    inner->removeFromSuperview();
    second->setView(inner);
    second.reset();
    EXPECT_EQ(inner->enclosingMenuItem(), nullptr) << "an item gone is no longer answered";
}

namespace {

// Counts the backing-property changes it hears, and the scale its window had then.
class ScaleListener : public View {
public:
    using View::View;
    void viewDidChangeBackingProperties() override
    {
        ++changes;
        heardScale = window() ? window()->backingScaleFactor() : 0;
    }
    int changes = 0;
    CGFloat heardScale = 0;
};

} // namespace

TEST_F(WindowViewTest, AMoveToAScreenOfAnotherScaleReachesEveryViewOfTheWindow)
{
    platform::testing::World world;
    installScene(R"({"screens": [{"frame": [0, 0, 1440, 900], "displayID": 1, "backingScaleFactor": 1},
                                  {"frame": [1440, 0, 1920, 1080], "displayID": 2, "backingScaleFactor": 2}]})");
    auto window = Window::create(CGRectMake(100, 100, 300, 200));
    auto outer = std::make_shared<ScaleListener>(CGRectMake(0, 0, 100, 100));
    auto inner = std::make_shared<ScaleListener>(CGRectMake(0, 0, 50, 50));
    window->contentView()->addSubview(outer);
    outer->addSubview(inner);

    window->setFrame(CGRectMake(200, 100, 300, 200));
    EXPECT_EQ(inner->changes, 0) << "a move on the same screen";
    window->setFrame(CGRectMake(1600, 100, 300, 200));
    EXPECT_EQ(outer->changes, 1);
    EXPECT_EQ(inner->changes, 1) << "subviews hear it too";
    EXPECT_EQ(inner->heardScale, 2) << "after the window's scale changed";
    window->setFrame(CGRectMake(1700, 100, 300, 200));
    EXPECT_EQ(inner->changes, 1) << "another move on the scale-2 screen";
    window->setFrame(CGRectMake(100, 100, 300, 200));
    EXPECT_EQ(inner->changes, 2);
    EXPECT_EQ(inner->heardScale, 1);
    window->close();
    world.runUntilIdle();
}
