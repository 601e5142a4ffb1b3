// VLAUViewTests: the editor container: requests only while its window shows, the remembered start size, the
// spinner's timeline, the status line for a missing, disabled or restarting unit, the sticky fall-back to the
// generic editor, the preferences, the lock, and the loaded notices.
#include "EditorTestSupport.h"

#include "VLAUDescriptor.h"

#include "platform/Observation/NotificationCenter.h"

#include <chrono>

using namespace std::chrono_literals;
using platform::appkit::View;
using platform::observation::Notification;
using platform::observation::NotificationCenter;

namespace {

// These plain views stand in for a unit's own editor. The tests hand them out through makeView, or
// through answer when a request is held.
std::shared_ptr<View> editorOfSize(CGFloat width, CGFloat height)
{
    return View::create(CGRectMake(0, 0, width, height));
}

// Sends the change notice with the instance as its sender and the kind of change in the user info.
// The restart test uses it to report an invalidation without having to bring one about.
void postInstanceChange(const std::shared_ptr<VLAUInstance>& instance, const char* type)
{
    platform::foundation::Dictionary info;
    info.set(VLAUInstanceDidChangeTypeUserInfoKey, platform::foundation::Value(type));
    NotificationCenter::defaultCenter().post(VLAUInstanceDidChangeNotification, instance, platform::foundation::Value(std::move(info)));
}

} // namespace

// The window is built first and shown later, so the zero count after the first run proves that a
// container placed in a hidden window does not ask.
TEST_F(EditorContainerTest, AContainerAsksForItsEditorOnceItsWindowShowsAndNotAgainWhileOneIsInstalled)
{
    m_source->makeView = [] { return editorOfSize(400, 300); };
    auto container = VLAUView::create(loaded(), {}, genericProvider());
    auto window = windowFor(container, CGSizeMake(400, 300));
    m_world.runUntilIdle();
    EXPECT_EQ(m_source->requests, 0) << "a window that does not show asks for nothing";

    window->orderFront();
    m_world.runUntilIdle();
    EXPECT_EQ(m_source->requests, 1);
    ASSERT_TRUE(container->audioUnitView());
    EXPECT_FALSE(container->isGeneric());
    EXPECT_FALSE(container->loadingView());

    // Showing the window again and moving to a window could each start a load. Neither may do so
    // while an editor is installed, or the user would lose the open one.
    window->orderFront();
    container->viewDidMoveToWindow();
    m_world.runUntilIdle();
    EXPECT_EQ(m_source->requests, 1) << "the installed editor stays";

    window->orderOut();
    // Read before the world runs again, so the removal has to happen inside orderOut itself and
    // not in queued work.
    EXPECT_EQ(container->audioUnitView(), nullptr) << "ordering out removes the editor at once";
    window->orderFront();
    m_world.runUntilIdle();
    EXPECT_EQ(m_source->requests, 2) << "on screen again: a new one";
}

// One short side is enough to drop the whole remembered size. At 39 x 500 the height would pass,
// but the width is below 40, so both constants stay at the default 300 x 200.
TEST_F(EditorContainerTest, TheContainerStartsAtTheRememberedSizeOnlyWhenBothSidesAreAtLeast40)
{
    struct Case {
        const char* name;
        std::optional<CGSize> remembered;
        CGSize start;
        bool intrinsic;
    };
    const std::vector<Case> cases {
        {"nothing remembered", std::nullopt, {300, 200}, false},
        {"39 x 500", CGSizeMake(39, 500), {300, 200}, false},
        {"640 x 480", CGSizeMake(640, 480), {640, 480}, true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        auto instance = loaded();
        if (row.remembered)
            VLAUViewMemory(instance->descriptor()).setSizeForInstanceUID(*row.remembered, instance->uid());
        // The memory is filled before this call because the constraints are checked straight after
        // it, without running the world.
        auto container = VLAUView::create(instance, {}, genericProvider());
        EXPECT_EQ(container->widthConstraint()->constant(), row.start.width);
        EXPECT_EQ(container->heightConstraint()->constant(), row.start.height);
        // One below required (1000), so a required constraint can override the start size without
        // a conflict.
        EXPECT_EQ(container->widthConstraint()->priority(), 999);
        // A container reports an intrinsic width only when it took up a remembered size. The
        // default 300 is not offered as one.
        EXPECT_EQ(container->intrinsicContentSize().width, row.intrinsic ? row.start.width : platform::appkit::kViewNoIntrinsicMetric);
    }
}

TEST_F(EditorContainerTest, TheSpinnerShows200MillisecondsAfterARequestUnlessTheEditorCameFirst)
{
    // Holding keeps the request in pending until answer is called, so the test decides when the
    // editor arrives.
    m_source->hold = true;
    auto container = VLAUView::create(loaded(), {}, genericProvider());
    auto window = windowFor(container, CGSizeMake(400, 300));
    window->orderFront();
    m_world.runUntilIdle();
    ASSERT_EQ(m_source->pending.size(), 1u);
    EXPECT_TRUE(container->loadingView());
    // The loading view is there at once, but the spinner waits. The two steps, 199 ms and then 1
    // ms, pin the delay to exactly 200 ms.
    m_world.advance(199ms);
    EXPECT_FALSE(container->status().isSpinnerShown());
    m_world.advance(1ms);
    EXPECT_TRUE(container->status().isSpinnerShown());
    m_source->answer(editorOfSize(400, 300));
    EXPECT_FALSE(container->status().isSpinnerShown()) << "stopped once the editor is in";
    EXPECT_FALSE(container->loadingView());

    // Again, with the editor arriving within the delay.
    window->orderOut();
    window->orderFront();
    // Advancing also lets the new request go out. The editor then arrives 50 ms before the spinner
    // is due, and the further second runs well past that moment, so a delayed start left pending
    // would show up.
    m_world.advance(150ms);
    ASSERT_EQ(m_source->pending.size(), 1u);
    m_source->answer(editorOfSize(400, 300));
    m_world.advance(1s);
    EXPECT_FALSE(container->status().isSpinnerShown()) << "an editor within 0.2 s shows no spinner";
}

TEST_F(EditorContainerTest, AMissingComponentShowsItsLineAndTheContainerReloadsWhenItIsBack)
{
    m_source->makeView = [] { return editorOfSize(400, 300); };
    auto instance = loaded();
    auto descriptor = instance->descriptor();
    auto container = VLAUView::create(instance, {}, genericProvider());
    auto window = windowFor(container, CGSizeMake(400, 300));
    window->orderFront();
    m_world.runUntilIdle();
    ASSERT_TRUE(container->audioUnitView());

    // The validity change alone must reach the container; the test does not touch the container
    // between this line and the checks.
    descriptor->setIsValidOnDisk(false);
    m_world.runUntilIdle();
    EXPECT_EQ(container->status().statusTextView()->stringValue(), VLAUEditorStatusMissingText);
    EXPECT_FALSE(container->status().statusTextView()->isHidden());
    EXPECT_FALSE(container->status().isSpinnerShown());
    EXPECT_EQ(container->audioUnitView(), nullptr);
    // Counted after the editor is gone, so the later comparison sees only requests caused by the
    // component's return. It asks for more than before, not for an exact number.
    const int before = m_source->requests;

    descriptor->setIsValidOnDisk(true);
    m_world.runUntilIdle();
    EXPECT_GT(m_source->requests, before) << "reloaded without being asked";
    EXPECT_TRUE(container->audioUnitView());
    EXPECT_TRUE(container->status().statusTextView()->isHidden());
}

TEST_F(EditorContainerTest, AfterAHostedInstanceIsInvalidatedTheRestartLineStaysUntilANewEditorIsIn)
{
    m_source->makeView = [] { return editorOfSize(400, 300); };
    auto descriptor = VLAUDescriptor::unitWithUid("aufx.TnTs.gain");
    auto instance = VLAUInstance::initWithDescriptor(descriptor, std::string("hosted-1"), false);
    auto container = VLAUView::create(instance, {}, genericProvider());
    auto window = windowFor(container, CGSizeMake(400, 300));
    window->orderFront();
    m_world.runUntilIdle();
    // Set only now, so the first editor loads at once while its replacement stays pending and the
    // restart can be observed.
    m_source->hold = true;

    postInstanceChange(instance, VLAUInstanceDidChangeTypeInvalidated);
    m_world.advance(200ms);
    EXPECT_EQ(container->audioUnitView(), nullptr);
    EXPECT_EQ(container->status().statusTextView()->stringValue(), VLAUEditorStatusRestartingText);
    EXPECT_FALSE(container->status().statusTextView()->isHidden());
    // No timeout may clear the line; only the arrival of an editor does.
    m_world.advance(5s);
    EXPECT_FALSE(container->status().statusTextView()->isHidden()) << "still restarting";

    ASSERT_FALSE(m_source->pending.empty());
    m_source->answer(editorOfSize(400, 300));
    EXPECT_TRUE(container->audioUnitView());
    EXPECT_TRUE(container->status().statusTextView()->isHidden());
}

// No makeView is set, so the request waits in pending, and answering it with nullptr plays the
// part of an editor that fails to load.
TEST_F(EditorContainerTest, AUnitWhoseOwnEditorFailsKeepsTheGenericEditor)
{
    int made = 0;
    auto instance = loaded();
    auto container = VLAUView::create(instance, {}, genericProvider(&made));
    auto window = windowFor(container, CGSizeMake(400, 300));
    window->orderFront();
    m_world.runUntilIdle();
    ASSERT_EQ(m_source->pending.size(), 1u);
    m_source->answer(nullptr);
    m_world.runUntilIdle();
    EXPECT_TRUE(container->isGeneric());
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(container->customUILoadingFailed());
    // The failure is also recorded on the descriptor, not just in this container.
    EXPECT_FALSE(instance->descriptor()->hasCustomView());
    EXPECT_EQ(container->genericScrollView()->documentView(), container->audioUnitView());

    // Switching the preference on and off would normally ask for the custom editor again, as the
    // next test shows. After a failure it must not, so the count stays at 1.
    container->setPreferGeneric(true);
    container->setPreferGeneric(false);
    m_world.runUntilIdle();
    EXPECT_TRUE(container->isGeneric()) << "the fall-back sticks";
    EXPECT_EQ(m_source->requests, 1);
    // Undoes the false that the failed load left on the descriptor.
    instance->descriptor()->setHasCustomView(true);
}

TEST_F(EditorContainerTest, PreferringTheGenericEditorReplacesACustomOneAtOnceAndTheSameValueDoesNothing)
{
    int made = 0;
    m_source->makeView = [] { return editorOfSize(400, 300); };
    auto container = VLAUView::create(loaded(), {}, genericProvider(&made));
    auto window = windowFor(container, CGSizeMake(400, 300));
    window->orderFront();
    m_world.runUntilIdle();
    auto custom = container->audioUnitView();
    ASSERT_TRUE(custom);

    container->setPreferGeneric(false);
    EXPECT_EQ(container->audioUnitView(), custom) << "the current value changes nothing";
    // The generic editor needs no request, so the switch is checked without running the world.
    // Going back to the custom one does need a request, hence the run before those checks and the
    // total of 2.
    container->setPreferGeneric(true);
    EXPECT_TRUE(container->isGeneric());
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(container->mouseDownCanMoveWindow());
    container->setPreferGeneric(false);
    m_world.runUntilIdle();
    EXPECT_FALSE(container->isGeneric());
    EXPECT_EQ(m_source->requests, 2);
}

TEST_F(EditorContainerTest, AContainerWithoutAGenericEditorStopsAskingWhenTheUnitHasNone)
{
    // Without a provider there is nothing to fall back to, so after the failure the container
    // stays empty. A reload triggered by that emptiness would repeat for ever.
    auto container = VLAUView::create(loaded());
    auto window = windowFor(container, CGSizeMake(400, 300));
    window->orderFront();
    m_world.runUntilIdle();
    ASSERT_EQ(m_source->pending.size(), 1u);
    m_source->answer(nullptr);
    m_world.advance(5s);
    EXPECT_EQ(m_source->requests, 1) << "no request after request";
    EXPECT_EQ(container->audioUnitView(), nullptr);
    EXPECT_FALSE(container->loadingView());
    EXPECT_FALSE(container->status().isSpinnerShown());
    container->instance()->descriptor()->setHasCustomView(true);
}

TEST_F(EditorContainerTest, WhileLockedClicksPassThroughTheContainer)
{
    m_source->makeView = [] { return editorOfSize(400, 300); };
    auto container = VLAUView::create(loaded(), {}, genericProvider());
    auto window = windowFor(container, CGSizeMake(400, 300));
    window->orderFront();
    m_world.runUntilIdle();
    // Hit testing depends on frames, so the layout has to be done before the point, the middle of
    // the 400 x 300 window, is tried.
    layOut(window);
    const CGPoint inside = CGPointMake(200, 150);
    EXPECT_TRUE(container->hitTest(inside));
    container->setIsLocked(true);
    EXPECT_EQ(container->hitTest(inside), nullptr);
    // A null result from the container is not enough; the click has to land on the content view
    // behind it.
    EXPECT_EQ(window->contentView()->hitTest(inside), window->contentView()) << "the view behind takes it";
}

TEST_F(EditorContainerTest, EveryInstalledEditorAndEveryEndOfLoadingIsAnnounced)
{
    m_source->makeView = [] { return editorOfSize(400, 300); };
    auto container = VLAUView::create(loaded(), {}, genericProvider());
    int notices = 0;
    // Registered before the window shows, so the first notice cannot be missed, and limited to
    // notices sent by this container.
    auto observer = NotificationCenter::defaultCenter().addObserver(VLUAUViewRemoteViewLoadedNotification, container.get(),
        nullptr, [&](const Notification&) { ++notices; });
    auto window = windowFor(container, CGSizeMake(400, 300));
    window->orderFront();
    m_world.runUntilIdle();
    EXPECT_EQ(notices, 2) << "the editor installed, then loading ended";
    // The block holds a reference to the local counter, so it must be gone before the test
    // returns.
    NotificationCenter::defaultCenter().removeObserver(observer);
}
