// WindowMemberSlotsTests: the window members a process may replace for every window, the window as an
// accessibility element, the title bar's layout rectangle and the stored looks.
#include "platform/AppKit/Window.h"

#include "platform/Dispatch/testing/World.h"
#include "platform/Observation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform::appkit;

namespace {

// A subclass whose override calls the base member, as one calling super would.
class ClosingWindow : public Window {
public:
    using Window::Window;
    // The base member is what passes through the close slot. Noting the event before calling it
    // puts "subclass" ahead of whatever a replacement notes.
    void close() override
    {
        events.push_back("subclass");
        Window::close();
    }
    // Public because the replacement installed in the test below writes to it from outside the
    // class.
    std::vector<std::string> events;
};

} // namespace

TEST(WindowMemberSlots, ReplacementsReachEveryWindowAndSubclassOverridesGoThroughThem)
{
    platform::testing::World world;
    auto window = Window::create<ClosingWindow>(CGRectMake(0, 0, 200, 100));
    int fronts = 0, keyFronts = 0;
    // Slots belong to the class, not to one window, and are reached through static members. The
    // replacement gets the earlier behaviour as its first argument and has to call it, or the
    // window would not come on screen.
    Window::orderFrontRegardlessHook().install("test", [&](const auto& previous, Window& w) {
        ++fronts;
        previous(w);
    });
    Window::makeKeyAndOrderFrontHook().install("test", [&](const auto& previous, Window& w) {
        ++keyFronts;
        previous(w);
    });
    Window::closeHook().install("test", [&](const auto& previous, Window& w) {
        // The cast is unchecked. It holds because the one window closed while this replacement is
        // installed was created as a ClosingWindow; a plain Window must not be closed before the
        // slot is restored.
        static_cast<ClosingWindow&>(w).events.push_back("replacement");
        previous(w);
    });
    window->orderFrontRegardless();
    EXPECT_EQ(fronts, 1);
    EXPECT_TRUE(window->isVisible());
    window->makeKeyAndOrderFront();
    EXPECT_EQ(keyFronts, 1);
    EXPECT_TRUE(window->isKeyWindow());
    window->close();
    // The order shows the path of the call: the virtual override runs first, and its call to the
    // base member then reaches the replacement. Both entries appear once.
    EXPECT_EQ(window->events, (std::vector<std::string> {"subclass", "replacement"}));
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->isKeyWindow());
    // The replacements capture locals of this test by reference, so each is taken out, under the
    // name it was installed with, before those locals go out of scope.
    Window::orderFrontRegardlessHook().restore("test");
    Window::makeKeyAndOrderFrontHook().restore("test");
    Window::closeHook().restore("test");
}

TEST(WindowMemberSlots, ChildWindowChangesGoThroughTheirSlots)
{
    platform::testing::World world;
    auto parent = Window::create(CGRectMake(0, 0, 200, 100));
    auto child = Window::create(CGRectMake(0, 0, 50, 50));
    std::vector<std::string> calls;
    // The replacement hands on the child and the mode as it got them. Dropping the call to the
    // earlier behaviour would leave the child without a parent and fail the check below.
    Window::addChildWindowHook().install("test", [&](const auto& previous, Window& w, const auto& c, WindowOrderingMode mode) {
        calls.push_back("add");
        previous(w, c, mode);
    });
    Window::removeChildWindowHook().install("test", [&](const auto& previous, Window& w, const auto& c) {
        calls.push_back("remove");
        previous(w, c);
    });
    parent->addChildWindow(child, WindowOrderingMode::Above);
    EXPECT_EQ(child->parentWindow(), parent);
    parent->removeChildWindow(child);
    EXPECT_EQ(child->parentWindow(), nullptr);
    EXPECT_EQ(calls, (std::vector<std::string> {"add", "remove"}));
    Window::addChildWindowHook().restore("test");
    Window::removeChildWindowHook().restore("test");
}

TEST(WindowMemberSlots, AWindowsElementsAreItsContentThenItsSheetAndItsHitTestStaysInItsFrame)
{
    platform::testing::World world;
    auto window = Window::create(CGRectMake(100, 100, 300, 200), kWindowStyleMaskBorderless);
    auto button = View::create(CGRectMake(10, 10, 50, 20));
    button->setAccessibilityElement(true);
    window->contentView()->addSubview(button);
    window->orderFront();

    auto children = window->accessibilityChildren();
    ASSERT_TRUE(children);
    ASSERT_EQ(children->size(), 1u);
    // The list goes one level deep: the button is an accessibility element too, but it sits under
    // the content view and is not named here.
    EXPECT_EQ((*children)[0], window->contentView());
    auto sheet = Window::create(CGRectMake(0, 0, 100, 80), kWindowStyleMaskBorderless);
    window->beginSheet(sheet);
    // The children are asked for again, because the first answer was taken before the sheet was
    // attached.
    children = window->accessibilityChildren();
    ASSERT_EQ(children->size(), 2u);
    EXPECT_EQ((*children)[1], sheet->accessibilityElement());
    EXPECT_EQ(Window::windowOfAccessibilityElement(sheet->accessibilityElement().get()), sheet);
    // Only a window's own element leads back to a window. The button lies inside one and still
    // gives null.
    EXPECT_EQ(Window::windowOfAccessibilityElement(button.get()), nullptr);

    // Points are in screen coordinates. The button's (10, 10) in a window at (100, 100) covers x
    // 110 to 160 and y 110 to 130, so (115, 115) hits it. (390, 110) is inside the window but on
    // nothing else, and (50, 50) is outside the frame.
    EXPECT_EQ(window->accessibilityHitTest(CGPointMake(115, 115)), button);
    EXPECT_EQ(window->accessibilityHitTest(CGPointMake(390, 110)), window->accessibilityElement());
    EXPECT_EQ(window->accessibilityHitTest(CGPointMake(50, 50)), nullptr);
    EXPECT_EQ(window->accessibilityElement()->accessibilityFrame(), window->frame());
    EXPECT_EQ(window->accessibilityElement()->accessibilityRole(), "AXWindow");
}

TEST(WindowMemberSlots, TheContentLayoutRectLeavesOutATitleBarTheContentReachesUnder)
{
    platform::testing::World world;
    struct Row {
        const char* name;
        WindowStyleMask style;
        CGRect layout;
    };
    // The size given to create is that of the content. Under a plain title bar the whole 300 × 200
    // is free; with full-size content the bar covers the top, so only the height shrinks and the
    // origin stays at 0, y running upwards.
    const Row rows[] = {
        {"titled", kWindowStyleMaskTitled, CGRectMake(0, 0, 300, 200)},
        {"titled, full-size content", kWindowStyleMaskTitled | kWindowStyleMaskFullSizeContentView,
            CGRectMake(0, 0, 300, 200 - Window::kTitleBarHeight)},
        {"borderless", kWindowStyleMaskBorderless, CGRectMake(0, 0, 300, 200)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto window = Window::create(CGRectMake(0, 0, 300, 200), row.style);
        EXPECT_EQ(window->contentLayoutRect(), row.layout);
    }
}

TEST(WindowMemberSlots, LooksAreStoredAndWindowDragsCounted)
{
    platform::testing::World world;
    auto window = Window::create(CGRectMake(0, 0, 300, 200));
    // The starting values are read before any setter runs, so the later checks show a change and
    // not a default.
    EXPECT_FALSE(window->isMovableByWindowBackground());
    EXPECT_EQ(window->animationBehavior(), kWindowAnimationBehaviorDefault);
    EXPECT_TRUE(window->isReleasedWhenClosed());
    EXPECT_FALSE(window->backgroundColor());
    window->setAnimationBehavior(kWindowAnimationBehaviorNone);
    window->setTitleVisibility(WindowTitleVisibility::Hidden);
    window->setBackgroundColor(platform::graphics::Color {0, 0, 0, 0});
    EXPECT_EQ(window->animationBehavior(), kWindowAnimationBehaviorNone);
    EXPECT_EQ(window->titleVisibility(), WindowTitleVisibility::Hidden);
    // A fully transparent colour is still a stored colour, unlike the empty value a new window
    // answers with.
    EXPECT_EQ(window->backgroundColor()->alpha, 0);
    Event drag {};
    drag.type = EventType::LeftMouseDragged;
    window->performWindowDragWithEvent(drag);
    EXPECT_EQ(window->windowDragsPerformed(), 1);
    // The rectangle asked about has the window's own size and lies 300 points lower, so the time
    // is that of a move without a change of size.
    EXPECT_DOUBLE_EQ(window->animationResizeTime(CGRectOffset(window->frame(), 0, -300)), 0.4);
}

TEST(WindowMemberSlots, TheParentAnnouncesASheetBeginningAndEnding)
{
    platform::testing::World world;
    auto parent = Window::create(CGRectMake(0, 0, 300, 200));
    auto sheet = Window::create(CGRectMake(0, 0, 100, 80));
    std::vector<std::string> heard;
    auto& center = platform::observation::NotificationCenter::defaultCenter();
    std::vector<std::shared_ptr<platform::observation::NotificationCenter::Observer>> observers;
    for (const char* name : {kWindowWillBeginSheetNotification, kWindowDidEndSheetNotification}) {
        // The name is captured by value because the loop variable changes with each pass.
        // Registering for the parent means that a notice posted by the sheet itself would not be
        // heard.
        observers.push_back(center.addObserver(name, parent.get(), nullptr, [&heard, name](const auto&) { heard.push_back(name); }));
    }
    parent->orderFront();
    parent->beginSheet(sheet);
    parent->endSheet(sheet);
    // The queue is drained before the list is compared, so a notice posted from queued work would
    // be counted too.
    world.runUntilIdle();
    EXPECT_EQ(heard, (std::vector<std::string> {kWindowWillBeginSheetNotification, kWindowDidEndSheetNotification}));
    for (const auto& observer : observers)
        center.removeObserver(observer);
}
