// TNQXMarkupPopoverWindowResizingTests: the resizable flag and the resize areas by axis and pointer side, live
// resizes limited by the screen away from the dragged edges or about the centre, the content's say and its own
// changes, tiling and zooms told to the content, the glide back onto the target, and editors' resize drags.
#include "TNQXMarkupPopoverWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "frmks/Farunit/src/Client/VLAUEditorMessages.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Screen.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Check.h"
#include "platform/Observation/NotificationCenter.h"
#include "platform/System/WindowServerScene.h"

#include "ModifierFlagMonitor.h"
#include "QXView.h"
#include "TNApplicationWindowServices.h"

using platform::appkit::Event;
using platform::appkit::EventType;
using platform::appkit::Pointer;
using platform::appkit::Screen;
using platform::appkit::Window;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

constexpr auto kOption = platform::appkit::kEventModifierFlagOption;

bool sameSize(CGSize a, CGSize b)
{
    return CGSizeEqualToSize(a, b);
}

std::string describe(CGRect r)
{
    char text[96];
    std::snprintf(text, sizeof text, "(%g, %g, %g, %g)", r.origin.x, r.origin.y, r.size.width, r.size.height);
    return text;
}

class PopoverResizing : public ::testing::Test {
protected:
    PopoverResizing()
    {
        // A 1440×900 screen whose top 25 points are the menu bar.
        auto scene = platform::system::WindowServerScene::read(
            R"({"screens": [{"frame": [0, 0, 1440, 900], "visibleFrame": [0, 0, 1440, 875], "displayID": 1}]})");
        platform::check(scene.ok(), "scene");
        Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));
        Pointer::setModifierFlags(0);
        ModifierFlagMonitor::shared().modifiersPressed.set(0);
    }
    ~PopoverResizing() override
    {
        for (const auto& window : platform::appkit::applicationWindows())
            window->orderOut();
        world.runUntilIdle();
        Pointer::setModifierFlags(0);
        Screen::setScene(nullptr);
    }

    // A popover without a target whose frame is `frame`, margins 6 around the body and a pointer room of 6.
    std::shared_ptr<TNQXMarkupPopoverWindow> popover(CGRect frame, QXMarkupAxis axes = QXMarkupAxis::both)
    {
        auto made = QXPopover::make<TNQXMarkupPopoverWindow>(CGRectMake(0, 0, frame.size.width, frame.size.height));
        made->setPointerLength(6);
        made->setMargins({6, 6, 6, 6});
        made->setContentResizeAxes(axes);
        made->updateResizable();
        made->setFrame(frame);
        return made;
    }

    // A live resize whose drag began at `grab` and asks for `proposed`, with Option held when `option`.
    static CGSize dragTo(TNQXMarkupPopoverWindow& window, CGSize proposed, bool option = false)
    {
        Pointer::setModifierFlags(option ? kOption : 0);
        const auto drag = Event::mouseEvent(EventType::LeftMouseDragged, CGPointZero, option ? kOption : 0, 0,
            window.windowNumber(), 1, 1);
        CGSize answer {};
        platform::appkit::Application::shared().runWithCurrentEvent(drag, [&] { answer = window.windowWillResize(proposed); });
        return answer;
    }

    platform::testing::World world;
};

TEST_F(PopoverResizing, TheWindowIsResizableExactlyWhenTheContentHasAnAxis)
{
    auto window = popover(CGRectMake(100, 100, 300, 200), QXMarkupAxis {});
    EXPECT_FALSE(window->styleMask() & platform::appkit::kWindowStyleMaskResizable);
    const int notes = window->exteriorResizeMarginNotes();
    window->setContentResizeAxes(QXMarkupAxis::y);
    window->updateResizable();
    EXPECT_TRUE(window->styleMask() & platform::appkit::kWindowStyleMaskResizable);
    EXPECT_EQ(window->exteriorResizeMarginNotes(), notes + 1) << "the window server asks for the areas again";
    window->setContentResizeAxes({});
    window->updateResizable();
    EXPECT_FALSE(window->styleMask() & platform::appkit::kWindowStyleMaskResizable);

    // A platform without the private note still changes the flag.
    auto& note = Window::noteExteriorResizeMarginsMayHaveChangedHook();
    note.setMissing(true);
    window->setContentResizeAxes(QXMarkupAxis::x);
    window->updateResizable();
    note.setMissing(false);
    EXPECT_TRUE(window->styleMask() & platform::appkit::kWindowStyleMaskResizable);

    // Without an axis a live resize is the platform's alone: nothing is recorded.
    window->setContentResizeAxes({});
    window->startLiveResize();
    EXPECT_FALSE(window->contentResize().has_value());
    window->endLiveResize();
}

TEST_F(PopoverResizing, ResizeAreasFollowTheAxesAndStayOffThePointersSide)
{
    using R = Window::ResizeThicknesses;
    struct Case {
        const char* what;
        QXMarkupAxis axes;
        QXEdgeInsets margins;   // top, left, bottom, right
        bool touch;
        R exterior;             // right, top, left, bottom: (edge, corner) each
        R interior;
    };
    // The platform's own inside areas of a resizable window: edges 3, corners 12 (touch 6 and 20).
    const Case cases[] = {
        {"both axes, pointer on top", QXMarkupAxis::both, {6, 0, 0, 0}, false,
            {8, 0, 0, 0, 8, 0, 8, 0}, {6, 12, 12, 12, 6, 12, 6, 12}},
        {"both axes, touch", QXMarkupAxis::both, {6, 0, 0, 0}, true,
            {14, 0, 0, 0, 14, 0, 14, 0}, {6, 20, 6, 20, 6, 20, 6, 20}},
        {"x only: no top, bottom or corners", QXMarkupAxis::x, {0, 6, 2, 0}, false,
            {8, 0, 0, 0, 0, 0, 0, 0}, {6, 0, 0, 0, 12, 0, 0, 0}},
        {"y only, pointer at the bottom", QXMarkupAxis::y, {2, 0, 6, 0}, false,
            {0, 0, 8, 0, 0, 0, 0, 0}, {0, 0, 8, 0, 0, 0, 12, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto window = popover(CGRectMake(100, 100, 300, 200), c.axes);
        window->setMargins(c.margins);
        R exterior;
        exterior.fill(-1);
        window->getExteriorResizeEdgeThicknesses(exterior, c.touch);
        EXPECT_EQ(exterior, c.exterior);
        R interior;
        interior.fill(-1);
        window->getResizeEdgeAndCornerThicknesses(interior, c.touch);
        EXPECT_EQ(interior, c.interior);
    }

    // Where the platform has no inside query, the record is left as it was.
    auto window = popover(CGRectMake(100, 100, 300, 200));
    auto& query = Window::resizeEdgeAndCornerThicknessesHook();
    query.setMissing(true);
    R untouched;
    untouched.fill(-1);
    window->getResizeEdgeAndCornerThicknesses(untouched);
    query.setMissing(false);
    EXPECT_EQ(untouched, (R {-1, -1, -1, -1, -1, -1, -1, -1}));
}

TEST_F(PopoverResizing, ALiveResizeGrowsNoFurtherThanTheScreenAwayFromTheDraggedEdges)
{
    // Body from x 300 to 700, y 200 to 500; the visible frame below the menu bar ends at 875.
    auto window = popover(CGRectMake(300, 200, 400, 300));
    struct Case {
        const char* what;
        CGPoint pointer;
        bool option;
        CGSize proposed;
        CGSize answer;
    };
    const Case cases[] = {
        // The right and top edges: up to the screen's right side and the menu bar.
        {"top right, growing", CGPointMake(700, 500), false, CGSizeMake(2000, 2000), CGSizeMake(1140, 675)},
        // The left and bottom edges: down to the screen's left side and bottom.
        {"bottom left, growing", CGPointMake(300, 200), false, CGSizeMake(2000, 2000), CGSizeMake(700, 500)},
        // About the centre (500, 350): twice the nearer side, 500 wide and 700 high.
        {"Option, about the centre", CGPointMake(700, 500), true, CGSizeMake(2000, 2000), CGSizeMake(1000, 700)},
        {"shrinking is not limited", CGPointMake(700, 500), false, CGSizeMake(120.4, 80.5), CGSizeMake(120, 81)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window->setFrame(CGRectMake(300, 200, 400, 300));
        Pointer::moveTo(c.pointer);
        window->startLiveResize();
        ASSERT_TRUE(window->contentResize().has_value());
        EXPECT_TRUE(sameSize(window->contentResize()->startSize, CGSizeMake(400, 300)));
        const CGSize answer = dragTo(*window, c.proposed, c.option);
        EXPECT_TRUE(sameSize(answer, c.answer)) << answer.width << " × " << answer.height;
        EXPECT_TRUE(sameSize(window->contentResize()->requestedSize, c.answer));
        window->endLiveResize();
        EXPECT_FALSE(window->contentResize().has_value());
    }
}

TEST_F(PopoverResizing, OneAxisKeepsTheOtherAndTheContentHasTheLastWord)
{
    auto window = popover(CGRectMake(300, 200, 400, 300), QXMarkupAxis::x);
    Pointer::moveTo(CGPointMake(700, 500));
    window->startLiveResize();
    EXPECT_TRUE(sameSize(dragTo(*window, CGSizeMake(450, 380)), CGSizeMake(450, 300))) << "the height stays";
    window->endLiveResize();

    // The content takes half of each change, but never beyond the limit.
    window->setContentResizeAxes(QXMarkupAxis::both);
    std::vector<CGSize> asked;
    window->setContentResizeHandler([&](CGSize change) {
        asked.push_back(change);
        return CGSizeMake(change.width / 2, change.height * 4);
    });
    window->startLiveResize();
    EXPECT_TRUE(sameSize(dragTo(*window, CGSizeMake(500, 400)), CGSizeMake(450, 675)));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(sameSize(asked[0], CGSizeMake(100, 100)));
    EXPECT_TRUE(sameSize(window->contentResize()->requestedSize, CGSizeMake(500, 400))) << "the request, not the answer";

    // A proposal from outside the drag (the content's own frame change) counts as a change of the last request.
    window->setFrame(CGRectMake(300, 200, 450, 350));
    asked.clear();
    window->windowWillResize(CGSizeMake(460, 350));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(sameSize(asked[0], CGSizeMake(110, 100)));
    window->endLiveResize();
}

TEST_F(PopoverResizing, TheContentResizesTheWindowDuringALiveResizeKeepingTheOppositeEdges)
{
    struct Case {
        const char* what;
        CGPoint pointer;
        bool option;
        CGSize delta;
        CGRect expected;
    };
    const Case cases[] = {
        {"dragged at the top right: the bottom left stays", CGPointMake(700, 500), false, CGSizeMake(50, 20),
            CGRectMake(300, 200, 450, 320)},
        {"dragged at the bottom left: the top right stays", CGPointMake(300, 200), false, CGSizeMake(50, 20),
            CGRectMake(250, 180, 450, 320)},
        // The centre (500, 350) stays, the origin rounded half away from zero.
        {"Option: about the centre", CGPointMake(700, 500), true, CGSizeMake(51, 20), CGRectMake(275, 190, 451, 320)},
        {"capped by the limit", CGPointMake(300, 200), false, CGSizeMake(1000, 1000), CGRectMake(0, 0, 700, 500)},
        {"half a point is no change", CGPointMake(700, 500), false, CGSizeMake(0.4, -0.4), CGRectMake(300, 200, 400, 300)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto window = popover(CGRectMake(300, 200, 400, 300));
        window->resizeForContentDelta(CGSizeMake(50, 50));
        EXPECT_TRUE(CGRectEqualToRect(window->frame(), CGRectMake(300, 200, 400, 300))) << "only during a live resize";
        Pointer::moveTo(c.pointer);
        window->startLiveResize();
        Pointer::setModifierFlags(c.option ? kOption : 0);
        window->resizeForContentDelta(c.delta);
        EXPECT_TRUE(CGRectEqualToRect(window->frame(), c.expected)) << describe(window->frame());
        window->endLiveResize();
        Pointer::setModifierFlags(0);
    }
}

TEST_F(PopoverResizing, TilingTellsTheContentItsChangeThenNoneAndHandsOverAZoomsFrame)
{
    auto window = popover(CGRectMake(300, 200, 400, 300));
    window->setTileResizeAxes(QXMarkupAxis::y);
    std::vector<std::optional<CGSize>> told;
    std::vector<CGRect> zooms;
    window->setContentFollowsTileFrame([&](std::optional<CGSize> change) { told.push_back(change); });
    window->setContentZoomsAfterTile([&](CGRect frame) { zooms.push_back(frame); });

    window->resizeTowardsFrame(CGRectMake(0, 0, 720, 875));
    EXPECT_TRUE(sameSize(window->frame().size, CGSizeMake(400, 875))) << "only the tiled axis follows";
    ASSERT_TRUE(window->tileStartFrameSize().has_value());
    EXPECT_TRUE(told.empty()) << "nothing before the next turn";
    world.runUntilIdle();
    EXPECT_FALSE(window->tileStartFrameSize().has_value());
    ASSERT_EQ(told.size(), 2u);
    EXPECT_TRUE(told[0] && sameSize(*told[0], CGSizeMake(0, 575)));
    EXPECT_FALSE(told[1].has_value()) << "the end";
    // The zoom asked for 720 × 875, centred on where the window is now (x 0 to 400).
    ASSERT_EQ(zooms.size(), 1u);
    EXPECT_TRUE(CGRectEqualToRect(zooms[0], CGRectMake(-160, 0, 720, 875))) << describe(zooms[0]);

    // Without tiled axes the frame keeps its size, and an unchanged size tells only the end.
    told.clear();
    zooms.clear();
    window->setTileResizeAxes({});
    window->setContentZoomsAfterTile(nullptr);
    window->resizeTowardsFrame(CGRectMake(0, 0, 720, 875));
    EXPECT_TRUE(sameSize(window->frame().size, CGSizeMake(400, 875)));
    world.runUntilIdle();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_FALSE(told[0].has_value());
    EXPECT_TRUE(zooms.empty());
}

TEST_F(PopoverResizing, ATilingResizeDuringALiveResizeIsToldAsItGoesAndEndsWithIt)
{
    auto window = popover(CGRectMake(300, 200, 400, 300), QXMarkupAxis {});
    window->setTileResizeAxes(QXMarkupAxis::both);
    std::vector<std::optional<CGSize>> told;
    window->setContentFollowsTileFrame([&](std::optional<CGSize> change) { told.push_back(change); });
    window->startLiveResize();
    window->resizeTowardsFrame(CGRectMake(300, 200, 500, 300));
    world.runUntilIdle();
    ASSERT_EQ(told.size(), 1u) << "followed as it resizes, not ended while the live resize runs";
    EXPECT_TRUE(told[0] && sameSize(*told[0], CGSizeMake(100, 0)));
    window->endLiveResize();
    ASSERT_EQ(told.size(), 3u);
    EXPECT_TRUE(told[1] && sameSize(*told[1], CGSizeMake(100, 0)));
    EXPECT_FALSE(told[2].has_value());
}

TEST_F(PopoverResizing, AnAttachedPopoverGlidesBackOntoItsTargetAfterALiveResize)
{
    auto window = QXPopover::make<TNQXMarkupPopoverWindow>(CGRectMake(0, 0, 200, 100));
    window->setTargetScreenRect(CGRectMake(400, 600, 20, 20));
    window->setOrientation(QXPopover::kOrientationBelow);
    window->setContentResizeAxes(QXMarkupAxis::both);
    window->updateResizable();
    window->setShown(true);
    int follows = 0;
    window->setContentFollowsAfterResize([&] { ++follows; });

    Pointer::moveTo(CGPointMake(CGRectGetMaxX(window->frame()), CGRectGetMinY(window->frame())));
    window->startLiveResize();
    const CGRect before = window->frame();
    window->resizeTowardsFrame(CGRectMake(before.origin.x, before.origin.y - 40, before.size.width + 60, before.size.height + 40),
        Event::mouseEvent(EventType::LeftMouseDragged, CGPointZero, 0, 0, window->windowNumber(), 1, 1));
    window->endLiveResize();
    EXPECT_EQ(follows, 0) << "on the next turn";
    EXPECT_FALSE(window->contentResize().has_value());
    world.runUntilIdle();
    EXPECT_EQ(follows, 1);
    const CGRect placed = window->frameForContentSize(window->contentBodySize());
    EXPECT_TRUE(CGRectEqualToRect(window->qxFrame(), placed)) << describe(window->qxFrame()) << " vs " << describe(placed);
    EXPECT_NEAR(CGRectGetMidX(window->qxFrame()), 410, 0.5) << "centred under its target again";

    // Hidden by then: nothing follows.
    window->startLiveResize();
    window->endLiveResize();
    window->setAnimatesHide(false);
    window->setShown(false);
    world.runUntilIdle();
    EXPECT_EQ(follows, 1);
}

// What a person sees of a live resize by the bottom right corner: the body's frame at each step of the drag, the
// editor taking widths in steps of 16 points, then the popover back under its target.
TEST_F(PopoverResizing, ALiveResizeByItsEdgeShowsTheBodysFrames)
{
    auto window = QXPopover::make<TNQXMarkupPopoverWindow>(CGRectMake(0, 0, 240, 160));
    window->setPointerLength(6);
    window->setMargins({6, 0, 0, 0});
    window->setTargetScreenRect(CGRectMake(400, 700, 40, 20));
    window->setOrientation(QXPopover::kOrientationBelow);
    window->setContentResizeAxes(QXMarkupAxis::both);
    window->updateResizable();
    window->setShown(true);
    window->setContentResizeHandler([](CGSize change) { return CGSizeMake(16 * std::floor(change.width / 16), change.height); });

    const CGRect start = window->frame();
    Pointer::moveTo(CGPointMake(CGRectGetMaxX(start), CGRectGetMinY(start)));
    window->startLiveResize();
    std::printf("step  pointer (dx, dy)  body (x, y, w, h)\n");
    std::printf("   0  %9s  %s\n", "(0, 0)", describe(window->bodyForFrame(window->frame())).c_str());
    for (int step = 1; step <= 6; ++step) {
        const CGFloat dx = 13 * step, dy = 9 * step;
        const CGRect proposed = CGRectMake(start.origin.x, start.origin.y - dy, start.size.width + dx, start.size.height + dy);
        window->resizeTowardsFrame(proposed, Event::mouseEvent(EventType::LeftMouseDragged, CGPointZero, 0, 0, window->windowNumber(), 1, 1));
        const CGRect body = window->bodyForFrame(window->frame());
        std::printf("%4d  (%3.0f, %3.0f)  %s\n", step, dx, dy, describe(body).c_str());
        EXPECT_EQ(CGRectGetMaxY(window->frame()), CGRectGetMaxY(start)) << "the top edge stays under the target";
        EXPECT_EQ(std::fmod(window->frame().size.width - start.size.width, 16), 0) << "the editor's steps";
    }
    EXPECT_EQ(window->frame().size.width, start.size.width + 64);
    EXPECT_EQ(window->frame().size.height, start.size.height + 54);
    window->endLiveResize();
    world.runUntilIdle();
    const CGRect back = window->bodyForFrame(window->qxFrame());
    std::printf(" end  %9s  %s (gliding back)\n", "", describe(back).c_str());
    EXPECT_NEAR(CGRectGetMidX(back), 420, 0.5) << "centred under its target again";
}

TEST_F(PopoverResizing, AnEditorsResizeDragMarksItsPopoverUntilItEnds)
{
    auto window = popover(CGRectMake(300, 200, 400, 300));
    window->setShown(true);   // The first show starts observing editors.
    auto editor = platform::appkit::View::create(CGRectMake(0, 0, 100, 100));
    window->contentView()->addSubview(editor);
    auto post = [&](std::shared_ptr<void> object, std::optional<Value> dragging) {
        Dictionary info;
        if (dragging)
            info.set(VLAUViewEditorResizeDraggingKey, *dragging);
        platform::observation::NotificationCenter::defaultCenter().post(VLAUViewEditorResizeDragDidChangeNotification,
            std::move(object), Value(std::move(info)));
        world.runUntilIdle();
    };
    EXPECT_FALSE(window->tnEditorIsResizing());
    post(editor, Value(true));
    EXPECT_TRUE(window->editorResizeDragging());
    EXPECT_TRUE(window->tnEditorIsResizing());
    post(editor, Value(false));
    EXPECT_FALSE(window->editorResizeDragging());
    post(editor, Value(true));
    post(editor, Value("yes"));
    EXPECT_FALSE(window->editorResizeDragging()) << "a value that is no Boolean counts as the end";
    post(editor, Value(true));
    post(editor, std::nullopt);
    EXPECT_FALSE(window->editorResizeDragging());

    // A view of no popover, or an object that is no view, changes nothing.
    auto elsewhere = platform::appkit::View::create(CGRectMake(0, 0, 10, 10));
    post(elsewhere, Value(true));
    post(std::make_shared<int>(3), Value(true));
    EXPECT_FALSE(window->editorResizeDragging());

    // An editor's own live resize counts too, as the editor reports it.
    auto& services = TNApplicationWindowServices::shared();
    services.isLiveResizeActive = [] { return true; };
    EXPECT_TRUE(window->tnEditorIsResizing());
    services.isLiveResizeActive = nullptr;
}

} // namespace
