// TNQXEffectNodeHostViewResizingTests: the window's resize axes from the editor's abilities, live resizes forwarded
// to the editor, the double-click zoom to the screen and back (and afresh after a manual resize), the corner drag
// held while the button is down and settled by its timers, and a move to another window ending a drag.
#include "TNQXEffectNodeHostView.h"

#include <cmath>

#include "platform/AppKit/Event.h"
#include "platform/AppKit/Workspace.h"

#include "EffectEditorHostTesting.h"
#include "VLAURemoteViewCoding.h"

using namespace std::chrono_literals;
using editorhost::TestEditor;
using platform::appkit::Event;
using platform::appkit::EventType;
using platform::appkit::Pointer;

namespace {

// Drives the effect editor's host in a shown popover through the three ways its size can change: a
// live window resize, a double-click zoom and a corner drag. shownEditor builds the editor, host
// and popover, and the tests then call the host directly and move the test world's clock to run
// glides and timers. What reached the editor is read from its recorded calls and corner deltas.
// Its answers come back as posted notifications, to which the window's size must respond.
class EffectEditorResizing : public editorhost::EffectEditorHostTest {
protected:
    void TearDown() override
    {
        // The pressed button and the accessibility options are shared state outside the fixture,
        // so they are reset here even when a test stops early between a press and its release.
        Pointer::release(0);
        platform::appkit::Workspace::shared().postAccessibilityDisplayOptions(false, false);
        editorhost::EffectEditorHostTest::TearDown();
    }

    // The editor of `size` with the abilities given, found by its host in a shown popover fitted to it.
    std::shared_ptr<TestEditor> shownEditor(CGSize size, bool horizontal, bool vertical, bool corner)
    {
        // The abilities are set before the host is made and announced by reportResizability
        // afterwards, once there is a host to hear them. The popover is then refitted and given
        // 100 ms to settle.
        auto editor = std::make_shared<TestEditor>(size);
        editor->horizontal = horizontal;
        editor->vertical = vertical;
        editor->corner = corner;
        host = hostFor(editor, CGRectMake(0, 0, size.width, size.height));
        popover = popoverWith(host);
        editor->reportResizability();
        popover->refitContent();
        world.advance(100ms);
        // Drops what was recorded during the set-up, so that the tests can compare the whole call
        // list, or its first entry, with their own actions.
        editor->calls.clear();
        return editor;
    }

    // A double-click in the chrome above the editor.
    Event doubleClickAbove() const
    {
        // Ten points outside the host along y, where no editor lies. The event carries window
        // coordinates, hence the conversion with a null view.
        const CGPoint inWindow = host->convertPointToView(CGPointMake(10, -10), nullptr);
        return Event::mouseEvent(EventType::LeftMouseDown, inWindow, 0, 0, popover->windowNumber(), 2, 1);
    }

    // The screen's y axis points up, so the top edge is the body's maximum y. The frame's origin
    // would not do for comparing places, as it moves whenever the height changes under a fixed top
    // edge.
    CGPoint bodyTopLeft() const
    {
        const CGRect body = popover->bodyForFrame(popover->frame());
        return CGPointMake(CGRectGetMinX(body), CGRectGetMaxY(body));
    }

    // Plays the editor's side of a corner drag by posting its answer with the editor as sender.
    // `taken` is the whole change since the drag began, not a step: 50 × 25 followed by 60 × 30
    // means 60 × 30 in all.
    void reportTaken(const std::shared_ptr<TestEditor>& editor, CGSize taken)
    {
        platform::foundation::Dictionary info;
        info.set(VLAUViewAudioUnitCornerDragChangeKey, VLAURemoteViewEncodeSize(taken));
        platform::observation::NotificationCenter::defaultCenter().post(
            VLAUViewAudioUnitCornerDragDidTakeSizeNotification, editor, platform::foundation::Value(std::move(info)));
    }

    // Both belong to the latest shownEditor call, which replaces them, and the helpers above read
    // them. Tests that show several editors close the popover before the next one.
    std::shared_ptr<editorhost::HostUnderTest> host;
    std::shared_ptr<TNQXMarkupPopoverWindow> popover;
};

} // namespace

TEST_F(EffectEditorResizing, TheWindowResizesAlongTheAxesTheEditorCanTake)
{
    struct Case {
        const char* name;
        bool horizontal, vertical, corner;
        QXMarkupAxis axes;
    };
    // An editor that resizes by its corner opens both axes although its horizontal and vertical
    // abilities are off.
    const Case cases[] = {
        {"fixed", false, false, false, QXMarkupAxis {}},
        {"across", true, false, false, QXMarkupAxis::x},
        {"down", false, true, false, QXMarkupAxis::y},
        {"both", true, true, false, QXMarkupAxis::both},
        {"by its corner", false, false, true, QXMarkupAxis::both},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shownEditor(CGSizeMake(300, 200), c.horizontal, c.vertical, c.corner);
        EXPECT_EQ(popover->contentResizeAxes(), c.axes);
        EXPECT_EQ(popover->tileResizeAxes(), c.axes);
        popover->close();
    }
}

TEST_F(EffectEditorResizing, ALiveResizeIsForwardedToTheEditorAndTakesWhatItTook)
{
    auto sized = shownEditor(CGSizeMake(300, 200), true, true, false);
    host->viewWillStartLiveResize();
    // Changes count from the start of the resize, not from the previous call: 300 + 20 gives 320,
    // then 300 + 30 gives 330, where adding up the steps would give 350.
    EXPECT_EQ(host->liveResizeChange(CGSizeMake(20, 10)), CGSizeMake(20, 10));
    EXPECT_EQ(host->liveResizeChange(CGSizeMake(30, 10)), CGSizeMake(30, 10)) << "from where the resize began";
    EXPECT_EQ(sized->calls, (std::vector<std::string> {"live 320x210", "live 330x210"}));
    host->viewDidEndLiveResize();
    EXPECT_EQ(sized->calls.back(), "end corner waiting");
    popover->close();

    auto cornered = shownEditor(CGSizeMake(300, 200), false, false, true);
    host->viewWillStartLiveResize();
    EXPECT_EQ(host->liveResizeChange(CGSizeMake(15, 5)), CGSizeMake(15, 5));
    // A corner editor is sent the change itself, 15 × 5, where a freely resizable one is sent the
    // resulting size.
    EXPECT_EQ(cornered->cornerDeltas, (std::vector<CGSize> {CGSizeMake(15, 5)}));
    popover->close();

    auto fixed = shownEditor(CGSizeMake(300, 200), false, false, false);
    host->viewWillStartLiveResize();
    EXPECT_EQ(host->liveResizeChange(CGSizeMake(15, 5)), CGSizeMake(15, 5));
    // An editor with no resize ability hears nothing, though the host still returns the change in
    // full.
    EXPECT_TRUE(fixed->calls.empty());
}

TEST_F(EffectEditorResizing, ADoubleClickZoomsToTheScreenAndTheNextReturnsToTheSizeAndPlace)
{
    for (bool reduceMotion : {false, true}) {
        SCOPED_TRACE(reduceMotion ? "Reduce Motion" : "gliding");
        platform::appkit::Workspace::shared().postAccessibilityDisplayOptions(false, reduceMotion);
        auto editor = shownEditor(CGSizeMake(300, 200), true, true, false);
        // Size and place are noted before the zoom, since they are what the second double-click
        // must bring back.
        const CGSize body = popover->contentBodySize();
        const CGPoint topLeft = bodyTopLeft();

        ASSERT_TRUE(host->zoomOnDoubleClick(doubleClickAbove()));
        if (reduceMotion) {
            EXPECT_FALSE(popover->bodyGlide()) << "the glide jumps to its end";
        }
        world.advance(400ms);
        ASSERT_TRUE(host->zoomRestore());
        EXPECT_EQ(host->zoomRestore()->topLeft, topLeft);
        const CGSize room = popover->availableScreenSize();
        const CGSize zoomed = CGSizeMake(std::floor(room.width - 20), std::floor(room.height - 20));
        // The editor grows by exactly as much as the body does, so the header and preset bar keep
        // their room: a body 30 points wider than its editor before the zoom is still 30 wider
        // after it.
        EXPECT_EQ(editor->size, CGSizeMake(300 + zoomed.width - body.width, 200 + zoomed.height - body.height));
        // The zoom is bracketed for the editor: "playing" comes before any size and "not playing"
        // after the last one.
        EXPECT_EQ(editor->calls.front(), "playing");
        EXPECT_EQ(editor->calls.back(), "not playing");

        ASSERT_TRUE(host->zoomOnDoubleClick(doubleClickAbove()));
        world.advance(400ms);
        EXPECT_FALSE(host->zoomRestore());
        EXPECT_EQ(editor->size, CGSizeMake(300, 200));
        EXPECT_EQ(popover->contentBodySize(), body);
        EXPECT_EQ(bodyTopLeft(), topLeft);
        popover->close();
    }
}

TEST_F(EffectEditorResizing, AZoomAfterAManualResizeStartsAfreshAndClicksOnTheEditorAreLeftToIt)
{
    auto editor = shownEditor(CGSizeMake(300, 200), true, true, false);
    const Event onEditor
        = Event::mouseEvent(EventType::LeftMouseDown, host->convertPointToView(CGPointMake(10, 10), nullptr), 0, 0, 1, 2, 1);
    // False means the host did not take the click, which stays with the editor.
    EXPECT_FALSE(host->zoomOnDoubleClick(onEditor));

    ASSERT_TRUE(host->zoomOnDoubleClick(doubleClickAbove()));
    world.advance(400ms);
    // The resize begins and ends without any change of size, so the editor is still as large as
    // the zoom made it. The next double-click must then zoom again and arrive at that same size.
    host->viewWillStartLiveResize();
    EXPECT_FALSE(host->zoomRestore()) << "the user's resize forgets the zoom";
    host->viewDidEndLiveResize();
    const CGSize before = editor->size;
    ASSERT_TRUE(host->zoomOnDoubleClick(doubleClickAbove()));
    EXPECT_TRUE(host->zoomRestore()) << "zooming again, not back";
    world.advance(400ms);
    EXPECT_EQ(editor->size, before) << "already as large as the screen allows";
}

TEST_F(EffectEditorResizing, ACornerDragWaitsForTheButtonWhileTheWindowFollowsWhatTheEditorTakes)
{
    auto editor = shownEditor(CGSizeMake(300, 200), false, false, true);
    host->followTileFrame(CGSizeZero);
    EXPECT_FALSE(host->cornerDragActive()) << "a zero change starts nothing";

    const CGSize start = popover->frame().size;
    // Pressed before the first change, because the host holds changes back while the button is
    // down.
    Pointer::press(0);
    host->followTileFrame(CGSizeMake(40, 20));
    host->followTileFrame(CGSizeMake(60, 30));
    EXPECT_TRUE(host->cornerDragActive());
    EXPECT_TRUE(editor->cornerDeltas.empty()) << "nothing is sent while the button is down";

    // The frame noted in `start` is taken to include the first change of 40 × 20 already, so the
    // drag's base is 40 narrower. With 50 taken, the width ends at start + 10 and the height, by
    // 20 and 25, at start + 5.
    reportTaken(editor, CGSizeMake(50, 25));
    world.advance(300ms);
    // The window's edges had not moved: the drag began at its frame less the first change.
    EXPECT_EQ(popover->frame().size, CGSizeMake(start.width - 40 + 50, start.height - 20 + 25))
        << "eased to what the editor took";

    Pointer::release(0);
    // An empty change marks the end of the drag. Exactly one delta goes out, the latest, 60 × 30,
    // not the sum of both changes.
    host->followTileFrame(std::nullopt);
    EXPECT_EQ(editor->cornerDeltas, (std::vector<CGSize> {CGSizeMake(60, 30)})) << "the held change, at the release";
    EXPECT_TRUE(host->cornerDragActive()) << "settling";
    reportTaken(editor, CGSizeMake(60, 30));
    world.advance(100ms);
    EXPECT_TRUE(host->cornerDragActive()) << "each size taken while settling restarts the 0.15 s timer";
    // At 100 ms after the last size taken the 0.15 s timer is still running; at 200 ms it has
    // fired.
    world.advance(100ms);
    EXPECT_FALSE(host->cornerDragActive());
    EXPECT_EQ(editor->calls.back(), "end corner waiting");
}

TEST_F(EffectEditorResizing, MovingToAnotherWindowEndsACornerDragFirst)
{
    auto editor = shownEditor(CGSizeMake(300, 200), false, false, true);
    host->followTileFrame(CGSizeMake(10, 10));
    ASSERT_TRUE(host->cornerDragActive());
    EXPECT_EQ(editor->cornerDeltas, (std::vector<CGSize> {CGSizeMake(10, 10)})) << "sent at once with no button down";

    auto other = QXPopover::make<TNQXMarkupPopoverWindow>(CGRectMake(0, 0, 300, 300));
    // Adding the host to the other popover takes it out of the first window in the middle of a
    // drag, with no release or timer to end it. The editor must still be told, so that it does not
    // wait for a corner change that never comes.
    other->contentView()->addSubview(host);
    EXPECT_FALSE(host->cornerDragActive());
    EXPECT_EQ(editor->calls.back(), "end corner waiting");
}

TEST_F(EffectEditorResizing, ACornerEditorZoomsByItsCornerOverAThirdOfASecondAndTheBodyFollowsWhatItTakes)
{
    auto editor = shownEditor(CGSizeMake(300, 200), false, false, true);
    const CGSize body = popover->contentBodySize();
    ASSERT_TRUE(host->zoomOnDoubleClick(doubleClickAbove()));
    EXPECT_TRUE(host->cornerDragActive()) << "the zoom is a corner drag";
    world.advance(400ms);
    ASSERT_FALSE(editor->cornerDeltas.empty());
    const CGSize room = popover->availableScreenSize();
    const CGSize target = CGSizeMake(std::floor(room.width - 20) - body.width, std::floor(room.height - 20) - body.height);
    EXPECT_EQ(editor->cornerDeltas.back(), target) << "the whole change at the end";
    // Starts at 1 to compare each delta with the one before. Equal neighbours are allowed, as
    // easing may repeat a value, but none may step back.
    for (size_t step = 1; step < editor->cornerDeltas.size(); ++step)
        EXPECT_GE(editor->cornerDeltas[step].width, editor->cornerDeltas[step - 1].width) << "eased outward";

    reportTaken(editor, CGSizeMake(100, 50));
    // The body is its original size plus the 100 × 50 reported, not plus the larger target asked
    // for: the editor's answer decides. No time passes before the check, so the body must follow
    // at once.
    EXPECT_EQ(popover->contentBodySize(), CGSizeMake(body.width + 100, body.height + 50)) << "the body follows the editor";
    world.advance(600ms);
    EXPECT_FALSE(host->cornerDragActive()) << "settled";
    EXPECT_EQ(editor->calls.back(), "end corner waiting");
}
