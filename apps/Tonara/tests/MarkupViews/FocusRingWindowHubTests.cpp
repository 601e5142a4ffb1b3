// FocusRingWindowHubTests: the tab-navigation monitor, every ring of every hub evaluated again when the focus
// conditions change, the window's one splash across Tab presses and notification focuses, and the hub's life with its
// window.
#include "FocusRingWindowHub.h"

#include "platform/AppKit/Event.h"
#include "platform/AppKit/Workspace.h"
#include "platform/Observation/NotificationCenter.h"

#include "FocusRingTesting.h"
#include "QXFocusRingSplash.h"
#include "QXFocusRingTabNavigation.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace focusring_testing;
using platform::appkit::Event;
using platform::appkit::EventType;
using platform::appkit::View;
using platform::appkit::Window;

namespace {

// Only the type and the key code differ between the events made here; all the rest is zero, empty
// or false, so a test's outcome rests on those two.
Event key(uint16_t code, EventType type = EventType::KeyDown)
{
    return Event::keyEvent(type, CGPointZero, 0, 0, 0, "", "", false, code);
}

// The point is away from the origin on purpose: a monitor handing back a blank event instead of
// the click would show x as 0, not 3.
Event click(EventType type = EventType::LeftMouseDown)
{
    return Event::mouseEvent(type, CGPointMake(3, 4), 0, 0, 0, 1, 1);
}

// Counts the tab-navigation notices posted while it lives.
struct TabNotices {
    size_t count = 0;
    // The block captures `this`, so the struct must stay where it was made. Being declared after
    // `count`, the token is released first, and no notice can reach a counter already gone.
    std::shared_ptr<platform::observation::NotificationCenter::Observer> token =
        platform::observation::NotificationCenter::defaultCenter().addObserver(
            kQXFocusRingTabNavigationDidChangeNotification, nullptr, nullptr, [this](const auto&) { ++count; });
};

// Three sources side by side in the key window, each with its ring, tab navigation on.
struct TabScene : FocusScene {
    // The base scene is complete before this body runs, so its window can already take the three
    // views. They start at x 20, 140 and 260, each 100 wide, with gaps of 20.
    TabScene()
    {
        for (int i = 0; i < 3; ++i) {
            auto view = std::make_shared<FocusableView>(CGRectMake(20 + 120 * i, 200, 100, 30));
            window->contentView()->addSubview(view);
            sources.push_back(view);
            rings.push_back(bindRing(*view));
        }
        // A static switch, not a property of the scene. It has to be on before a test moves the
        // focus, for the focus alone lights no ring.
        QXFocusRingTabNavigation::setActive(true);
    }
    // Looked up anew on each call and never stored, so the scene does not lengthen the hub's life.
    std::shared_ptr<FocusRingWindowHub> hub() const { return FocusRingWindowHub::existingHubFor(*window); }
    void focus(size_t index) { window->makeFirstResponder(sources[index]); }

    // The two vectors share their index: `rings[i]` belongs to `sources[i]`.
    std::vector<std::shared_ptr<FocusableView>> sources;
    std::vector<std::shared_ptr<QXMarkupFocusRingView>> rings;
};

} // namespace

TEST(FocusRingWindowHub, TheTabMonitorTurnsNavigationOnAndOffAndPassesEveryEventOn)
{
    struct Row {
        const char* name;
        bool before;
        Event event;
        bool after;
    };
    // Each row names its own starting state, so the order of the rows does not matter. The rows
    // that expect no change start from the state that a wrong reaction would leave: Tab's key-up
    // starts off, the right click starts on.
    const Row rows[] = {
        {"Tab turns it on", false, key(QXFocusRingTabNavigation::kTabKeyCode), true},
        {"Tab while on changes nothing", true, key(QXFocusRingTabNavigation::kTabKeyCode), true},
        {"a click turns it off", true, click(), false},
        {"Escape turns it off", true, key(QXFocusRingTabNavigation::kEscapeKeyCode), false},
        {"another key changes nothing", true, key(0), true},
        {"Tab's key-up changes nothing", false, key(QXFocusRingTabNavigation::kTabKeyCode, EventType::KeyUp), false},
        {"a right click changes nothing", true, click(EventType::RightMouseDown), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Set before the counter exists, so that the notice of this preparation is not counted as
        // the event's.
        QXFocusRingTabNavigation::setActive(row.before);
        TabNotices notices;
        const Event passed = QXFocusRingTabNavigation::trackTabNavigation(row.event);
        EXPECT_EQ(QXFocusRingTabNavigation::active(), row.after);
        // Off to on, or on to off, gives 1; a Tab while already on gives 0, so setting the same
        // state again must stay silent.
        EXPECT_EQ(notices.count, row.before != row.after ? 1u : 0u) << "each change posted once";
        EXPECT_EQ(passed.type, row.event.type);
        EXPECT_EQ(passed.keyCode, row.event.keyCode);
        EXPECT_EQ(passed.locationInWindow.x, row.event.locationInWindow.x);
    }
    // The last row leaves navigation on. Without this reset the final expectation would hold even
    // if the monitor never ran.
    QXFocusRingTabNavigation::setActive(false);

    // A bound ring installs the monitor, which the application's local monitors run.
    FocusScene scene;
    auto ring = bindRing(*scene.source);
    EXPECT_TRUE(QXFocusRingTabNavigation::monitorInstalled());
    // Goes through the application's list of monitors and does not call `trackTabNavigation`
    // itself, which proves the installed monitor is the one that reacts.
    auto tab = Event::passLocalMonitors(key(QXFocusRingTabNavigation::kTabKeyCode));
    ASSERT_TRUE(tab) << "never swallowed";
    EXPECT_TRUE(QXFocusRingTabNavigation::active());
}

TEST(FocusRingWindowHub, TabNavigationLightsTheFirstRespondersRingAndAClickDarkensIt)
{
    FocusScene scene;
    auto ring = bindRing(*scene.source);
    // The focus is placed before the Tab. Tracking the key moves no focus, it only flips the
    // condition, so the ring can light only because the hub evaluates it again.
    scene.window->makeFirstResponder(scene.source);
    EXPECT_FALSE(ring->showingGlow()) << "a click's focus shows no ring";
    QXFocusRingTabNavigation::trackTabNavigation(key(QXFocusRingTabNavigation::kTabKeyCode));
    EXPECT_TRUE(ring->showingGlow()) << "the hub heard the change";
    QXFocusRingTabNavigation::trackTabNavigation(click());
    EXPECT_FALSE(ring->showingGlow());
}

TEST(FocusRingWindowHub, AChangeOfTheAccessibilityOptionsReevaluatesTheRingsOfEveryHub)
{
    FocusScene scene;
    // Never made key, which is why its ring has to stay dark through the whole test.
    auto other = Window::create(CGRectMake(0, 0, 300, 200));
    auto elsewhere = std::make_shared<FocusableView>(CGRectMake(10, 10, 50, 20));
    other->contentView()->addSubview(elsewhere);
    auto first = bindRing(*scene.source);
    auto second = bindRing(*elsewhere);
    // Taken after both rings are bound, so the renderer calls made by the binding do not count
    // towards the refresh.
    const size_t before[] = {RecordingRenderers::of(*first).calls.size(), RecordingRenderers::of(*second).calls.size()};
    // A ring told to draw always, and not refreshed: only a refresh lights it.
    scene.window->makeFirstResponder(scene.source);
    // Set after the focus has moved, so that change was still judged without it. The assertion
    // below shows that the setter does not evaluate the ring by itself.
    first->setAlwaysDrawsFocusRing(true);
    ASSERT_FALSE(first->showingGlow());

    // The second flag turns on Reduce Motion, which stays on for the last part of this test.
    platform::appkit::Workspace::shared().postAccessibilityDisplayOptions(false, true);
    EXPECT_TRUE(first->showingGlow()) << "refreshed";
    EXPECT_GT(RecordingRenderers::of(*first).calls.size(), before[0]);
    EXPECT_EQ(RecordingRenderers::of(*second).calls.size(), before[1])
        << "the other window is not key: its ring stays dark, and was asked";
    EXPECT_FALSE(second->showingGlow());

    // With Reduce Motion on, moving the focus starts no splash.
    auto next = std::make_shared<FocusableView>(CGRectMake(200, 50, 100, 30));
    scene.window->contentView()->addSubview(next);
    auto nextRing = bindRing(*next);
    // The first ring is still glowing here, and in the Tab test below a glow to leave is enough to
    // start a splash. Its absence therefore comes from Reduce Motion, not from a lack of anything
    // to drain.
    QXFocusRingTabNavigation::setActive(true);
    scene.window->makeFirstResponder(next);
    EXPECT_TRUE(nextRing->showingGlow());
    EXPECT_FALSE(FocusRingWindowHub::existingHubFor(*scene.window)->splash());
}

TEST(FocusRingWindowHub, AWindowLosingKeyHidesItsRingsAndRegainingItShowsThem)
{
    FocusScene scene;
    auto ring = bindRing(*scene.source);
    // Drawing always takes tab navigation out of the conditions and leaves the key state as the
    // only thing that varies. The explicit refresh further down is needed because the setter does
    // not light the ring.
    ring->setAlwaysDrawsFocusRing(true);
    scene.window->makeFirstResponder(scene.source);
    ring->refreshFocus();
    ASSERT_TRUE(ring->showingGlow());

    auto other = Window::create(CGRectMake(0, 0, 300, 200));
    // Nothing here asks the ring to refresh; making another window key must reach it through the
    // hub.
    other->makeKeyAndOrderFront();
    EXPECT_FALSE(ring->showingGlow());
    scene.window->makeKeyAndOrderFront();
    EXPECT_TRUE(ring->showingGlow());

    // No other window becomes key in this step, so the ring must follow the application's active
    // state as well as the window's.
    platform::appkit::Application::shared().deactivate();
    EXPECT_FALSE(ring->showingGlow()) << "the application resigning active counts too";
    platform::appkit::Application::shared().activateIgnoringOtherApps(true);
    EXPECT_TRUE(ring->showingGlow());
}

TEST(FocusRingWindowHub, ATabFromRingToRingStartsOneSplashAndAnotherTabReplacesIt)
{
    TabScene scene;
    // The first focus lights a ring with navigation on, yet there is no earlier glow to move from.
    // This sets up the source of the splash that the next focus starts.
    scene.focus(0);
    ASSERT_TRUE(scene.rings[0]->showingGlow());
    EXPECT_FALSE(scene.hub()->splash()) << "nothing glowed before: no splash";

    scene.focus(1);
    auto first = scene.hub()->splash();
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->forNotification());
    EXPECT_TRUE(first->drain()) << "the first ring's glow drains into it";
    EXPECT_EQ(first->target(), scene.rings[1]);
    EXPECT_EQ(scene.rings[1]->splashHold(), first) << "the new glow waits for the landing";
    EXPECT_FALSE(scene.rings[0]->showingGlow());

    scene.world.advance(30ms);   // before the landing at 0.08 s
    ASSERT_FALSE(first->landed());
    // Only 30 ms of the 80 have passed, so the second splash begins while the first is in flight
    // and the ring it was heading for is still waiting.
    scene.focus(2);
    auto second = scene.hub()->splash();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_TRUE(first->finished()) << "the unlanded splash is cancelled";
    EXPECT_FALSE(first->overlay()->superview());
    EXPECT_EQ(second->target(), scene.rings[2]);
    // The hold must go with the cancelled splash, or the ring would wait for a landing that never
    // comes.
    EXPECT_FALSE(scene.rings[1]->splashHold());
    // Counts the overlays among the content view's children; 2 would mean that the cancelled
    // splash left its own behind.
    EXPECT_EQ(std::count_if(scene.window->contentView()->subviews().begin(),
                  scene.window->contentView()->subviews().end(),
                  [](const auto& view) { return view->className() == "SplashOverlayView"; }),
        1) << "one splash on screen";

    scene.world.advance(500ms);
    EXPECT_TRUE(second->finished());
    EXPECT_FALSE(scene.rings[2]->splashHold());
    // A splash that ran out stays with the hub, so a non-null `splash()` does not mean one is
    // running; `finished()` tells.
    EXPECT_EQ(scene.hub()->splash(), second) << "kept until the next one replaces it";
}

TEST(FocusRingWindowHub, ANotificationSplashOutlivesAConditionChangeATabSplashDoesNot)
{
    {
        TabScene scene;
        scene.focus(0);
        scene.focus(1);
        auto tabbed = scene.hub()->splash();
        ASSERT_TRUE(tabbed);
        // Turning navigation off changes a focus condition. It finishes the splash and also makes
        // the hub drop it, unlike a splash that ran to its end, which is kept. It also leaves
        // navigation off for the second half.
        QXFocusRingTabNavigation::setActive(false);
        EXPECT_TRUE(tabbed->finished());
        EXPECT_FALSE(scene.hub()->splash());
    }
    {
        FocusScene scene;
        // No ring was bound beforehand: marking the source is enough for it to have an associated
        // ring and for its window to have a hub.
        QXMarkupFocusRingView::setNotificationFocused(true, *scene.source);
        auto ring = QXMarkupFocusRingView::associatedRing(*scene.source);
        auto hub = FocusRingWindowHub::existingHubFor(*scene.window);
        auto marked = hub->splash();
        ASSERT_TRUE(marked) << "a notification's focus splashes without Tab";
        EXPECT_TRUE(marked->forNotification());
        EXPECT_TRUE(marked->landed()) << "without a drain it lands on its first frame";

        // The same kind of condition change that would end a Tab splash. Reduce Motion is passed
        // as off, so it is no reason to stop the splash either.
        platform::appkit::Workspace::shared().postAccessibilityDisplayOptions(true, false);
        EXPECT_EQ(hub->splash(), marked);
        EXPECT_FALSE(marked->finished());
        // This view gets no ring, so focusing it offers the hub no new target for a splash.
        auto other = std::make_shared<FocusableView>(CGRectMake(200, 50, 100, 30));
        scene.window->contentView()->addSubview(other);
        scene.window->makeFirstResponder(other);
        EXPECT_EQ(hub->splash(), marked) << "a first-responder change with nothing to drain keeps it";
        EXPECT_FALSE(marked->finished());
    }
}

TEST(FocusRingWindowHub, VisibilityChangesRefreshOnlyRingsThatShowOrHoldTheFirstResponder)
{
    FocusScene scene;
    // Holds two of the three sources, so a single flag hides or shows both while the scene's own
    // source stays outside it.
    auto container = View::create(CGRectMake(0, 100, 400, 100));
    scene.window->contentView()->addSubview(container);
    auto responder = std::make_shared<FocusableView>(CGRectMake(0, 0, 100, 30));
    auto notified = std::make_shared<FocusableView>(CGRectMake(150, 0, 100, 30));
    container->addSubview(responder);
    container->addSubview(notified);
    auto inChain = bindRing(*responder);
    inChain->setAlwaysDrawsFocusRing(true);
    scene.window->makeFirstResponder(responder);
    QXMarkupFocusRingView::setNotificationFocused(true, *scene.source);
    auto shown = QXMarkupFocusRingView::associatedRing(*scene.source);
    ASSERT_TRUE(shown->showingGlow());

    // Hidden before `notified` is marked, so that ring is dark from its first evaluation. The
    // first responder's ring was lit earlier and needs the refresh below to go dark.
    container->setHidden(true);
    QXMarkupFocusRingView::setNotificationFocused(true, *notified);
    auto outside = QXMarkupFocusRingView::associatedRing(*notified);
    inChain->refreshFocus();
    ASSERT_FALSE(outside->showingGlow());
    ASSERT_FALSE(inChain->showingGlow());

    // Both flips come before the one call to the hub, which must then light one ring and darken
    // another. The `outside` ring is visible and marked by now, as `shown` was when it glowed, so
    // its staying dark shows that it was skipped.
    container->setHidden(false);
    scene.source->setHidden(true);
    FocusRingWindowHub::existingHubFor(*scene.window)->visibilityChangedIn(*scene.window);
    EXPECT_TRUE(inChain->showingGlow()) << "its source holds the first responder";
    EXPECT_FALSE(outside->showingGlow()) << "dark, still, and outside the responder chain: not asked";
    EXPECT_FALSE(shown->showingGlow()) << "a showing ring is always asked";
}

TEST(FocusRingWindowHub, AHubGoesWithItsWindow)
{
    // Built by hand without the shared scene, because the window has to be released in the middle
    // of the test.
    RecordingRenderers renderers;
    platform::testing::World world;
    auto window = Window::create(CGRectMake(0, 0, 300, 200));
    auto source = std::make_shared<FocusableView>(CGRectMake(10, 10, 50, 20));
    window->contentView()->addSubview(source);
    auto ring = bindRing(*source);
    // Held weakly, so the test does not itself keep alive the hub whose end it checks.
    std::weak_ptr<FocusRingWindowHub> hub = FocusRingWindowHub::existingHubFor(*window);
    ASSERT_FALSE(hub.expired());
    EXPECT_EQ(FocusRingWindowHub::hubFor(*window), hub.lock()) << "one hub a window";
    // The view leaves the window first, and the test still holds both it and its ring. The hub
    // must go all the same, so neither of them may own it.
    source->removeFromSuperview();
    window.reset();
    EXPECT_TRUE(hub.expired());
}
