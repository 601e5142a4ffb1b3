// TNQXEffectNodeHostViewTests: the editor installed once and replaced with the node's; its measured size held between
// 40 points and the screen limit; centring on whole points and clipping reported; the bypass mark on editor popovers
// only; the editor's keys installed once per window; the screen fit wrapping a clipped editor in a scroll view and
// unwrapping it; the editor's controls reached as the host's own.
#include "TNQXEffectNodeHostView.h"

#include <cmath>
#include <limits>

#include "platform/AppKit/Event.h"

#include "EffectEditorHostTesting.h"
#include "TNQXEffectNodeScrollView.h"
#include "TNQXEffectRowFace.h"
#include "TNQXMainPopoverWindow.h"
#include "TNScrollView.h"

using namespace std::chrono_literals;
using editorhost::TestEditor;
using platform::appkit::Event;
using platform::appkit::EventType;

namespace {

// Checks how the host installs, measures, places and wraps an effect's editor, using a test editor
// that records what it is told. A change of the model, the host's frame, the window or the screen
// sets the host to work again, and each test makes such a change and reads the outcome from the
// host, the editor or the popover. Tests about the screen set its size before building anything,
// then report the editor's resizability and let 100 ms pass, since the fit depends on both.
class EffectEditorHost : public editorhost::EffectEditorHostTest { };

bool marked(const TNQXMarkupPopoverWindow& popover)
{
    // Exactly one mark counts, so a style added twice fails the checks for a marked popover just
    // as a missing one does.
    const auto& styles = popover.contentStyles();
    return std::count(styles.begin(), styles.end(), TNQXEffectNodeHostView::kBypassedStyle) == 1;
}

Event escape(const platform::appkit::Window& window)
{
    // Carries both the escape character and key code 53, the Escape key, with the number of the
    // window it is meant for.
    return Event::keyEvent(EventType::KeyDown, {}, 0, 0, window.windowNumber(), "\x1b", "\x1b", false, 53);
}

} // namespace

TEST_F(EffectEditorHost, InstallsTheNodesEditorOnceAndReplacesItWhenTheNodeShowsAnother)
{
    auto first = std::make_shared<TestEditor>(CGSizeMake(300, 200));
    auto host = hostFor(first);
    ASSERT_EQ(host->embeddedView(), first);
    EXPECT_EQ(host->subviews().size(), 1u);

    // A model change makes the host ask for the node's editor again. Being given the same view, it
    // must leave it in place rather than add it a second time.
    gain->modelChanged();
    EXPECT_EQ(host->embeddedView(), first) << "the same editor stays";
    EXPECT_EQ(host->subviews().size(), 1u);

    auto second = std::make_shared<TestEditor>(CGSizeMake(120, 80));
    // Changes what the node answers with; the model change that follows is what brings the host to
    // swap the views.
    host->editor = second;
    gain->modelChanged();
    EXPECT_EQ(host->embeddedView(), second);
    ASSERT_EQ(host->subviews().size(), 1u);
    EXPECT_EQ(host->subviews()[0], second);
    EXPECT_FALSE(first->superview()) << "the old editor left";
    EXPECT_EQ(host->measuredNodeSize(), CGSizeMake(120, 80));

    // The fitting size is changed before the frame, so that the measuring set off by the frame
    // change finds 180 × 90 and not the earlier 120 × 80.
    second->size = CGSizeMake(180, 90);
    second->setFrameSize(CGSizeMake(180, 90));
    EXPECT_EQ(host->measuredNodeSize(), CGSizeMake(180, 90)) << "a frame change measures again";
}

TEST_F(EffectEditorHost, TheContentSizeIsTheEditorsWithinFortyPointsAndTheScreenLimit)
{
    struct Case {
        const char* name;
        CGSize fitting;
        CGSize desired;
        CGSize content;
    };
    // The minimum is applied to each axis, so 20 × 10 becomes 40 × 40. A measured 0 falls back on
    // the desired size, as with the width of 250 beside the measured height of 120. A desired
    // width of 0.5 does not count as a size and is not raised to 40 either, so the result is -1 on
    // both axes, meaning no size.
    const Case cases[] = {
        {"measured", {300, 200}, {-1, -1}, {300, 200}},
        {"below 40", {20, 10}, {-1, -1}, {40, 40}},
        {"no width: the desired one", {0, 120}, {250, -1}, {250, 120}},
        {"nothing to measure", {0, 0}, {0.5, -1}, {-1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto editor = std::make_shared<TestEditor>(c.fitting);
        // Set before the host is made, because the host measures the editor when it installs it.
        editor->desired = c.desired;
        auto host = hostFor(editor);
        EXPECT_EQ(host->contentSize(), c.content);
        EXPECT_EQ(host->vlDesiredSize(), c.content);
    }
}

TEST_F(EffectEditorHost, CentresTheEditorOnWholePointsAndReportsClippingUntilItFits)
{
    auto editor = std::make_shared<TestEditor>(CGSizeMake(300, 200));
    auto host = hostFor(editor, CGRectMake(0, 0, 401, 300));
    editor->reportResizability();
    // Half of the spare 401 - 300 is 50.5, rounded down to 50 so that the editor lies on whole
    // points. Centring works across only: of the 100 points spare in height none are used, and y
    // stays 0.
    EXPECT_EQ(editor->frame(), CGRectMake(50, 0, 300, 200));
    EXPECT_FALSE(host->isClippingNode());
    EXPECT_TRUE(editor->clipping.empty()) << "nothing to report while it fits";

    host->setFrameSize(CGSizeMake(200, 300));
    // Centring alone would give (200 - 300) / 2 = -50, which would put the editor's left part out
    // of reach.
    EXPECT_EQ(editor->frame().origin.x, 0) << "never left of the host";
    EXPECT_TRUE(host->isClippingNode());
    // The reports so far are counted rather than expected as a fixed number, since the check is
    // that one more layout adds to them.
    const size_t first = editor->clipping.size();
    host->setFrameSize(CGSizeMake(210, 300));
    EXPECT_GT(editor->clipping.size(), first) << "every layout while clipped tells again";
    EXPECT_EQ(std::count(editor->clipping.begin(), editor->clipping.end(), false), 0);

    // A width of exactly 300 already fits and brings the single "false". At 320 nothing more is
    // reported, and the editor moves to (320 - 300) / 2 = 10.
    host->setFrameSize(CGSizeMake(300, 300));
    host->setFrameSize(CGSizeMake(320, 300));
    EXPECT_EQ(std::count(editor->clipping.begin(), editor->clipping.end(), false), 1) << "the first layout that fits, once";
    EXPECT_FALSE(editor->clipping.back());
    EXPECT_EQ(editor->frame().origin.x, 10);
}

TEST_F(EffectEditorHost, MarksAnEditorPopoverWhileTheEffectIsBypassedButNeverTheMainPopover)
{
    auto host = hostFor(std::make_shared<TestEditor>(CGSizeMake(300, 200)));
    auto popover = popoverWith(host);
    EXPECT_FALSE(marked(*popover));

    gain->setEnabled(false);
    EXPECT_TRUE(marked(*popover)) << "switched off";
    gain->setEnabled(true);
    EXPECT_FALSE(marked(*popover));
    // `bypass` is a plain field that tells nobody of its change, so modelChanged has to follow.
    // Either cause, the effect switched off or its source bypassed, is enough for the mark.
    source->bypass = true;
    source->modelChanged();
    EXPECT_TRUE(marked(*popover)) << "the source's effects disabled";
    source->bypass = false;
    source->modelChanged();
    EXPECT_FALSE(marked(*popover));

    // Switched off first, so that the popover carries a mark to lose and the main popover has a
    // reason to be marked.
    gain->setEnabled(false);
    auto main = QXPopover::make<TNQXMainPopoverWindow>();
    host->removeFromSuperview();
    EXPECT_FALSE(marked(*popover)) << "the window it left loses the mark";
    main->contentView()->addSubview(host);
    gain->modelChanged();
    EXPECT_FALSE(marked(*main));
    EXPECT_FALSE(host->keyboardHandler()) << "the main popover keeps its own keys";
}

TEST_F(EffectEditorHost, InstallsTheEditorsKeysOncePerWindowAndTakesThemAwayWhenItGoes)
{
    anchorFor(gain);   // opened attached, unpinned
    auto host = hostFor(std::make_shared<TestEditor>(CGSizeMake(300, 200)));
    auto popover = popoverWith(host);
    auto installed = host->keyboardHandler();
    ASSERT_TRUE(installed);
    // Attaching again in the same window must not install a second handler, or one key press could
    // be handled twice.
    host->vlDidAttachToModel();
    EXPECT_EQ(host->keyboardHandler(), installed) << "the same window and effect keep their handler";

    // The editor has to be presented first, or Escape would have nothing to close and the check
    // would prove nothing.
    gain->rowFace().setPopoverPresented(true);
    popover->sendEvent(escape(*popover));
    EXPECT_FALSE(gain->rowFace().popoverPresented()) << "Escape closes the editor through the window";

    host->removeFromSuperview();
    EXPECT_FALSE(host->keyboardHandler());
    // Presented once more, so that a handler left behind in the window would show itself by
    // closing it.
    gain->rowFace().setPopoverPresented(true);
    popover->sendEvent(escape(*popover));
    EXPECT_TRUE(gain->rowFace().popoverPresented()) << "the window no longer has the editor's keys";
}

TEST_F(EffectEditorHost, AnEditorTheScreenClipsScrollsUntilTheScreenHoldsItAgain)
{
    editorhost::useScreen(1600, 500);
    auto editor = std::make_shared<TestEditor>(CGSizeMake(600, 900));
    auto host = hostFor(editor, CGRectMake(0, 0, 600, 900));
    auto popover = popoverWith(host);
    editor->reportResizability();
    world.advance(100ms);

    const double infinity = std::numeric_limits<double>::infinity();
    // The screen's room below its menu bar, less the 20 of margins and the 80 of header and preset bar.
    const double room = std::floor(popover->availableScreenSize().height - 20 - 80);
    // A check on `room` that does not rest on its own formula: of 500 points, 100 go to margins
    // and chrome, so at most 400 can remain, and fewer under a menu bar.
    EXPECT_LT(room, 500 - 100 + 1);
    // Infinity stands for an axis without a limit. The 600 points of width fit on a 1600 point
    // screen, so the height alone is held back.
    EXPECT_EQ(host->screenSizeLimit(), CGSizeMake(infinity, room));
    EXPECT_EQ(host->contentSize(), CGSizeMake(600, room));
    ASSERT_TRUE(host->nodeScrollView());
    // The editor is moved into the scroll view's document view, not copied, so its superview tells
    // which arrangement is in force.
    EXPECT_EQ(editor->superview(), host->nodeScrollView()->documentView());
    EXPECT_EQ(editor->calls, (std::vector<std::string> {"handles off", "scrolls"}));

    editorhost::useScreen(1600, 1400);
    // The new screen size is announced by hand, as the platform would do it; the host refits on
    // this notification.
    platform::observation::NotificationCenter::defaultCenter().post(
        platform::appkit::ApplicationDidChangeScreenParametersNotification);
    world.advance(100ms);
    EXPECT_EQ(host->screenSizeLimit(), CGSizeMake(infinity, infinity));
    EXPECT_FALSE(host->nodeScrollView());
    EXPECT_EQ(editor->superview(), host);
    EXPECT_EQ(editor->calls.back(), "does not scroll");
}

TEST_F(EffectEditorHost, FlashingTheScrolledEditorShowsItsOwnFadedScrollers)
{
    TNScrollExchanges::vlDoSwizzle();   // as the application's start-up exchanges them
    editorhost::useScreen(1600, 500);
    auto editor = std::make_shared<TestEditor>(CGSizeMake(600, 900));
    auto host = hostFor(editor, CGRectMake(0, 0, 600, 900));
    auto popover = popoverWith(host);
    editor->reportResizability();
    world.advance(100ms);
    auto scroll = host->nodeScrollView();
    ASSERT_TRUE(scroll);
    // Makes the host shorter than the 900 point editor, so that there is something to scroll.
    host->setFrameSize(host->contentSize());   // as the popover sizes it
    auto scroller = std::dynamic_pointer_cast<TNQXEffectNodeScroller>(scroll->verticalScroller());
    ASSERT_TRUE(scroller);
    world.advance(5s);
    // The scroller must be fully faded before the flash, otherwise an alpha of 1 afterwards could
    // be left from its first showing.
    ASSERT_EQ(scroller->alphaValue(), 0) << "faded by itself";
    scroll->flashScrollers();
    world.advance(200ms);
    EXPECT_EQ(scroller->alphaValue(), 1);
    EXPECT_EQ(scroll->flashCount(), 0) << "its own scrollers show, not the platform's flash";
    TNScrollExchanges::restoreForTesting();
}

TEST_F(EffectEditorHost, AnEditorThatResizesAlongTheClippedAxisIsNeverLimited)
{
    editorhost::useScreen(1600, 500);
    auto editor = std::make_shared<TestEditor>(CGSizeMake(600, 900));
    // The screen and the editor's size are those of the clipped case above, so this ability alone
    // makes the difference: an editor that can shrink in height needs no scrolling.
    editor->vertical = true;
    auto host = hostFor(editor, CGRectMake(0, 0, 600, 900));
    auto popover = popoverWith(host);
    editor->reportResizability();
    world.advance(100ms);
    EXPECT_TRUE(std::isinf(host->screenSizeLimit().height));
    EXPECT_FALSE(host->nodeScrollView());
}

TEST_F(EffectEditorHost, TheEditorsControlsAreTheHostsAccessibilityChildren)
{
    auto editor = std::make_shared<TestEditor>(CGSizeMake(300, 200));
    auto knob = platform::appkit::View::create(CGRectMake(0, 0, 20, 20));
    knob->setAccessibilityElement(true);
    // The group is not an accessibility element itself, so the host must pass over it and list the
    // label inside it.
    auto group = platform::appkit::View::create(CGRectMake(30, 0, 60, 20));
    auto label = platform::appkit::View::create(CGRectMake(0, 0, 20, 20));
    label->setAccessibilityElement(true);
    group->addSubview(label);
    auto hidden = platform::appkit::View::create(CGRectMake(100, 0, 20, 20));
    hidden->setAccessibilityElement(true);
    hidden->setHidden(true);
    editor->addSubview(knob);
    editor->addSubview(group);
    editor->addSubview(hidden);
    auto host = hostFor(editor);
    auto container = platform::appkit::View::create(CGRectMake(0, 0, 500, 500));
    container->setAccessibilityElement(true);
    container->addSubview(host);

    const auto children = host->accessibilityChildren();
    ASSERT_TRUE(children);
    ASSERT_EQ(children->size(), 2u);
    EXPECT_EQ((*children)[0], knob);
    EXPECT_EQ((*children)[1], label);
    // The parent skips the editor and the host in the same way, up to the nearest element, the
    // container. Both directions have to agree for assistive technology to move in and out.
    EXPECT_EQ(knob->accessibilityParent(), container) << "assistive technology moves from the popover into the editor";

    editor->setHidden(true);
    // A hidden editor gives an empty list, not an absent one, so the result can still be
    // dereferenced.
    EXPECT_TRUE(host->accessibilityChildren()->empty());
}
