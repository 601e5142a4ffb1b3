// VLAUViewSizingTests: the editor container's sizing: fitting a resizable editor to the screen (and waiting while the
// window is dragged), the owner's resizes within the controller's limits, corner drags in the unit host, and the
// resize handle.
#include "EditorTestSupport.h"

#include "VLAURemoteView.h"

#include "platform/AppKit/Event.h"
#include "platform/AppKit/LayoutConstraint.h"
#include "platform/Observation/NotificationCenter.h"

#include <cfloat>
#include <chrono>

using namespace std::chrono_literals;
using platform::appkit::LayoutAttribute;
using platform::appkit::LayoutConstraint;
using platform::appkit::LayoutRelation;
using platform::appkit::View;

namespace {

// An editor whose own constraints fix the sides named, at its size.
std::shared_ptr<View> editorFixing(CGSize size, bool fixWidth, bool fixHeight, float priority = 1000)
{
    auto editor = View::create(CGRectMake(0, 0, size.width, size.height));
    // Each constraint is "attribute equals constant", with no second view. At the default priority
    // of 1000 it is required and the side counts as fixed. The handle tests pass 999, which states
    // a size that can still give way, so that side counts as resizable.
    auto fix = [&](LayoutAttribute attribute, CGFloat constant) {
        auto constraint = LayoutConstraint::make(editor, attribute, LayoutRelation::Equal, nullptr,
            LayoutAttribute::NotAnAttribute, 1, constant);
        constraint->setPriority(priority);
        editor->addConstraint(constraint);
    };
    if (fixWidth)
        fix(LayoutAttribute::Width, size.width);
    if (fixHeight)
        fix(LayoutAttribute::Height, size.height);
    return editor;
}

// A controller of an editor drawn elsewhere: it answers the container's sizing messages and records them.
class SizingController : public platform::appkit::ViewController, public VLAUEditorControllerMessages {
public:
    // The values are kept in a list so that a test can check how often the container told the
    // lock, not just the last state.
    void setIsLocked(bool locked) override { lockedSet.push_back(locked); }
    void setHandsBackScrollWheel(bool) override { }
    bool audioUnitViewHasSizingPolicy() const override { return hasPolicy; }
    // This controller takes part in corner drags; the test without any controller covers the other
    // case.
    bool audioUnitViewResizesFromCorner() const override { return true; }
    CGSize audioUnitViewMinimumSize() const override { return minimum; }
    CGSize audioUnitViewMaximumSize() const override { return maximum; }
    // The answer is the editor's new size, not its growth: a step of 10 by 5 on 400 by 300 gives
    // 410 by 305. The container has to work out the growth it reports from that.
    CGSize dragResizeCornerBy(CGSize delta) override
    {
        drags.push_back(delta);
        if (auto editor = view())
            editor->setFrameSize(CGSizeMake(editor->frame().size.width + delta.width, editor->frame().size.height + delta.height));
        return view()->frame().size;
    }
    // The two ways to end a drag leave different texts, so a test sees which one was called and
    // how many times.
    void endResizeCornerDrag() override { ends.push_back("waiting"); }
    void endResizeCornerDragWithoutWaiting() override { ends.push_back("not waiting"); }

    bool hasPolicy = true;
    // By default there are no limits; a test narrows them before the editor is handed out.
    CGSize minimum {0, 0};
    CGSize maximum {DBL_MAX, DBL_MAX};
    std::vector<bool> lockedSet;
    std::vector<CGSize> drags;
    std::vector<std::string> ends;
};

} // namespace

TEST_F(EditorContainerTest, AResizableEditorIsFittedToTheScreenShortlyAfterItsWindowShows)
{
    // `fitted` is the editor's size once the delay has passed. The width of 800 fits the 1600 of
    // the screen, so only the height can change.
    struct Case {
        const char* name;
        bool fixWidth;
        bool fixHeight;
        int screenHeight;   // 0: the session has no screen.
        CGSize fitted;
    };
    // The editor is 900 high on a screen with 700 visible. It shrinks only where its height is
    // free; a required height or a session without a screen leaves it at 900.
    const std::vector<Case> cases {
        {"only the height resizes", true, false, 700, {800, 700}},
        {"neither side resizes", true, true, 700, {800, 900}},
        {"no screen to fit to", true, false, 0, {800, 900}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // SetUp() has already installed a screen 900 high, so both branches replace it, the second
        // with none.
        if (row.screenHeight > 0)
            useScreenOfHeight(row.screenHeight);
        else
            platform::appkit::Screen::setScene(nullptr);
        auto editor = editorFixing(CGSizeMake(800, 900), row.fixWidth, row.fixHeight);
        m_source->makeView = [editor] { return editor; };
        auto container = VLAUView::create(loaded(), {}, genericProvider());
        auto window = windowFor(container, CGSizeMake(800, 900));
        window->orderFront();
        // This runs what is due without moving the clock on to the fitting, so the editor still
        // has its own size afterwards. The fitting then falls within the next 100 ms.
        m_world.runUntilIdle();
        layOut(window);
        ASSERT_EQ(container->audioUnitView(), editor);
        EXPECT_EQ(editor->frame().size, CGSizeMake(800, 900));
        m_world.advance(100ms);
        EXPECT_EQ(editor->frame().size, row.fitted);
        EXPECT_EQ(container->heightConstraint()->constant(), row.fitted.height) << "the container follows";
        window->close();
    }
}

TEST_F(EditorContainerTest, ADraggedWindowIsRefittedOnlyOnceTheMouseIsUpAndItRestedFor400Milliseconds)
{
    useScreenOfHeight(700);
    auto editor = editorFixing(CGSizeMake(800, 900), true, false);
    m_source->makeView = [editor] { return editor; };
    auto container = VLAUView::create(loaded(), {}, genericProvider());
    auto window = windowFor(container, CGSizeMake(800, 900));
    // The button goes down before the window shows, so the very first fitting already finds a drag
    // under way. One second is well past the 100 ms in which an untouched window is fitted.
    platform::appkit::Pointer::press(0);
    window->orderFront();
    m_world.runUntilIdle();
    layOut(window);
    m_world.advance(1s);
    EXPECT_EQ(editor->frame().size.height, 900) << "not while the mouse is down";

    // The move starts the 400 ms of rest, and the release comes at the same virtual moment. After
    // 399 ms the editor must be unchanged; the check at 500 ms leaves some time for the fitting to
    // run once the rest is over.
    window->setFrameOrigin(CGPointMake(120, 0));
    platform::appkit::Pointer::release(0);
    m_world.advance(399ms);
    EXPECT_EQ(editor->frame().size.height, 900) << "not within 0.4 s of the last move";
    m_world.advance(101ms);
    EXPECT_EQ(editor->frame().size.height, 700);
}

TEST_F(EditorContainerTest, TheOwnersResizesStayWithinTheControllersLimitsAndNeverBelow40)
{
    struct Case {
        const char* name;
        bool controller;
        CGSize minimum;
        CGSize maximum;
        CGSize requested;
        CGSize result;
    };
    // The maximum is applied before the minimum, which decides the crossed case: 250 is cut to 200
    // and then raised to 300. The floor of 40 holds without a controller, and a controller's
    // minimum of 100 by 80 raises it. In the first two rows the limits are not used, as no
    // controller is handed out.
    const std::vector<Case> cases {
        {"10 x 10", false, {}, {}, {10, 10}, {40, 40}},
        {"within the limits", false, {}, {}, {500, 300}, {500, 300}},
        {"the controller's larger minimum", true, {100, 80}, {DBL_MAX, DBL_MAX}, {10, 10}, {100, 80}},
        {"the controller's maximum", true, {0, 0}, {600, 400}, {900, 900}, {600, 400}},
        {"crossed limits: the minimum wins", true, {300, 300}, {200, 200}, {250, 250}, {300, 300}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        auto editor = editorFixing(CGSizeMake(400, 300), false, false);
        auto controller = std::make_shared<SizingController>();
        controller->minimum = row.minimum;
        controller->maximum = row.maximum;
        controller->setView(editor);
        m_source->makeView = [editor] { return editor; };
        m_source->controller = row.controller ? controller : nullptr;
        auto container = VLAUView::create(loaded(), {}, genericProvider());
        auto window = windowFor(container, CGSizeMake(400, 300));
        window->orderFront();
        m_world.runUntilIdle();
        // A resize of an editor that cannot resize is ignored, so without this check a failing row
        // could be mistaken for a wrong limit.
        ASSERT_TRUE(container->audioUnitViewCanResize());
        container->resizeAudioUnitView(row.requested);
        EXPECT_EQ(editor->frame().size, row.result);
        EXPECT_EQ(container->widthConstraint()->constant(), row.result.width);
        window->close();
    }

    // Required constraints on both sides make the request for 900 by 900 a no-op. Whether a corner
    // resize may be tried is a separate question, and the answer is yes even for this editor.
    auto fixed = editorFixing(CGSizeMake(400, 300), true, true);
    m_source->makeView = [fixed] { return fixed; };
    m_source->controller = nullptr;
    auto container = VLAUView::create(loaded(), {}, genericProvider());
    auto window = windowFor(container, CGSizeMake(400, 300));
    window->orderFront();
    m_world.runUntilIdle();
    container->resizeAudioUnitView(CGSizeMake(900, 900));
    EXPECT_EQ(fixed->frame().size, CGSizeMake(400, 300)) << "a fixed editor keeps its size";
    EXPECT_TRUE(container->audioUnitViewMayResizeFromCorner());
}

TEST_F(EditorContainerTest, ACornerDragReportsHowMuchTheHostedEditorGrewAndHoldsTheGuestsPlacement)
{
    // Both sides are required, so the container may not resize this editor by itself; during the
    // drag its size changes through the controller.
    auto editor = editorFixing(CGSizeMake(400, 300), true, true);
    auto remote = VLAURemoteView::create(CGRectMake(0, 0, 400, 300));
    editor->addSubview(remote);
    auto controller = std::make_shared<SizingController>();
    controller->setView(editor);
    m_source->makeView = [editor] { return editor; };
    m_source->controller = controller;
    auto container = VLAUView::create(loaded(), {}, genericProvider());
    auto window = windowFor(container, CGSizeMake(400, 300));
    window->orderFront();
    m_world.runUntilIdle();
    EXPECT_EQ(controller->lockedSet, (std::vector<bool> {false})) << "told its lock on arrival";

    // A step of zero does not reach the controller and does not open a drag, so there is nothing
    // to end after it.
    EXPECT_EQ(container->dragAudioUnitViewCornerBy(CGSizeZero), CGSizeZero);
    EXPECT_FALSE(container->isDraggingAudioUnitViewCorner()) << "a zero step starts nothing";
    EXPECT_TRUE(controller->drags.empty());

    EXPECT_EQ(container->dragAudioUnitViewCornerBy(CGSizeMake(10, 5)), CGSizeMake(10, 5));
    EXPECT_TRUE(container->isDraggingAudioUnitViewCorner());
    EXPECT_TRUE(remote->holdsGuestPlacement());
    // The result is the total since the drag began, 10 + 20 by 5 + 0, so a caller must not add the
    // results up.
    EXPECT_EQ(container->dragAudioUnitViewCornerBy(CGSizeMake(20, 0)), CGSizeMake(30, 5)) << "since the drag began";

    // This stays empty if no notice comes or if it lacks the key, and the assertion below catches
    // both.
    std::optional<platform::foundation::Value> change;
    auto observer = platform::observation::NotificationCenter::defaultCenter().addObserver(
        VLAUViewAudioUnitCornerDragDidTakeSizeNotification, container.get(), nullptr,
        [&](const platform::observation::Notification& notice) {
            if (const auto* entry = notice.userInfo.find(VLAUViewAudioUnitCornerDragChangeKey))
                change = *entry;
        });
    // Up to this call the drag has only been reported step by step. Now the container posts the
    // total growth and its width constraint takes the new size, 400 + 30 = 430.
    container->audioUnitViewCornerDragDidTakeSize();
    ASSERT_TRUE(change);
    EXPECT_EQ(VLAURemoteViewDecodeSize(*change), CGSizeMake(30, 5));
    EXPECT_EQ(container->widthConstraint()->constant(), 430);

    // False picks the end without waiting. The drag is closed by it and the remote view lets go of
    // the guest's placement, so the second end finds no drag and does not call the controller
    // again.
    container->endAudioUnitViewCornerDragWaiting(false);
    EXPECT_FALSE(container->isDraggingAudioUnitViewCorner());
    EXPECT_FALSE(remote->holdsGuestPlacement());
    container->endAudioUnitViewCornerDrag();
    EXPECT_EQ(controller->ends, (std::vector<std::string> {"not waiting"})) << "a second end does nothing";
    platform::observation::NotificationCenter::defaultCenter().removeObserver(observer);
}

TEST_F(EditorContainerTest, WithoutAControllerThatTakesPartACornerDragMovesNothing)
{
    // The source's controller is still null here, so the container has nobody to pass the step to.
    // It answers zero and opens no drag.
    m_source->makeView = [] { return editorFixing(CGSizeMake(400, 300), true, true); };
    auto container = VLAUView::create(loaded(), {}, genericProvider());
    auto window = windowFor(container, CGSizeMake(400, 300));
    window->orderFront();
    m_world.runUntilIdle();
    EXPECT_EQ(container->dragAudioUnitViewCornerBy(CGSizeMake(10, 5)), CGSizeZero);
    EXPECT_FALSE(container->isDraggingAudioUnitViewCorner());
}

TEST_F(EditorContainerTest, TheHandleShowsOnlyForAResizableEditorWhoseResizabilityIsKnown)
{
    struct Case {
        const char* name;
        std::function<std::shared_ptr<View>()> editor;
        bool generic;
        bool handle;
    };
    // The first and last editors are the same, with the width held at 999 and the height free.
    // What differs is that the last container is made generic, which rules the handle out. An
    // editor without constraints says nothing about its sides and gets none either.
    const std::vector<Case> cases {
        {"resizable by its constraints", [] { return editorFixing(CGSizeMake(400, 300), true, false, 999); }, false, true},
        {"without constraints: not known", [] { return View::create(CGRectMake(0, 0, 400, 300)); }, false, false},
        {"fixed", [] { return editorFixing(CGSizeMake(400, 300), true, true); }, false, false},
        {"the generic editor", [] { return editorFixing(CGSizeMake(400, 300), true, false, 999); }, true, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        m_source->makeView = row.editor;
        m_source->controller = nullptr;
        auto container = VLAUView::create(loaded(), {}, genericProvider(), row.generic);
        // Asked for before the window shows, so the handle can come with the editor.
        container->setInstallResizeHandles(true);
        auto window = windowFor(container, CGSizeMake(400, 300));
        window->orderFront();
        m_world.runUntilIdle();
        layOut(window);
        ASSERT_TRUE(container->audioUnitView());
        EXPECT_EQ(bool(container->resizeHandle()), row.handle);
        if (row.handle) {
            const CGRect editor = container->audioUnitView()->frame();
            // The handle is a 16-point square in the far corner of both axes: for a 400 by 300
            // editor at the origin it sits at 384, 284.
            EXPECT_EQ(container->resizeHandle()->frame(),
                CGRectMake(editor.origin.x + editor.size.width - 16, editor.origin.y + editor.size.height - 16, 16, 16));
            EXPECT_EQ(container->subviews().back(), container->resizeHandle()) << "above the others";
            EXPECT_TRUE(container->resizeHandle()->vlauStaysAboveRemoteView());
        }
        window->close();
    }
}

TEST_F(EditorContainerTest, AHandleDragStopsAtTheLargerOfTheScreenAndTheEditorsSizeAndNeverBelow40)
{
    useScreenOfHeight(700);
    // At 999 both sides state a size and still count as resizable. The height of 800 is
    // deliberately more than the screen's 700.
    auto editor = editorFixing(CGSizeMake(400, 800), true, true, 999);
    m_source->makeView = [editor] { return editor; };
    auto container = VLAUView::create(loaded(), {}, genericProvider());
    container->setInstallResizeHandles(true);
    auto window = windowFor(container, CGSizeMake(400, 800));
    window->orderFront();
    m_world.runUntilIdle();
    layOut(window);
    auto handle = container->resizeHandle();
    ASSERT_TRUE(handle);

    // The location is zero in every event, so the handle has to go by the deltas. No mouse-down is
    // sent: the first dragged event begins the resize.
    auto drag = [&](CGFloat dx, CGFloat dy) {
        auto event = platform::appkit::Event::mouseEvent(
            platform::appkit::EventType::LeftMouseDragged, CGPointZero, 0, 0, window->windowNumber(), 1, 1);
        event.deltaX = dx;
        event.deltaY = dy;
        handle->mouseDragged(event);
    };
    // The width would be 5400 and stops at the screen's 1600. The height would be 850 and stops at
    // 800, the larger of the screen's 700 and the height the editor had.
    drag(5000, 50);
    EXPECT_TRUE(VLAUView::isLiveResizeActive());
    EXPECT_TRUE(container->isLiveResizing());
    EXPECT_EQ(editor->frame().size, CGSizeMake(1600, 800)) << "wider up to the screen; taller than the screen stays";
    drag(-5000, -5000);
    EXPECT_EQ(editor->frame().size, CGSizeMake(40, 40));
    // The mouse-up has to clear the state asked of the class as well as the handle's own, since
    // the class-wide one is not tied to a single container.
    handle->mouseUp(platform::appkit::Event::mouseEvent(
        platform::appkit::EventType::LeftMouseUp, CGPointZero, 0, 0, window->windowNumber(), 1, 0));
    EXPECT_FALSE(VLAUView::isLiveResizeActive());
    EXPECT_FALSE(handle->isResizing());
}
